#pragma once

#include <QHash>
#include <QString>

#include <functional>

namespace kasolka::data {

class Connection;
class TDataEET;

// The company database's maintenance: the consistent copy a backup takes,
// the check of a database file, the rebuild of the index tags and row
// counters, and the document sequences a restore must not set back.
// Every function throws core::Error in Czech when it cannot go on.
class DatabaseMaintenance
{
public:
    // Long work reports `done` of `total` steps; returning false stops it.
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    // For tests: called at named steps; a throw there makes the step fail.
    using FaultHook = std::function<void(const QString &step)>;

    // Copies the database file `databaseFile` as it stands at one moment
    // into `target` (which must not exist) through a connection of its
    // own: the program's tables stay open and other connections may write
    // meanwhile; their changes after that moment are not in the copy. The
    // copy is a single file without a write-ahead log.
    static void snapshot(const QString &databaseFile, const QString &target);

    // Checks a database file that no connection has open: a write-ahead
    // log lying beside it is brought into the file first (and removed),
    // then the engine checks the whole file. Returns empty when the file is
    // a whole database, otherwise what the check found (or why the file is
    // no database at all).
    static QString checkFile(const QString &databaseFile);

    // Checks the connection's database as its open transaction sees it.
    // Returns empty when whole, otherwise the engine's findings.
    static QString check(Connection &connection);

    // Rebuilds every index tag (and look-up index) of the five tables, in
    // the order of the schema, then the row counters, and checks the whole
    // database: all in one transaction, so a failure or a stop leaves the
    // database as it was. Returns false when `progress` stopped it. A
    // database the check finds damaged throws kDamaged with the findings.
    // Needs a connection no table or query is reading through.
    static bool reindex(Connection &connection, const Progress &progress = {}, const FaultHook &fault = {});

    // The next document number of each till ("Pokladna") in the database;
    // empty when it keeps none yet.
    static QHash<QString, qint64> documentSequences(Connection &connection);
    // Raises the database's sequences to at least `sequences` (adding the
    // tills it lacks), in one transaction: a restored older database never
    // gives a number that was already given.
    static void keepDocumentSequences(Connection &connection, const QHash<QString, qint64> &sequences);

    // The start of the message for a database the check finds damaged.
    static const QString kDamaged;
};

// "Přeindexování databáze" on the data module's open company: closes its
// tables, rebuilds (DatabaseMaintenance::reindex) and opens the company
// again with the tables' active tags, the sales on the newest sale; after a
// failure or a stop too, the company then as it was. Returns false when
// stopped. A failure is rethrown after the company is open again.
bool ReindexCompany(TDataEET &data, const DatabaseMaintenance::Progress &progress = {},
                    const DatabaseMaintenance::FaultHook &fault = {});

} // namespace kasolka::data
