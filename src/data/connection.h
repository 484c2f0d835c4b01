#pragma once

#include "data/sqldialect.h"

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
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});

    // Transactions nest: the outermost begins and commits, inner levels are
    // savepoints. Use the Transaction guard rather than these.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

private:
    QString m_name;
    QString m_path;
    QSqlDatabase m_db;
    std::unique_ptr<SqlDialect> m_dialect;
    int m_depth = 0;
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
