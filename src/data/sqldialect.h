#pragma once

#include "data/schema.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace kasolka::data {

// Everything about SQL that differs between database engines lives here:
// type names, catalogue look-ups, connection set-up, value conversions and
// how an ordering treats NULL. The rest of the data layer writes standard
// SQL and asks the dialect for the rest. Today the company database is
// SQLite; PostgreSQL is meant to serve shops with several tills.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    static std::unique_ptr<SqlDialect> forDriver(const QString &driverName);

    virtual QString driverName() const = 0;

    // Run once after the connection opens (durability, time limits).
    virtual QStringList connectStatements() const = 0;

    // The statement that starts a write transaction.
    virtual QString beginStatement() const = 0;

    // Run first inside a transaction that creates or changes tables, so
    // that two programs opening a company at once do it one after the
    // other; empty where beginStatement() already takes the write lock.
    virtual QString schemaLockStatement() const { return {}; }

    // A table, column, index or trigger name as the statement writes it.
    // Names are case-insensitive throughout the program, as SQL's unquoted
    // names are; PostgreSQL keeps them in lower case, so a quoted name and
    // an unquoted one in a hand-written condition meet the same column.
    virtual QString quote(const QString &identifier) const;

    virtual QString columnDefinition(const ColumnDef &column) const = 0;
    QString createTable(const TableDef &table) const;
    QString createIndex(const TableDef &table, const TagDef &tag) const;
    // The columns of a tag's index as CREATE INDEX writes them: in the
    // order a table is read in by that tag (orderTerm, the key last), so
    // that the first rows of either direction come from the index rather
    // than from sorting the whole table.
    virtual QStringList indexColumns(const TableDef &table, const TagDef &tag) const;
    // A tag ordered in Czech has a name of its own, so that an index kept
    // in the bytes' order by an older version is told apart, dropped and
    // made anew (schema::retiredIndexes).
    QString indexName(const TableDef &table, const TagDef &tag) const;
    QString addColumn(const TableDef &table, const ColumnDef &column) const;

    virtual bool tableExists(QSqlDatabase &db, const QString &table) const = 0;
    // One statement that lists the names of the database's tables, indexes,
    // triggers and (where the engine keeps them apart) collations, and the
    // columns of one table as "table.column" (two bound values: that table's
    // name, twice). Names compare without regard to case.
    virtual QString schemaNamesQuery() const = 0;
    virtual QStringList columnNames(QSqlDatabase &db, const QString &table) const = 0;

    // Statements that keep a table's row count in the counter table
    // kRowCounterTable up to date, so a list learns the size of a large
    // table without counting it. Empty where the engine does without.
    virtual QStringList rowCounterStatements(const TableDef &table) const = 0;
    // The names of the triggers those statements create.
    virtual QStringList rowCounterTriggers(const TableDef &table) const = 0;
    // Drops one of a table's triggers when it is there.
    virtual QString dropTrigger(const TableDef &table, const QString &trigger) const = 0;
    static constexpr const char *kRowCounterTable = "PocetRadku";

    // Statements that make every change of a table, by any program, tell
    // the other connections on the channel kChangeChannel, the table's name
    // the message; empty where the engine has no such notices. The trigger
    // they create is changeNoticeTrigger(), found by triggerExistsQuery()
    // (one bound value: the name).
    virtual QStringList changeNoticeStatements(const TableDef &table) const { Q_UNUSED(table) return {}; }
    QString changeNoticeTrigger(const TableDef &table) const { return table.name + QStringLiteral("_ZmenaD"); }
    virtual QString triggerExistsQuery() const = 0;
    static constexpr const char *kChangeChannel = "kasolka_zmena";

    // One term of an ORDER BY that puts NULL first when ascending and last
    // when descending, whatever the engine's own habit; the second in the
    // column's own order (sortKey).
    QString orderTerm(const QString &column, bool descending) const { return quote(column) + orderSuffix(descending); }
    QString orderTerm(const ColumnDef &column, bool descending) const { return sortKey(column) + orderSuffix(descending); }
    virtual QString orderSuffix(bool descending) const = 0;

    // A column as orders, comparisons and indexes name it: with the Czech
    // collation (data/czechorder.h) for a czechOrder column, so that they
    // all agree with the index.
    QString sortKey(const ColumnDef &column) const;
    QString sortKey(const TableDef &table, const QString &column) const;
    // Run under the schema lock before a table's indexes are made: what
    // the engine needs to know of the Czech collation. Empty where every
    // connection makes it known by itself (SQLite).
    virtual QStringList collationStatements() const { return {}; }

    // A condition that holds for a text column of decimal digits only
    // ("0042" too), none other: no sign, blank or letter.
    virtual QString digitsOnly(const QString &quotedColumn) const = 0;
    // The whole number written in a text column that holds digits only.
    virtual QString wholeNumber(const QString &quotedColumn) const = 0;

    // Converts between the values the program holds (QString, int, double,
    // bool, QDateTime; a null QVariant for an empty column) and what the
    // engine stores.
    virtual QVariant toSql(ColumnType type, const QVariant &value) const = 0;
    virtual QVariant fromSql(ColumnType type, const QVariant &value) const = 0;
};

} // namespace kasolka::data
