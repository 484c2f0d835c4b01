#pragma once

#include "core/error.h"
#include "data/databaselocation.h"
#include "data/sqldialect.h"

#include <QHash>
#include <QTimer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace kasolka::data {

// The PostgreSQL server wants a password it was not given, or refused the
// one given (`refused`). The text says which, in Czech.
class DatabasePasswordNeeded : public core::Error
{
public:
    DatabasePasswordNeeded(const QString &message, bool refused)
        : core::Error(message), m_refused(refused)
    {
    }
    bool refused() const { return m_refused; }

private:
    bool m_refused;
};

// The one database connection of the program (`ConnectionEET`): the
// company's database file in the company folder, or the PostgreSQL
// database its "eet.ini" names (DatabaseLocation). Only the GUI thread uses
// it. Every failing statement throws core::Error with the engine's text.
class Connection
{
public:
    static constexpr const char *kFileName = "KasolkaEET.sqlite";

    explicit Connection(const QString &connectionName);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Disconnects, then connects to the database of the company folder,
    // creating the SQLite file when it is missing. The folder must exist.
    void connectTo(const QString &companyFolder);
    // The same with the database given rather than read from the folder's
    // "eet.ini" (moving a company to another engine).
    void connectTo(const QString &companyFolder, const DatabaseLocation &where);
    void disconnect();
    bool isConnected() const;

    // The company folder, ending with "/"; empty while not connected.
    QString path() const { return m_path; }
    // The database connected to, with the password it took.
    const DatabaseLocation &location() const { return m_where; }

    QSqlDatabase &database() { return m_db; }
    const SqlDialect &dialect() const { return *m_dialect; }

    // Prepares and runs a statement with positional bound values; throws on
    // failure. The returned query is positioned before its first row.
    // Statements run over and over go through CachedQuery instead.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});

    // Transactions nest: the outermost begins and commits, inner levels are
    // savepoints. Use the Transaction guard rather than these.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

    // What to put back in memory when the change now under way is rolled
    // back: rows the rules changed in memory, beyond the row being posted
    // (the sale whose totals an item recomputed, a card's quantity).
    // Runs after the rollback of the level it was registered in, newest
    // first; a commit of the outermost level drops it. Outside a
    // transaction it is not kept. Errors it throws are swallowed: the
    // database is as it was either way.
    void onRollback(std::function<void()> undo);
    // Work to do once the change now under way is committed: runs right
    // after the commit of the outermost level, oldest first; a rollback of
    // the level it was registered in drops it. Outside a transaction it
    // runs at once. It must not throw.
    void onCommit(std::function<void()> work);

    // How many rows this connection has inserted, changed or deleted since
    // it connected, the work of triggers and of rolled-back changes
    // included; -1 where the engine does not tell. A row known as stored
    // while the count stood at n is still stored so while it stands at n,
    // as far as this connection can see (another process's commits are
    // not counted).
    qint64 changeCount() const;
    // changeCount() as it stood when the outermost transaction under way
    // began; -1 outside a transaction.
    qint64 changeCountAtBegin() const { return m_depth > 0 ? m_changesAtBegin : -1; }

    // Changes other programs commit to the company's database reach
    // `handler` from the event loop, never inside a transaction of this
    // connection: on PostgreSQL by the server's notices, with the changed
    // table's name (in lower case); on SQLite by a look at the file's
    // change counter every kOtherChangePollMs, with an empty name (any
    // table may have changed), as after a reconnection, when notices may
    // have been missed. Kept across reconnections and new connections; an
    // empty function stops it.
    void setOnOtherChange(std::function<void(const QString &table)> handler);
    static constexpr int kOtherChangePollMs = 1000;

private:
    [[noreturn]] void connectFailed(const QSqlError &error, const DatabaseLocation &where);
    void listenForOtherChanges();
    void stopListening();
    void pollOtherChanges();

    friend class CachedQuery;

    // A statement kept prepared for the next run of the same text; `busy`
    // while a CachedQuery holds it. On SQLite it is the engine's own
    // statement on the connection's handle (`stmt`), which spares the
    // driver's per-run description of the result and its copy of every
    // row; on other engines it is a QSqlQuery.
    struct Prepared
    {
        Prepared() = default;
        Prepared(const Prepared &) = delete;
        Prepared &operator=(const Prepared &) = delete;
        ~Prepared();

