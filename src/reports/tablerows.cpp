/*
 * Serves a report's detail band the rows of a table one index at a time while holding only one
 * page of them. rowAt keeps the page last fetched and the index of its first row. A request for
 * the row just after the page reads on from the last row's position; any other miss reads a page
 * at the row's offset. The count and the field names are fixed when the object is made.
 */
#include "reports/tablerows.h"

#include "data/table.h"

namespace kasolka::reports {

TableRows::TableRows(const data::Table &table, int pageSize) : m_table(table), m_pageSize(std::max(1, pageSize))
{
    m_count = int(std::min<qint64>(table.recordCount(), std::numeric_limits<int>::max()));
    for (const data::ColumnDef &c : table.def().columns)
        m_fields.insert(c.name);
    for (const data::ColumnDef &c : table.calculatedColumns())
        m_fields.insert(c.name);
}

const data::Row *TableRows::rowAt(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const int end = m_pageStart + int(m_page.size());
    if (row >= m_pageStart && row < end)
        return &m_page[row - m_pageStart];
    // With pages of 500 and rows 0–499 held, row 500 is read on from row 499's position; a jump
    // back to row 10 reads 500 rows at offset 10.
    if (row == end && !m_page.isEmpty()) {
        // The next page, from the last row read: as cheap at the millionth
        // row as at the first.
        const QVector<QVariant> from = m_table.positionOf(m_page.last());
        m_page = m_table.fetchRows(&from, true, m_pageSize);
    } else {
        m_page = m_table.fetchRowsAtOffset(row, false, m_pageSize);
    }
    m_pageStart = row;
    return m_page.isEmpty() ? nullptr : &m_page.first();
}

QVariant TableRows::value(int row, const QString &field) const
{
    if (!m_fields.contains(field))
        return QVariant();
    const data::Row *r = rowAt(row);
    return r ? r->value(field) : QVariant();
}

} // namespace kasolka::reports
