/*
 * Wraps a CachedQuery built from the stored text and bound values. open keeps one and walks its
 * rows, while execSql runs a temporary one only for its affected-row count. setSql, open and
 * execSql all close first, so a reader never sees rows of an earlier statement.
 */
#include "query.h"

#include "core/error.h"
#include "data/connection.h"

namespace kasolka::data {

Query::Query(Connection &connection)
    : m_connection(connection)
{
}

Query::~Query() = default;

void Query::setSql(const QString &sql, const QVariantList &values)
{
    close();
    m_sql = sql;
    m_values = values;
}

void Query::open()
{
    close();
    m_query = std::make_unique<CachedQuery>(m_connection, m_sql, m_values);
    m_open = true;
    // m_eof comes from the first next(), so an empty result is at eof as soon as it opens.
    m_eof = !m_query->next();
}

int Query::execSql()
{
    close();
    CachedQuery q(m_connection, m_sql, m_values);
    return q.numRowsAffected();
}

void Query::close()
{
    m_query.reset();
    m_open = false;
    m_eof = true;
}

void Query::next()
{
    if (m_open && !m_eof)
        m_eof = !m_query->next();
}

QVariant Query::value(int column) const
{
    if (!m_open || m_eof)
        return QVariant();
    return m_query->value(column);
}

QVariant Query::value(const QString &column) const
{
    if (!m_open || m_eof)
        return QVariant();
    const int i = m_query->indexOf(column);
    if (i < 0)
        throw core::Error(QStringLiteral("Dotaz nemá sloupec „%1“.").arg(column));
    return m_query->value(i);
}

QStringList Query::columnNames() const
{
    return m_query ? m_query->columnNames() : QStringList();
}

} // namespace kasolka::data
