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
// them. Only a few pages stay in memory, and a page is found from a row
// read before by its place in the order, so opening on the last row,
// scrolling, jumping and finding the current row cost the same for a
// thousand rows as for a million.
//
// Numbering: within kExactReach rows of either end a row's number is its
// true place (counted, or skipped to from that end). Further in, on a
// table that can estimate places (Table::canEstimatePlace), a row reached
// by a jump of the scroll bar or found as the current row gets the number
// its estimated place gives, and the rows around it are numbered from it
// one by one, so scrolling row by row shows every row once and in order.
// When rows read that way reach an end of the table, or come near one, the
// true place is counted and every number moves by the difference at once
// (layoutChanged, with the view's persistent indexes moved along). A jump
// far from every row read starts a new numbering: the views' persistent
// indexes are then cleared (layoutChanged). Those changes are announced
// from the event loop, never while a view is painting. A filtered or
// detail table is always numbered by counting.
//
// The model follows the table: when its rows change (contentsChanged) the
// model resets. Read-only. GUI thread only.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 64;
    static constexpr int kPagesKept = 32;
    // Rows counted or passed over at most to find a row's true place.
    static constexpr int kExactReach = 1024;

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

    // The row at a list position, read when needed; nullptr outside, and
    // for a position past the table's true end until the numbering has
    // moved (the event loop does that).
    const Row *rowAt(int row) const;

    // The list position of the table's current row; -1 when it has none.
    // Settles a pending move of the numbering first.
    int currentRow();
    // The position of the table's current row among the rows read so far,
    // reading nothing; -1 when it is not among them.
    int currentRowIfRead() const;
    // Makes the row at a list position the table's current row.
    void setCurrentRow(int row);

    // Whether every row's number is its true place (see above).
    bool numberedExactly() const { return m_exact; }
    // The rows counted or passed over at most (kExactReach); tests use a
    // smaller reach to number a few thousand rows by estimate.
    void setExactReach(int rows);

    // Drops what was read and asks the table again.
    void reload();

private:
    struct Page
    {
        int first = 0;     // the first row's offset in the page
        QList<Row> rows;
        bool cut = false;  // fewer rows came than the page should hold
    };
    // A row read, with its number.
    struct Anchor
    {
        int index;
        Row row;
    };

    int pageOf(int row) const;
    int pageStart(int page) const { return page * kPageSize + m_phase; }
    bool holds(const Page &page, int pageNumber, int row) const;
    void readPage(int page) const;
    void keep(int page, Page contents) const;
    // Reads the rows lo..hi from an anchor; fills `cutBefore` / `cutAfter`
    // when the table ended before them.
    QList<Row> readAround(const Anchor &anchor, int lo, int hi, int &first, bool &cutBefore, bool &cutAfter) const;
    // Counts the true place of rows read near an end of an estimated
    // numbering and asks for the numbering to move (queued).
    void reconcile(const QList<Row> &rows, int first, bool cutBefore, bool cutAfter,
                   const Anchor &anchor) const;
    // Starts a new numbering: everything read is dropped.
    void dropAll(bool exact) const;
    void applyMove();
    int findCurrentRow();
    void announceNewNumbering();

    QPointer<Table> m_table;
    QList<Column> m_columns;
    int m_count = 0;
    int m_reach = kExactReach;
    mutable QHash<int, Page> m_pages;
    mutable QList<int> m_recent; // most recently used last
    mutable int m_phase = 0;     // page p holds the rows from p * kPageSize + m_phase
    mutable bool m_exact = true;
    // The table's current row as last found or chosen, while its number
    // holds: its page may have given way to others since.
    QVariant m_pinKey;
    mutable int m_pinIndex = -1;
    // A move of the numbering found while reading, applied from the event
    // loop.
    mutable bool m_movePending = false;
    mutable qint64 m_moveBy = 0;
    mutable bool m_moveMakesExact = false;
    mutable bool m_newNumberingPending = false;
};

} // namespace kasolka::data
