#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace kasolka::data {

class CachedQuery;
class Connection;

// A statement object shared by its users: set the text and the bound
// values, open (a result) or execute (a change), read, close. Values always
// travel as bound parameters ("?" in the text), never inside it.
// Close it on every path: QueryCloser does that at the end of a scope.
class Query
{
public:
    explicit Query(Connection &connection);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void setSql(const QString &sql, const QVariantList &values = {});
    QString sql() const { return m_sql; }

    // Runs the statement and stands on its first row (eof() when none).
    void open();
    // Runs a statement that returns no rows; gives the rows affected.
    int execSql();
    void close();
    bool isOpen() const { return m_open; }

    bool eof() const { return m_eof; }
    void next();
    QVariant value(int column) const;
    QVariant value(const QString &column) const;
    QStringList columnNames() const;

private:
    Connection &m_connection;
    QString m_sql;
    QVariantList m_values;
    std::unique_ptr<CachedQuery> m_query; // while open
    bool m_open = false;
    bool m_eof = true;
};

class QueryCloser
{
public:
    explicit QueryCloser(Query &query) : m_query(query) {}
    ~QueryCloser() { m_query.close(); }
    QueryCloser(const QueryCloser &) = delete;
    QueryCloser &operator=(const QueryCloser &) = delete;

private:
    Query &m_query;
};

} // namespace kasolka::data
