#pragma once

#include "data/sqldialect.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <memory>

namespace kasolka::data {

// The one database connection of the program (`ConnectionEET`): the
// company's database file in the company folder. Only the GUI thread uses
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
    // creating the file when it is missing. The folder must exist.
    void connectTo(const QString &companyFolder);
    void disconnect();
    bool isConnected() const;

    // The company folder, ending with "/"; empty while not connected.
    QString path() const { return m_path; }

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

private:
    friend class CachedQuery;

    // A statement kept prepared for the next run of the same text; `busy`
    // while a CachedQuery holds it.
    struct Prepared
    {
        QSqlQuery query;
        bool busy = false;
    };
    std::shared_ptr<Prepared> acquire(const QString &sql);
    void run(QSqlQuery &query, const QString &sql, const QVariantList &values);

    QString m_name;
    QString m_path;
    QSqlDatabase m_db;
    std::unique_ptr<SqlDialect> m_dialect;
    int m_depth = 0;
    QHash<QString, std::shared_ptr<Prepared>> m_prepared;
};

// Runs a statement like Connection::exec on a statement the connection
// prepared at the first run of the same text and keeps until it
// disconnects, so the statements the tables and rules run for every row
// are parsed once. The statement is the holder's until it goes out of
// scope (its result is then reset); a text that is already held, or one
// beyond the connection's limit of kept statements, is prepared for this
// run alone. Throws core::Error like exec().
class CachedQuery
{
public:
    CachedQuery(Connection &connection, const QString &sql, const QVariantList &values = {});
    ~CachedQuery();
    CachedQuery(const CachedQuery &) = delete;
    CachedQuery &operator=(const CachedQuery &) = delete;

    QSqlQuery &query() { return m_prepared->query; }
    const QSqlQuery &query() const { return m_prepared->query; }
    bool next() { return m_prepared->query.next(); }
    QVariant value(int column) const { return m_prepared->query.value(column); }
    int numRowsAffected() const { return m_prepared->query.numRowsAffected(); }

private:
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
