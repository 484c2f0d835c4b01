/*
 * A list model over a Table that shows its rows in the active order without holding them all: rows
 * are read in pages counted from a shifting phase, and at most kPagesKept recently used pages are
 * cached. A page is read past the nearest row already read, from one end of the table, or from a
 * row found at an estimated place. The numbering is exact, meaning indexes are true places, or
 * estimated far from the ends of a long table. reconcile queues a phase shift once a read near an
 * end shows the true place, and dropAll queues the renumbering of persistent indexes. currentRow
 * and setCurrentRow tie the view's index to the table's cursor, keeping the last found index
 * pinned to its key.
 */
#include "tablemodel.h"

#include "core/text.h"
#include "data/table.h"

#include <algorithm>
#include <limits>

namespace kasolka::data {

TableModel::TableModel(Table *table, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
{
    // contentsChanged means the set or order of rows changed, so every cached page, the count and
    // the numbering are rebuilt.
    connect(table, &Table::contentsChanged, this, &TableModel::reload);
    reload();
}

void TableModel::setColumns(const QList<Column> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

int TableModel::columnOf(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (core::text::sameNoCase(m_columns[i].name, name))
            return i;
    }
    return -1;
}

void TableModel::setExactReach(int rows)
{
    // The reach is how far from either end places are counted exactly; it is never less than one
    // page.
    m_reach = std::max(kPageSize, rows);
    reload();
}

void TableModel::reload()
{
    beginResetModel();
    m_pages.clear();
    m_recent.clear();
    m_phase = 0;
    m_exact = true;
    m_pinIndex = -1;
    m_movePending = false;
    m_newNumberingPending = false;
    // The count is taken once per reload and capped at the int maximum, because model rows are
    // ints.
    const qint64 count = (m_table && m_table->isOpen()) ? m_table->recordCount() : 0;
    m_count = int(std::min<qint64>(count, std::numeric_limits<int>::max()));
    endResetModel();
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

namespace {

// Division rounding towards minus infinity.
int floorDiv(int a, int b)
{
    // For example, floorDiv(-1, 50) gives -1 and floorDiv(-51, 50) gives -2, where plain division
    // would give 0 and -1.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

int TableModel::pageOf(int row) const
{
    // Pages are counted from m_phase, so a shifted phase renumbers every row without reading
    // again. With a page size of 100 and a phase of 30, row 29 lies in page -1.
    return floorDiv(row - m_phase, kPageSize);
}

bool TableModel::holds(const Page &page, int pageNumber, int row) const
{
    // page.first is where the held rows begin within the page; a page read near an end or cut
    // short holds fewer than kPageSize rows.
    const int i = row - pageStart(pageNumber) - page.first;
    return i >= 0 && i < page.rows.size();
}

void TableModel::keep(int page, Page contents) const
{
    // The page becomes the most recent one, and the oldest pages beyond kPagesKept are forgotten.
    m_pages.insert(page, std::move(contents));
    m_recent.removeAll(page);
    m_recent.append(page);
    while (m_recent.size() > kPagesKept)
        m_pages.remove(m_recent.takeFirst());
}

QList<Row> TableModel::readAround(const Anchor &anchor, int lo, int hi, int &first, bool &cutBefore,
                                  bool &cutAfter) const
{
    // Reads rows lo..hi from a known row at a known index. `first` receives the index of the first
    // row returned, and each cut flag tells that fewer rows lay on that side than the numbering
    // expected.
    const QVector<QVariant> from = m_table->positionOf(anchor.row);
    const int wanted = hi - lo + 1;
    QList<Row> rows;
    cutBefore = cutAfter = false;
    if (anchor.index < lo) {
        // The anchor lies before the range, so the rows between are skipped. With the anchor at 10
        // and lo at 20, nine rows are skipped and the first one returned is row 20.
        rows = m_table->fetchRows(&from, true, wanted, lo - anchor.index - 1);
        first = lo;
        cutAfter = rows.size() < wanted;
    } else if (anchor.index > hi) {
        // Backward reads come nearest first; once reversed, the last one is row hi, so first
        // counts back from hi.
        rows = m_table->fetchRows(&from, false, wanted, anchor.index - hi - 1);
        std::reverse(rows.begin(), rows.end());
        first = hi - int(rows.size()) + 1;
        cutBefore = rows.size() < wanted;
    } else {
        if (anchor.index > lo) {
            rows = m_table->fetchRows(&from, false, anchor.index - lo, 0);
            cutBefore = rows.size() < anchor.index - lo;
            std::reverse(rows.begin(), rows.end());
        }
        // first is taken from the rows actually found before the anchor, so the anchor keeps its
        // index even when that side was short.
        first = anchor.index - int(rows.size());
        rows << anchor.row;
        if (hi > anchor.index) {
            const QList<Row> after = m_table->fetchRows(&from, true, hi - anchor.index, 0);
            cutAfter = after.size() < hi - anchor.index;
            rows << after;
        }
    }
    return rows;
}

void TableModel::reconcile(const QList<Row> &rows, int first, bool cutBefore, bool cutAfter,
                           const Anchor &anchor) const
{
    // Only an estimated numbering can drift, and a move already queued must be applied before the
    // next one is measured.
    if (m_exact || m_movePending)
        return;
    const Anchor low = rows.isEmpty() ? anchor : Anchor{first, rows.first()};
    const Anchor high = rows.isEmpty() ? anchor : Anchor{first + int(rows.size()) - 1, rows.last()};
    // Counting twice the reach moves rows that are not truly near the end
    // out of the reach, so they are not counted again at the next page.
    const qint64 cap = 2 * qint64(m_reach);
    qint64 by = 0;
    bool exact = false;
    // Near the end the true place is counted. With m_count 1000, high at 990 and 20 rows after it,
    // by is 979 - 990 = -11 and the numbering becomes exact. If the count reaches the cap, the row
    // is pushed back to at least cap rows from the end.
    if (cutAfter || high.index >= m_count - m_reach) {
        const qint64 after = m_table->countBeyond(m_table->positionOf(high.row), true, cap);
        if (after < cap) {
            by = (m_count - 1 - after) - high.index;
            exact = true;
        } else if (high.index > m_count - 1 - cap) {
            by = (m_count - 1 - cap) - high.index;
        }
    } else if (cutBefore || low.index < m_reach) {
        // The same from the start: 5 rows before a row numbered 12 gives by = -7.
        const qint64 before = m_table->countBeyond(m_table->positionOf(low.row), false, cap);
        if (before < cap) {
            by = before - low.index;
            exact = true;
        } else if (low.index < cap) {
            by = cap - low.index;
        }
    }
    if (by == 0 && !exact)
        return;
    m_movePending = true;
    m_moveBy = by;
    m_moveMakesExact = exact;
    // Queued, so the shift happens after this read returns rather than while a view is asking for
    // data.
    QMetaObject::invokeMethod(const_cast<TableModel *>(this), &TableModel::applyMove, Qt::QueuedConnection);
}

void TableModel::applyMove()
{
    if (!m_movePending)
        return;
    m_movePending = false;
    emit layoutAboutToBeChanged();
    // The phase moves by the same amount as every index, so row r becomes r + by and each cached
    // page still holds the same rows.
    m_phase += int(m_moveBy);
    if (m_moveMakesExact)
        m_exact = true;
    if (m_pinIndex >= 0) {
        const qint64 pin = m_pinIndex + m_moveBy;
        // The pinned index moves too, and is dropped when it leaves the rows.
        m_pinIndex = pin >= 0 && pin < m_count ? int(pin) : -1;
    }
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex &i : from) {
        const qint64 row = i.row() + m_moveBy;
        // Persistent indexes moved past either end become invalid.
        to << (row >= 0 && row < m_count ? index(int(row), i.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

void TableModel::dropAll(bool exact) const
{
    m_pages.clear();
    // A queued move is cancelled because its offset belonged to the old numbering. The renumbering
    // of persistent indexes is queued only once.
    m_pinIndex = -1;
    m_recent.clear();
    m_exact = exact;
    m_movePending = false;
    if (!m_newNumberingPending) {
        m_newNumberingPending = true;
        QMetaObject::invokeMethod(const_cast<TableModel *>(this), &TableModel::announceNewNumbering,
                                  Qt::QueuedConnection);
    }
}

void TableModel::announceNewNumbering()
{
    if (!m_newNumberingPending)
        return;
    m_newNumberingPending = false;
    // Only the persistent indexes name other rows now (a view reads again
    // what it paints); after a reset there are none.
    if (persistentIndexList().isEmpty())
        return;
    emit layoutAboutToBeChanged();
    const QModelIndexList from = persistentIndexList();
    // Every persistent index is invalidated, since each named a row in the old numbering.
    changePersistentIndexList(from, QModelIndexList(from.size()));
    emit layoutChanged();
}

void TableModel::readPage(int page) const
{
    const int start = pageStart(page);
    const int lo = std::max(0, start);
    // The page is clipped to the rows. It lies wholly outside them when lo exceeds hi.
    const int hi = std::min(m_count - 1, start + kPageSize - 1);
    if (lo > hi)
        return;
    const int wanted = hi - lo + 1;
    // Beyond the reach of both ends a long table's places are estimated.
    const bool estimated = m_count > 2 * qint64(m_reach) && m_table->canEstimatePlace();

    // Read from a row read before, past the rows between (which costs
    // about twice those rows), or in an exact numbering from the nearer end
    // (which costs the rows before it), whichever passes fewer rows.
    // Dragging a list's scroll bar thus reads from the page it left.
    enum class From { Nothing, Anchor, Start, End };
    From from = From::Nothing;
    qint64 cost = std::numeric_limits<qint64>::max();
    Anchor anchor{0, Row()};
    for (auto it = m_pages.constBegin(); it != m_pages.constEnd(); ++it) {
        if (it->rows.isEmpty())
            continue;
        const int firstIndex = pageStart(it.key()) + it->first;
        const Anchor ends[] = {{firstIndex, it->rows.first()}, {firstIndex + int(it->rows.size()) - 1, it->rows.last()}};
        for (const Anchor &a : ends) {
            // skip counts the rows between the anchor and the range, and is zero inside it. In an
            // estimated numbering an anchor beyond the reach is passed over, so a far jump starts
            // a new numbering.
            const qint64 skip = a.index < lo ? lo - a.index - 1 : (a.index > hi ? a.index - hi - 1 : 0);
            if (estimated && skip > m_reach)
                continue;
            if (2 * skip < cost) {
                cost = 2 * skip;
                from = From::Anchor;
                anchor = a;
            }
        }
    }
    // An offset from an end equals an index only in an exact numbering; in an estimated one it is
    // used only within the reach.
    if (m_exact) {
        const qint64 before = lo;
        const qint64 after = m_count - 1 - hi;
        if ((!estimated || before <= m_reach) && before < cost) {
            cost = before;
            from = From::Start;
        }
        if ((!estimated || after <= m_reach) && after < cost) {
            cost = after;
            from = From::End;
        }
    }
    if (from == From::Nothing) {
        // Far from every row read and from both ends (the scroll bar
        // dragged): a new numbering, exact near an end, else from a row
        // at about this place.
        if (lo <= m_reach || m_count - 1 - hi <= m_reach) {
            dropAll(true);
            from = lo <= m_reach ? From::Start : From::End;
        } else {
            std::optional<Row> near = m_table->rowNearPlace(lo);
            // No row means the table is empty; nothing is kept and rowAt returns null.
            if (!near)
                return;
            dropAll(false);
            anchor = Anchor{lo, *near};
            from = From::Anchor;
        }
    }

    Page contents;
    int first = lo;
    bool cutBefore = false;
    bool cutAfter = false;
    if (from == From::Anchor) {
        contents.rows = readAround(anchor, lo, hi, first, cutBefore, cutAfter);
    } else if (from == From::Start) {
        contents.rows = m_table->fetchRowsAtOffset(lo, false, wanted);
        cutAfter = contents.rows.size() < wanted;
    } else {
        // The offset counts from the end: with m_count 1000 and hi 999 it is 0. Rows come nearest
        // the end first, hence the reversal.
        contents.rows = m_table->fetchRowsAtOffset(m_count - 1 - hi, true, wanted);
        std::reverse(contents.rows.begin(), contents.rows.end());
        first = hi - int(contents.rows.size()) + 1;
        cutBefore = contents.rows.size() < wanted;
    }
    // first is stored relative to the page start, so a phase shift leaves the page valid.
    contents.first = first - start;
    contents.cut = cutBefore || cutAfter;
    // Only a read from an anchor can reveal that an estimated numbering has drifted.
    if (from == From::Anchor)
        reconcile(contents.rows, first, cutBefore, cutAfter, anchor);
    keep(page, std::move(contents));
}

const Row *TableModel::rowAt(int row) const
{
    if (!m_table || !m_table->isOpen() || row < 0 || row >= m_count)
        return nullptr;
    const int page = pageOf(row);
    auto it = m_pages.constFind(page);
    // A page is read again when it is missing or lacks the row. A cut page is kept as it is, so
    // its missing rows give null instead of being read at every paint.
    if (it == m_pages.constEnd() || (!holds(*it, page, row) && !it->cut)) {
        readPage(page);
        it = m_pages.constFind(page);
        if (it == m_pages.constEnd())
            return nullptr;
    }
    m_recent.removeAll(page);
    m_recent.append(page);
    if (!holds(*it, page, row))
        return nullptr;
    return &it->rows[row - pageStart(page) - it->first];
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return QVariant();
    const Row *row = rowAt(index.row());
    if (!row)
        return QVariant();
    const QString &name = m_columns[index.column()].name;
    // An invalid result from roleHook falls through to the default roles.
    if (roleHook) {
        const QVariant v = roleHook(*row, name, role);
        if (v.isValid())
            return v;
    }
    switch (role) {
    case Qt::DisplayRole:
        return row->displayText(name);
    case Qt::TextAlignmentRole: {
        const int i = row->def().columnIndex(name);
        // A column unknown to the row's definition, such as a calculated one, is aligned like a
        // number.
        const ColumnType type = i >= 0 ? row->def().columns[i].type : ColumnType::CurDouble;
        const bool number = type == ColumnType::CurDouble || type == ColumnType::Double || type == ColumnType::Integer;
        return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    default:
        return QVariant();
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column &c = m_columns[section];
    // The header is the given title, then the stored column's title, then a calculated column's
    // title, and last the bare name.
    if (!c.title.isEmpty())
        return c.title;
    const int i = m_table->def().columnIndex(c.name);
    if (i >= 0)
        return m_table->def().columns[i].title();
    for (const ColumnDef &calc : m_table->calculatedColumns()) {
        if (core::text::sameNoCase(calc.name, c.name))
            return calc.title();
    }
    return c.name;
}

int TableModel::currentRowIfRead() const
{
    if (!m_table || !m_table->isOpen() || m_table->isEmpty())
        return -1;
    const QVariant key = m_table->key();
    for (auto it = m_pages.constBegin(); it != m_pages.constEnd(); ++it) {
        for (int i = 0; i < it->rows.size(); ++i) {
            // Searches only the cached pages; -1 means the current row has not been read.
            if (it->rows[i].key() == key)
                return pageStart(it.key()) + it->first + i;
        }
    }
    return -1;
}

int TableModel::currentRow()
{
    if (!m_table || !m_table->isOpen() || m_table->isEmpty() || m_count == 0)
        return -1;
    // A queued move and renumbering are applied first, so the pin and cached indexes are current.
    applyMove();
    announceNewNumbering();
    const QVariant key = m_table->key();
    // The pinned index is reused while the cursor stays on the same key.
    if (m_pinIndex >= 0 && key == m_pinKey)
        return m_pinIndex;
    m_pinKey = key;
    m_pinIndex = findCurrentRow();
    return m_pinIndex;
}

int TableModel::findCurrentRow()
{
    const int read = currentRowIfRead();
    if (read >= 0)
        return read;

    // Count from the end first: the current row is most often a new one.
    const Row current = m_table->currentRow();
    const QVector<QVariant> pos = m_table->positionOf(current);
    // Counting is capped at the reach, so a row far from the end costs at most the reach.
    const qint64 after = m_table->countBeyond(pos, true, m_reach);
    const bool estimated = m_count > 2 * qint64(m_reach) && m_table->canEstimatePlace();
    if (!estimated) {
        if (after < m_reach)
            return std::max(0, int(m_count - 1 - after));
        // In an exact numbering the place is the full count before the row, capped at the last
        // index.
        return int(std::min<qint64>(m_table->countBeyond(pos, false, m_count), m_count - 1));
    }
    const qint64 before = after < m_reach ? m_reach : m_table->countBeyond(pos, false, m_reach);
    const bool exact = after < m_reach || before < m_reach;
    // Its true place near an end, else its estimated place, kept out of
    // both ends' reach.
    const int place = after < m_reach ? int(m_count - 1 - after)
        : before < m_reach          ? int(before)
                                    : int(std::clamp<qint64>(m_table->estimatePlace(pos), m_reach, m_count - 1 - m_reach));
    // Otherwise the place is an estimate, or an exact place found in an estimated numbering, and
    // the numbering is rebuilt around the current row.
    if (exact && m_exact)
        return place;

    // A new numbering around the current row.
    dropAll(exact);
    announceNewNumbering();
    const int page = pageOf(place);
    const int start = pageStart(page);
    const Anchor anchor{place, current};
    Page contents;
    int first = place;
    bool cutBefore = false;
    bool cutAfter = false;
    contents.rows = readAround(anchor, std::max(0, start), std::min(m_count - 1, start + kPageSize - 1), first,
                               cutBefore, cutAfter);
    contents.first = first - start;
    contents.cut = cutBefore || cutAfter;
    reconcile(contents.rows, first, cutBefore, cutAfter, anchor);
    keep(page, std::move(contents));
    return place;
}

void TableModel::setCurrentRow(int row)
{
    if (const Row *r = rowAt(row)) {
        const QVariant key = r->key();
        // The pin changes only when the table reached the row; gotoKey fails when the row is no
        // longer among those seen.
        if (m_table->gotoKey(key)) {
            m_pinKey = key;
            m_pinIndex = row;
        }
    }
}

} // namespace kasolka::data