        enum class Step { Before, First, Row, Done };

        QSqlQuery query;
        Connection *owner = nullptr; // while stmt lives
        sqlite3_stmt *stmt = nullptr;
        Step step = Step::Done;
        QVector<QString> texts; // bound texts, kept for SQLite until rebound
        bool busy = false;
        // The SQLite result's column names and where each (case-folded)
        // is first found; read once per preparation by the engine.
        QStringList names;
        QHash<QString, int> nameIndex;
        int namesPreparation = -1;

        void finalize();
        void release();
        const QStringList &columnNames();
    };
    std::shared_ptr<Prepared> acquire(const QString &sql);
    void run(QSqlQuery &query, const QVariantList &values);
    void run(Prepared &prepared, const QVariantList &values);
    [[noreturn]] void failSqlite(const char *description) const;
    // A step of a statement that ended in error `rc`: resets the statement
    // and throws the engine's error.
    [[noreturn]] void failStep(sqlite3_stmt *stmt, int rc) const;
    bool usesSqlite() const;
    bool forwardOnly() const;
    // Opens the server connection again after it broke; false when the
    // server does not answer.
    bool reconnect();

    QString m_name;
    QString m_path;
    DatabaseLocation m_where;
    QSqlDatabase m_db;
    std::unique_ptr<SqlDialect> m_dialect;
    sqlite3 *m_sqlite = nullptr; // the handle of m_db when it is SQLite
    int m_depth = 0;
    qint64 m_changeBase = 0; // changes of the connections before this one, each and one more
    qint64 m_changesAtBegin = -1;
    struct Undo
    {
        int depth; // the transaction level it belongs to
        std::function<void()> work;
    };
    QList<Undo> m_undo;
    QList<Undo> m_afterCommit;
    QHash<QString, std::shared_ptr<Prepared>> m_prepared;
    // Every SQLite statement alive, kept or held, so that disconnect()
    // finalizes them before the handle closes.
    QSet<Prepared *> m_statements;
    std::function<void(const QString &)> m_onOtherChange;
    QObject *m_listening = nullptr; // the driver whose notices reach m_onOtherChange
    QList<QMetaObject::Connection> m_listeners;
    std::unique_ptr<QTimer> m_otherChangePoll;
    qint64 m_dataVersion = -1;
};

// Runs a statement like Connection::exec on a statement the connection
// prepared at the first run of the same text and keeps until it
// disconnects, so the statements the tables and rules run for every row
// are parsed once. The statement is the holder's until it goes out of
// scope (its result is then reset); a text that is already held, or one
// beyond the connection's limit of kept statements, is prepared for this
// run alone. Throws core::Error like exec(), with the same texts.
//
// Values are bound and read back as Qt's SQLite driver does: a null or
// empty-typed value (null QString, invalid QDateTime ...) as NULL, int and
// bool as integers, double as a real, QDateTime as ISO text with
// milliseconds, QByteArray as a blob, the rest as text. Columns read back
// as qint64, double, QString, QByteArray, or a null QVariant of type
// QString for NULL.
class CachedQuery
{
public:
    CachedQuery(Connection &connection, const QString &sql, const QVariantList &values = {});
    ~CachedQuery();
    CachedQuery(const CachedQuery &) = delete;
    CachedQuery &operator=(const CachedQuery &) = delete;

    // Moves to the next row of the result (the first at the first call).
    bool next();
    // A column of the current row; a null QVariant outside a row.
    QVariant value(int column) const;
    int numRowsAffected() const;

    // The result's columns: names without double quotes, as QSqlRecord
    // gives them; indexOf() matches a name or "table.column" regardless
    // of case, -1 when there is none.
    QStringList columnNames() const;
    int indexOf(const QString &name) const;

private:
    Connection &m_connection;
    std::shared_ptr<Connection::Prepared> m_prepared;
};

// Rolls back in its destructor unless commit() was called: everything
// written between construction and commit() lands together or not at all.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Connection &m_connection;
    bool m_done = false;
};

} // namespace kasolka::data
