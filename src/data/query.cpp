#include "query.h"

#include "core/error.h"
#include "data/connection.h"

#include <QSqlRecord>

namespace kasolka::data {

Query::Query(Connection &connection)
    : m_connection(connection)
{
}

void Query::setSql(const QString &sql, const QVariantList &values)
{
    close();
    m_sql = sql;
    m_values = values;
}

void Query::open()
{
    close();
    m_query = m_connection.exec(m_sql, m_values);
    m_open = true;
    m_eof = !m_query.next();
}

int Query::execSql()
{
    close();
    QSqlQuery q = m_connection.exec(m_sql, m_values);
    return q.numRowsAffected();
}

void Query::close()
{
    if (m_open)
        m_query.finish();
    m_query = QSqlQuery();
    m_open = false;
    m_eof = true;
}

void Query::next()
{
    if (m_open && !m_eof)
        m_eof = !m_query.next();
}

QVariant Query::value(int column) const
{
    if (!m_open || m_eof)
        return QVariant();
    return m_query.value(column);
}

QVariant Query::value(const QString &column) const
{
    if (!m_open || m_eof)
        return QVariant();
    const int i = m_query.record().indexOf(column);
    if (i < 0)
        throw core::Error(QStringLiteral("Dotaz nemá sloupec „%1“.").arg(column));
    return m_query.value(i);
}

QStringList Query::columnNames() const
{
    QStringList names;
    const QSqlRecord r = m_query.record();
    for (int i = 0; i < r.count(); ++i)
        names << r.fieldName(i);
    return names;
}

} // namespace kasolka::data
