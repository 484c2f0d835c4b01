#include "tablemodel.h"

#include "core/text.h"
#include "data/table.h"

#include <algorithm>

namespace kasolka::data {

TableModel::TableModel(Table *table, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
{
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

void TableModel::reload()
{
    beginResetModel();
    m_pages.clear();
    m_recent.clear();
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

void TableModel::keep(int page, QList<Row> rows) const
{
    m_pages.insert(page, std::move(rows));
    m_recent.removeAll(page);
    m_recent.append(page);
    while (m_recent.size() > kPagesKept)
        m_pages.remove(m_recent.takeFirst());
}

void TableModel::readPage(int page) const
{
    const int start = page * kPageSize;
    const int size = std::min(kPageSize, m_count - start);
    if (size <= 0)
        return;
    const int last = start + size - 1;

    // Read from the nearer end of the table by position, or from a page
    // read before by its row's place in the order, leaving out the rows
    // between: that costs about twice those rows, so it serves when they
    // are fewer than half the way from the end. Dragging a list's scroll
    // bar thus reads from the page it left.
    qint64 cost = std::min(start, m_count - 1 - last);
    const QList<Row> *anchorPage = nullptr;
    bool after = false;
    qint64 skip = 0;
    for (auto it = m_pages.constBegin(); it != m_pages.constEnd(); ++it) {
        if (it->isEmpty())
            continue;
        const int first = it.key() * kPageSize;
        const int end = first + int(it->size()); // one past its last row
        if (end <= start && 2 * qint64(start - end) < cost) {
            anchorPage = &it.value();
            after = true;
            skip = start - end;
            cost = 2 * skip;
        } else if (first > last && 2 * qint64(first - 1 - last) < cost) {
            anchorPage = &it.value();
            after = false;
            skip = first - 1 - last;
            cost = 2 * skip;
        }
    }

    QList<Row> rows;
    if (anchorPage && after) {
        const QVector<QVariant> from = m_table->positionOf(anchorPage->last());
        rows = m_table->fetchRows(&from, true, size, skip);
    } else if (anchorPage) {
        const QVector<QVariant> from = m_table->positionOf(anchorPage->first());
        rows = m_table->fetchRows(&from, false, size, skip);
        std::reverse(rows.begin(), rows.end());
    } else if (start <= m_count - 1 - last) {
        rows = m_table->fetchRowsAtOffset(start, false, size);
    } else {
        rows = m_table->fetchRowsAtOffset(m_count - 1 - last, true, size);
        std::reverse(rows.begin(), rows.end());
    }
    keep(page, std::move(rows));
}

const Row *TableModel::rowAt(int row) const
{
    if (!m_table || !m_table->isOpen() || row < 0 || row >= m_count)
        return nullptr;
    const int page = row / kPageSize;
    if (!m_pages.contains(page))
        readPage(page);
    auto it = m_pages.constFind(page);
    if (it == m_pages.constEnd())
        return nullptr;
    m_recent.removeAll(page);
    m_recent.append(page);
    const int offset = row % kPageSize;
    return offset < it->size() ? &(*it)[offset] : nullptr;
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return QVariant();
    const Row *row = rowAt(index.row());
    if (!row)
        return QVariant();
    const QString &name = m_columns[index.column()].name;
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

int TableModel::currentRow() const
{
    if (!m_table || !m_table->isOpen() || m_table->isEmpty() || m_count == 0)
        return -1;
    const QVariant key = m_table->key();
    for (auto it = m_pages.constBegin(); it != m_pages.constEnd(); ++it) {
        for (int i = 0; i < it->size(); ++i) {
            if ((*it)[i].key() == key)
                return it.key() * kPageSize + i;
        }
    }
    // Count from the end first: the current row is most often a new one.
    const QVector<QVariant> pos = m_table->positionOf(m_table->currentRow());
    constexpr qint64 nearEnd = 4096;
    const qint64 after = m_table->countBeyond(pos, true, nearEnd);
    if (after < nearEnd)
        return std::max(0, int(m_count - 1 - after));
    return int(std::min<qint64>(m_table->countBeyond(pos, false, m_count), m_count - 1));
}

void TableModel::setCurrentRow(int row)
{
    if (const Row *r = rowAt(row))
        m_table->gotoKey(r->key());
}

} // namespace kasolka::data
