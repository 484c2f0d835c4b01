/*
 * Maintenance work on a company database. A consistent copy and a file check each go through a raw
 * SQLite connection of their own. The index and row-counter rebuild runs inside one transaction on
 * the program's connection and ends with an integrity check. The document numbering is read before
 * a restore and raised back afterwards. ReindexCompany wraps the rebuild for the data module: it
 * closes the company, reconnects, rebuilds and always opens the company again.
 */
#include "data/databasemaintenance.h"

#include "core/error.h"
#include "data/companyschema.h"
#include "data/connection.h"
#include "data/czechorder.h"
#include "data/databaseerror.h"
#include "data/schema.h"
#include "data/tdataeet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <sqlite3.h>

namespace kasolka::data {

const QString DatabaseMaintenance::kDamaged = QStringLiteral("Databáze firmy je poškozená");

namespace {

// What the check reports at most: the first findings say enough.
constexpr int kFindings = 10;

// A connection of its own to a database file, for work on a file that the
// program's connection does not serve (or must not be disturbed in).
class FileConnection
{
public:
    explicit FileConnection(const QString &file)
    {
        const QByteArray path = QFile::encodeName(QDir::toNativeSeparators(file));
        // On most failures SQLite still returns a handle in m_db. errorText reads the message from
        // it, and the destructor closes it.
        m_rc = sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        if (m_rc == SQLITE_OK)
        {
            // Waits up to 5000 ms for a lock held by another connection before failing with
            // SQLITE_BUSY.
            sqlite3_busy_timeout(m_db, 5000);
            // The indexes are kept in the Czech collation, so VACUUM INTO and integrity_check need
            // it on this connection to read them.
            addCzechCollation(m_db);
        }
    }
    ~FileConnection() { sqlite3_close_v2(m_db); }
    FileConnection(const FileConnection &) = delete;
    FileConnection &operator=(const FileConnection &) = delete;

    bool opened() const { return m_rc == SQLITE_OK; }

    // The engine's last error, worded for the cashier.
    QString errorText() const
    {
        // With no handle, only the open's result code is left to describe the error.
        const QString text = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(m_rc));
        return databaseErrorText(text, m_db ? sqlite3_extended_errcode(m_db) : m_rc);
    }

    // Runs `sql` with `text` bound to its first place (when given) and
    // collects the first column of at most `limit` rows. False on failure.
    bool run(const char *sql, QStringList *rows = nullptr, const QString &text = {}, int limit = kFindings)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        const QByteArray bound = text.toUtf8();
        // A default QString is null and binds nothing. An empty but non-null text is still bound.
        // SQLITE_STATIC is enough because `bound` outlives the statement.
        if (!text.isNull())
            sqlite3_bind_text(stmt, 1, bound.constData(), int(bound.size()), SQLITE_STATIC);
        int rc;
        // Rows past `limit` are still stepped through, so the statement runs to its end and rc
        // tells whether the whole of it succeeded.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (rows && rows->size() < limit)
                *rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3 *m_db = nullptr;
    int m_rc = SQLITE_OK;
};

QString findings(const QStringList &rows)
{
    // integrity_check reports a whole database as a single row "ok".
    if (rows.size() == 1 && rows.first() == QLatin1String("ok"))
        return QString();
    return rows.isEmpty() ? QStringLiteral("kontrola nevrátila výsledek") : rows.join(QStringLiteral("; "));
}

bool usesSqlite(const Connection &connection)
{
    return connection.dialect().driverName() == QLatin1String("QSQLITE");
}

} // namespace

void DatabaseMaintenance::snapshot(const QString &databaseFile, const QString &target)
{
    if (!QFile::exists(databaseFile))
        throw core::Error(QStringLiteral("Soubor databáze „%1“ neexistuje.").arg(QDir::toNativeSeparators(databaseFile)));
    // QFileInfo::exists follows a symbolic link, so a link whose target is missing would pass that
    // test. isSymLink refuses it too.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        throw core::Error(QStringLiteral("Soubor „%1“ již existuje.").arg(QDir::toNativeSeparators(target)));
    FileConnection db(databaseFile);
    // VACUUM INTO reads in one transaction: a consistent copy while others
    // write, and a copy with no log beside it.
    if (!db.opened() || !db.run("VACUUM INTO ?", nullptr, QDir::toNativeSeparators(target))) {
        // The message is taken before the partial target is removed, while it is still the
        // engine's last error.
        const QString error = db.errorText();
        QFile::remove(target);
        throw core::Error(QStringLiteral("Kopii databáze pro archiv se nepodařilo pořídit. %1").arg(error));
    }
}

QString DatabaseMaintenance::checkFile(const QString &databaseFile)
{
    if (!QFile::exists(databaseFile))
        return QStringLiteral("soubor databáze chybí");
    FileConnection db(databaseFile);
    QStringList rows;
    // Leaving WAL mode brings a log lying beside the file into it.
    if (!db.opened() || !db.run("PRAGMA journal_mode=DELETE") || !db.run("PRAGMA integrity_check", &rows))
        return db.errorText();
    return findings(rows);
}

QString DatabaseMaintenance::check(Connection &connection)
{
    // Only SQLite has this check, so a PostgreSQL database always counts as whole here.
    if (!usesSqlite(connection))
        return QString();
    QSqlQuery q = connection.exec(QStringLiteral("PRAGMA integrity_check"));
    QStringList rows;
    while (q.next() && rows.size() < kFindings)
        rows << q.value(0).toString();
    q.finish();
    return findings(rows);
}

