#pragma once

#include "data/row.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>

namespace kasolka::data {

class Table;

// A list's view of a table object: the rows the table sees (its order,
// filter and master link), read a page at a time as the view asks for
// them. Only a few pages stay in memory, and a page is found from its
// neighbour by position in the order, so opening on the last row and
// scrolling cost the same for a thousand rows as for a million. A jump far
// from every page read so far costs a skip from the nearer end.
//
// The model follows the table: when its rows change (contentsChanged) the
// model resets. Read-only. GUI thread only.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 64;
    static constexpr int kPagesKept = 32;

    struct Column
    {
        QString name;  // a stored or calculated column of the table
        QString title; // empty: the column's label
    };

    explicit TableModel(Table *table, QObject *parent = nullptr);

    Table *table() const { return m_table; }

    void setColumns(const QList<Column> &columns);
    const QList<Column> &columns() const { return m_columns; }
    int columnOf(const QString &name) const; // -1 when not shown

    // Extra roles for a cell (colours, fonts): asked before the model's own.
    std::function<QVariant(const Row &row, const QString &column, int role)> roleHook;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row at a list position, read when needed; nullptr outside.
    const Row *rowAt(int row) const;

    // The list position of the table's current row; -1 when it has none.
    int currentRow() const;
    // Makes the row at a list position the table's current row.
    void setCurrentRow(int row);

    // Drops what was read and asks the table again.
    void reload();

private:
    void readPage(int page) const;
    void keep(int page, QList<Row> rows) const;

    QPointer<Table> m_table;
    QList<Column> m_columns;
    int m_count = 0;
    mutable QHash<int, QList<Row>> m_pages;
    mutable QList<int> m_recent; // most recently used last
};

} // namespace kasolka::data
