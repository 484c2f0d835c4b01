#pragma once

#include "data/schema.h"

#include <QString>
#include <QVariantList>

#include <utility>

namespace kasolka::data {

class Connection;
class SqlDialect;

// Creates the company's tables when missing and brings older ones up to
// the current version. The version lives in the company folder's "eet.ini",
// section "data", key "Verze" (missing: 2).
class CompanySchema
{
public:
    static int readVersion(const QString &companyFolder);
    static void writeVersion(const QString &companyFolder, int version);

    // Call first in a transaction that creates or changes tables: another
    // program opening the company at the same moment waits until it ends,
    // and then finds the tables this one made.
    static void lockSchema(Connection &connection);

    // Everything this version makes is there already: the tables with
    // their columns, tags and look-up indexes, the row counters with their
    // triggers and counts, the change notices' triggers, the Czech
    // collation, and no retired index; `version` is the folder's. Two
    // statements, so that a company that needs nothing made opens without
    // the steps below (on a server each of them is a round trip), and its
    // tables open knowing their counts are kept (Table::open). False sends
    // the opening through the steps.
    static bool isComplete(Connection &connection, int version);
    // isComplete's first statement and its values; run ahead on a new
    // server connection it has the server read the catalog the opening
    // reads (EarlyConnection).
    static std::pair<QString, QVariantList> schemaNamesStatement(const SqlDialect &dialect);

    // What the engine must know before the indexes of a table with a
    // column in Czech order are made (SqlDialect::collationStatements);
    // run inside the transaction that makes them, under lockSchema.
    static void ensureCollation(Connection &connection, const TableDef &table);

    // Creates the table with its columns, all its tags and its look-up
    // indexes when it does not exist, in one transaction; an existing table
    // gets the indexes it lacks. Returns true when it created the table.
    static bool ensureTable(Connection &connection, const TableDef &table);

    // Makes sure the table's row counter exists and is right: counted once
    // when it is first made, kept by triggers afterwards.
    static void ensureRowCounter(Connection &connection, const TableDef &table);

    // Makes sure every change of the table tells the other programs on
    // the company (SqlDialect::changeNoticeStatements); nothing where the
    // engine has no notices.
    static void ensureChangeNotices(Connection &connection, const TableDef &table);

    // Upgrades the sales and items tables from `version` to the current
    // one, writing each reached version into "eet.ini" as soon as its
    // change is committed; a failed step leaves the older version there,
    // so the next opening tries again. Every opening drops the indexes
    // earlier versions made and nothing uses (dropRetiredIndexes), whatever
    // the version. Sales stored before version 3 are given `till`, the
    // till of the company's settings (they were all that till's). Returns
    // the version reached.
    static int upgrade(Connection &connection, const QString &companyFolder, int version, const QString &till);

    // Drops schema::retiredIndexes() where they exist; a company without
    // them is left alone.
    static void dropRetiredIndexes(Connection &connection);

    // Adds the named columns of `table` that the stored table lacks.
    static void addMissingColumns(Connection &connection, const TableDef &table, const QStringList &columns);
};

} // namespace kasolka::data