bool DatabaseMaintenance::reindex(Connection &connection, const Progress &progress, const FaultHook &fault)
{
    const SqlDialect &dialect = connection.dialect();
    const QList<const TableDef *> tables = schema::all();
    // Each table contributes one step per tag and look-up index plus one for its row counter. For
    // example, a table with 3 tags and 1 look-up index adds 5 steps.
    qint64 total = 1; // the check
    for (const TableDef *table : tables)
        total += table->tags.size() + table->lookupIndexes.size() + 1;
    qint64 done = 0;
    // Without a progress callback every step goes on. Returning false below leaves before
    // commit(), in the same way as a throw.
    const auto step = [&] { return !progress || progress(++done, total); };

    Transaction transaction(connection);
    CompanySchema::lockSchema(connection);
    for (const TableDef *table : tables) {
        CompanySchema::ensureCollation(connection, *table);
        for (const TagDef &tag : table->tags + table->lookupIndexes) {
            // Each index is dropped and created again, so it is rebuilt in the current collation
            // from the rows as they stand.
            connection.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(dialect.quote(dialect.indexName(*table, tag))));
            connection.exec(dialect.createIndex(*table, tag));
            if (!step())
                return false;
        }
        // The row counter: its triggers made again and the rows counted.
        const QStringList statements = dialect.rowCounterStatements(*table);
        if (!statements.isEmpty()) {
            // The old triggers are dropped first, so running the statements does not meet triggers
            // that already exist.
            for (const QString &trigger : dialect.rowCounterTriggers(*table))
                connection.exec(dialect.dropTrigger(*table, trigger));
            for (const QString &statement : statements)
                connection.exec(statement);
            const QString counter = dialect.quote(QString::fromLatin1(SqlDialect::kRowCounterTable));
            // The count is reset to the table's real row count inside the same transaction.
            connection.exec(QStringLiteral("DELETE FROM %1 WHERE \"Tabulka\" = ?").arg(counter), {table->name});
            connection.exec(QStringLiteral("INSERT INTO %1 (\"Tabulka\", \"Pocet\") SELECT ?, COUNT(*) FROM %2")
                                .arg(counter, dialect.quote(table->name)),
                            {table->name});
        }
        // Called after the table's work and before its progress step, so a throw here makes the
        // rebuild of that table fail.
        if (fault)
            fault(table->name);
        if (!step())
            return false;
    }
    // The check runs inside the transaction, so it sees the rebuilt indexes. A damaged database
    // throws before commit.
    const QString found = check(connection);
    if (!found.isEmpty()) {
        throw core::Error(kDamaged + QStringLiteral(" a přeindexování ji neopraví (%1). Obnovte data z archivu "
                                                    "příkazem „Obnova dat“ v nabídce Akce → Záloha dat.")
                                         .arg(found));
    }
    if (!step())
        return false;
    transaction.commit();
    return true;
}

namespace {

// The numbering table's name, used by the two sequence functions below.
const QString kNumbering = QString::fromLatin1(schema::kNumberingTable);

} // namespace

QHash<QString, qint64> DatabaseMaintenance::documentSequences(Connection &connection)
{
    QHash<QString, qint64> sequences;
    // A database without the numbering table yields an empty map, and nothing is carried over.
    if (!connection.dialect().tableExists(connection.database(), kNumbering))
        return sequences;
    QSqlQuery q = connection.exec(
        QStringLiteral("SELECT \"Pokladna\", \"DalsiCislo\" FROM %1").arg(connection.dialect().quote(kNumbering)));
    while (q.next())
        sequences.insert(q.value(0).toString(), q.value(1).toLongLong());
    q.finish();
    return sequences;
}

void DatabaseMaintenance::keepDocumentSequences(Connection &connection, const QHash<QString, qint64> &sequences)
{
    const QString table = connection.dialect().quote(kNumbering);
    Transaction transaction(connection);
    for (auto it = sequences.cbegin(); it != sequences.cend(); ++it) {
        // excluded is the row being inserted. The larger number wins: if the database already
        // holds 120 for a till and the map gives 100, it stays 120. A till missing from the
        // database is inserted with its number.
        connection.exec(QStringLiteral("INSERT INTO %1 (\"Pokladna\", \"DalsiCislo\") VALUES (?, ?) "
                                       "ON CONFLICT (\"Pokladna\") DO UPDATE SET \"DalsiCislo\" = "
                                       "CASE WHEN excluded.\"DalsiCislo\" > %1.\"DalsiCislo\" "
                                       "THEN excluded.\"DalsiCislo\" ELSE %1.\"DalsiCislo\" END")
                            .arg(table),
                        {it.key(), it.value()});
    }
    transaction.commit();
}

bool ReindexCompany(TDataEET &data, const DatabaseMaintenance::Progress &progress,
                    const DatabaseMaintenance::FaultHook &fault)
{
    const QString folder = data.ConnectionEET.path();
    if (folder.isEmpty())
        throw core::Error(QStringLiteral("Databáze není otevřena."));
    // The same database again, with the password it took.
    const DatabaseLocation where = data.ConnectionEET.location();
    data.CloseCompany();
    data.Query.close();
    data.QueryPohyb.close();
    bool done = false;
    try {
        // A connection of its own: no statement kept from the tables reads
        // while the indexes are dropped.
        data.ConnectionEET.connectTo(folder, where);
        done = DatabaseMaintenance::reindex(data.ConnectionEET, progress, fault);
    } catch (const core::Error &error) {
        try {
            // The company is opened again even after a failure. If that fails too, both messages
            // are shown together. Otherwise the original error is rethrown.
            data.OpenCompany(folder);
        } catch (const core::Error &reopen) {
            throw core::Error(error.message() + QStringLiteral("\n\nDatabázi se poté nepodařilo znovu otevřít: ")
                              + reopen.message());
        }
        throw;
    }
    // Reached both after a finished rebuild and after a stop, so the company is open again either
    // way.
    data.OpenCompany(folder);
    return done;
}

} // namespace kasolka::data
