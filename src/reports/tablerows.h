#pragma once

#include "data/row.h"
#include "print/report/rows.h"

#include <QList>
#include <QSet>

namespace kasolka::data {
class Table;
}

namespace kasolka::reports {

// The rows a table object sees (its filter, order and master link), for a
// report's detail band, read in pages of `pageSize` rows from the position
// of the page before: a report of a million sales holds one page of them,
// and never moves the table's current row. The rows are counted once, when
// the rows are made. A row read out of turn (not the next page) is found by
// its offset. The table must be open and outlive the rows; its errors
// (core::Error) pass through.
class TableRows : public print::report::Rows
{
public:
    explicit TableRows(const data::Table &table, int pageSize = 500);

    int count() const override { return m_count; }
    // Stored and calculated columns by name; any other name gives an
    // invalid QVariant (printed as nothing).
    QVariant value(int row, const QString &field) const override;

private:
    const data::Row *rowAt(int row) const;

    const data::Table &m_table;
    int m_pageSize;
    int m_count = 0;
    QSet<QString> m_fields;
    mutable QList<data::Row> m_page;
    mutable int m_pageStart = 0;
};

} // namespace kasolka::reports
