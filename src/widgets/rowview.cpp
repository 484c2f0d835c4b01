/*
 * Draws a flat list of model rows under one horizontal QHeaderView. Rows have a single fixed
 * height; scrolling is by whole rows vertically and by pixels horizontally. The vertical scroll
 * bar's value is the first row shown, so firstVisibleRow(), verticalOffset() and every y
 * coordinate derive from it times m_rowHeight, while the header supplies column positions, widths,
 * order and hiding. updateGeometries() keeps the scroll ranges and the header's place in step with
 * the viewport and runs after changes to the model, header or row height. paintEvent() then paints
 * the visible cells through the item delegate and, when enabled, a one-pixel grid.
 */
#include "widgets/rowview.h"

#include <QHeaderView>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>

namespace kasolka::widgets {

namespace {

// Division rounding towards minus infinity: a position above the first row
// belongs to the row before it.
int floorDiv(int a, int b)
{
    // Example: floorDiv(-1, 20) = -((1 + 19) / 20) = -1 and floorDiv(-21, 20) = -2, where plain
    // division would give 0 and -1.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

RowView::RowView(QWidget *parent)
    : QAbstractItemView(parent)
    , m_header(new QHeaderView(Qt::Horizontal, this))
{
    m_header->setSectionsClickable(true);
    m_header->setObjectName(QStringLiteral("horizontalHeader"));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    // Any header change redoes the scroll ranges and repaints, since column positions and the
    // total width come from the header.
    const auto relayout = [this] {
        updateGeometries();
        viewport()->update();
    };
    connect(m_header, &QHeaderView::sectionResized, this, relayout);
    connect(m_header, &QHeaderView::sectionMoved, this, relayout);
    connect(m_header, &QHeaderView::sectionCountChanged, this, relayout);
    connect(m_header, &QHeaderView::geometriesChanged, this, relayout);
}

void RowView::setModel(QAbstractItemModel *model)
{
    if (this->model()) {
        // Only the connections made below are dropped from the old model, so switching models
        // leaves no earlier lambdas updating this view.
        disconnect(this->model(), &QAbstractItemModel::rowsRemoved, this, nullptr);
        disconnect(this->model(), &QAbstractItemModel::layoutAboutToBeChanged, this, nullptr);
        disconnect(this->model(), &QAbstractItemModel::layoutChanged, this, nullptr);
    }
    QAbstractItemView::setModel(model);
    m_header->setModel(model);
    if (model) {
        const auto relayout = [this] {
            updateGeometries();
            viewport()->update();
        };
        connect(model, &QAbstractItemModel::rowsRemoved, this, relayout);
        // The rows shown stay in place when the model numbers them anew.
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
            // A persistent index is moved along by the model as rows are reordered, so after the
            // layout change its row is where the former top row went.
            m_firstShown = rowCount() > 0 ? QPersistentModelIndex(this->model()->index(firstVisibleRow(), 0, rootIndex()))
                                          : QPersistentModelIndex();
        });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this, relayout] {
            relayout();
            // Scrolling to that row puts the same item on top again. For example, if top row 40
            // moves to 12, the bar is set to 12.
            if (m_firstShown.isValid())
                verticalScrollBar()->setValue(m_firstShown.row());
            m_firstShown = QPersistentModelIndex();
        });
    }
    updateGeometries();
}

void RowView::setRootIndex(const QModelIndex &index)
{
    QAbstractItemView::setRootIndex(index);
    m_header->setRootIndex(index);
    updateGeometries();
}

void RowView::setRowHeight(int height)
{
    // At least 1, since m_rowHeight is a divisor in rowAt(), fullRowsShown() and paintEvent().
    height = std::max(1, height);
    if (height == m_rowHeight)
        return;
    m_rowHeight = height;
    updateGeometries();
    viewport()->update();
}

bool RowView::isColumnHidden(int column) const
{
    return m_header->isSectionHidden(column);
}

void RowView::setColumnHidden(int column, bool hide)
{
    if (column < 0 || column >= m_header->count())
        return;
    m_header->setSectionHidden(column, hide);
}

int RowView::columnWidth(int column) const
{
    return m_header->sectionSize(column);
}

void RowView::setColumnWidth(int column, int width)
{
    m_header->resizeSection(column, width);
}

void RowView::setShowGrid(bool show)
{
    if (show == m_showGrid)
        return;
    m_showGrid = show;
    viewport()->update();
}

int RowView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int RowView::firstVisibleRow() const
{
    // The vertical bar counts rows, not pixels, so its value is the index of the top row.
    return verticalScrollBar()->value();
}

int RowView::fullRowsShown() const
{
    // Counts only rows that fit whole: a 205-pixel viewport with 20-pixel rows shows 10. It is
    // never less than 1, so paging always moves.
    return std::max(1, viewport()->height() / m_rowHeight);
}

int RowView::rowAt(int y) const
{
    // y is relative to the viewport top. A negative y gives a row above the first one shown, and
    // any row outside 0 to rowCount() - 1 gives -1.
    const int row = firstVisibleRow() + floorDiv(y, m_rowHeight);
    return row >= 0 && row < rowCount() ? row : -1;
}

int RowView::columnAt(int x) const
{
    return m_header->logicalIndexAt(x);
}

int RowView::rowAtContentY(int y) const
{
    // y is in content coordinates. Unlike rowAt(), this clamps to the nearest row, so a drag past
    // the last row still selects it.
    return std::clamp(floorDiv(y, m_rowHeight), 0, std::max(0, rowCount() - 1));
}

int RowView::visualColumnAtX(int x) const
{
    const int count = m_header->count();
    if (count == 0)
        return -1;
    const int visual = m_header->visualIndexAt(x);
    if (visual >= 0)
        return visual;
    // Left of the first column or right of the last one.
    return x < m_header->sectionViewportPosition(m_header->logicalIndex(0)) ? 0 : count - 1;
}

QRect RowView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || isColumnHidden(index.column()))
        return QRect();
    // With the grid on, each cell leaves its last pixel column and row for the lines paintGrid()
    // draws.
    const int grid = m_showGrid ? 1 : 0;
    // Rows above the first one shown get a negative y, so their rect lies above the viewport.
    const int y = (index.row() - firstVisibleRow()) * m_rowHeight;
    const int x = m_header->sectionViewportPosition(index.column());
    return QRect(x, y, m_header->sectionSize(index.column()) - grid, m_rowHeight - grid);
}

QModelIndex RowView::indexAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    if (row < 0 || column < 0)
        return QModelIndex();
    return model()->index(row, column, rootIndex());
}

void RowView::keyboardSearch(const QString &search)
{
    Q_UNUSED(search);
}

void RowView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return;

    const int row = index.row();
    const int full = fullRowsShown();
    int first = firstVisibleRow();
    switch (hint) {
    case EnsureVisible:
        // EnsureVisible moves only when needed. With 10 full rows and first at 5, row 20 makes
        // first 11, so rows 11 to 20 are shown.
        if (row < first)
            first = row;
        else if (row >= first + full)
            first = row - full + 1;
        break;
    case PositionAtTop:
        first = row;
        break;
    case PositionAtBottom:
        first = row - full + 1;
        break;
    case PositionAtCenter:
        first = row - full / 2;
        break;
    }
    // The scroll bar clamps the value to its range, so a negative first, or one past the end,
    // stops at 0 or at the last page.
    verticalScrollBar()->setValue(first);

    if (isColumnHidden(index.column()))
        return;
    const int left = m_header->sectionPosition(index.column());
    const int right = left + m_header->sectionSize(index.column());
    const int width = viewport()->width();
    int offset = horizontalScrollBar()->value();
    // A column wider than the viewport, or lying left of it, is aligned to its left edge; one
    // lying right of it is aligned to the right edge.
    if (left < offset || right - left > width)
        offset = left;
    else if (right > offset + width)
        offset = right - width;
    horizontalScrollBar()->setValue(offset);
}

QModelIndex RowView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const int rows = rowCount();
    const int count = m_header->count();
    if (rows == 0 || count == 0)
        return QModelIndex();

    // The visual columns shown, in order.
    QList<int> shown;
    for (int visual = 0; visual < count; ++visual) {
        if (!m_header->isSectionHidden(m_header->logicalIndex(visual)))
            shown << visual;
    }
    if (shown.isEmpty())
        return QModelIndex();

    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, m_header->logicalIndex(shown.first()), rootIndex());

    int row = current.row();
    // This is the position of the current column among the visible ones. A current cell in a
    // hidden column counts as the first visible one.
    qsizetype place = shown.indexOf(m_header->visualIndex(current.column()));
    if (place < 0)
        place = 0;
    // In a list of whole rows Home and End go to the first and last row,
    // as with Ctrl.
    const bool rowWise = selectionBehavior() == SelectRows || (modifiers & Qt::ControlModifier);
    switch (cursorAction) {
    case MoveUp:
        --row;
        break;
    case MoveDown:
        ++row;
        break;
    case MovePageUp:
        row -= fullRowsShown();
        break;
    case MovePageDown:
        row += fullRowsShown();
        break;
    case MoveHome:
        if (rowWise)
            row = 0;
        else
            place = 0;
        break;
    case MoveEnd:
        if (rowWise)
            row = rows - 1;
        else
            place = shown.size() - 1;
        break;
    case MoveLeft:
    case MovePrevious:
        // Left and right stop at the outermost visible column rather than wrapping to another row.
        place = std::max<qsizetype>(0, place - 1);
        break;
    case MoveRight:
    case MoveNext:
        place = std::min<qsizetype>(shown.size() - 1, place + 1);
        break;
    }
    // Page and line moves past either end land on the first or last row.
    row = std::clamp(row, 0, rows - 1);
    return model()->index(row, m_header->logicalIndex(shown[place]), rootIndex());
}

int RowView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int RowView::verticalOffset() const
{
    return firstVisibleRow() * m_rowHeight;
}

bool RowView::isIndexHidden(const QModelIndex &index) const
{
    return isColumnHidden(index.column());
}

void RowView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || rowCount() == 0 || m_header->count() == 0)
        return;
    const QRect area = rect.normalized();
    // Viewport y plus verticalOffset() gives the content y, which rowAtContentY() clamps into the
    // rows.
    const int top = rowAtContentY(area.top() + verticalOffset());
    const int bottom = rowAtContentY(area.bottom() + verticalOffset());
    const int leftVisual = visualColumnAtX(area.left());
    const int rightVisual = visualColumnAtX(area.right());

    // The logical columns under the area, in runs of neighbours.
    QList<int> columns;
    // Visual order can differ from logical order once sections are moved, so hidden sections are
    // skipped and the rest are gathered by logical index.
    for (int visual = std::min(leftVisual, rightVisual); visual <= std::max(leftVisual, rightVisual); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (!m_header->isSectionHidden(logical))
            columns << logical;
    }
    if (columns.isEmpty())
        return;
    // Sorting and then cutting at gaps turns logical columns 3, 1, 2, 5 into the ranges 1-3 and 5,
    // each spanning rows top to bottom.
    std::sort(columns.begin(), columns.end());
    QItemSelection selection;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= columns.size(); ++i) {
        if (i < columns.size() && columns[i] == columns[i - 1] + 1)
            continue;
        selection.append(QItemSelectionRange(model()->index(top, columns[start], rootIndex()),
                                             model()->index(bottom, columns[i - 1], rootIndex())));
        start = i;
    }
    selectionModel()->select(selection, command);
}

QRegion RowView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int first = firstVisibleRow();
    // Goes one row past the full rows, to cover a partly shown row at the bottom.
    const int last = first + fullRowsShown();
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top > bottom)
            continue;
        const int y = (top - first) * m_rowHeight;
        const int height = (bottom - top + 1) * m_rowHeight;
        for (int column = range.left(); column <= range.right(); ++column) {
            if (isColumnHidden(column))
                continue;
            region += QRect(m_header->sectionViewportPosition(column), y, m_header->sectionSize(column), height);
        }
    }
    return region;
}

void RowView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    const int rows = rowCount();
    const int count = m_header->count();
    if (rows == 0 || count == 0)
        return;

    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int grid = m_showGrid ? 1 : 0;

    const int first = firstVisibleRow();
    // Rounded up to include a partly shown last row. Height 205, rows of 20 and first at 40 give
    // min(rows, 51) - 1, which is 49 when there are 50 rows.
    const int last = std::min(rows, first + (viewport()->height() + m_rowHeight - 1) / m_rowHeight) - 1;
    if (last < first)
        return;
    const int firstVisual = visualColumnAtX(0);
    const int lastVisual = visualColumnAtX(viewport()->width() - 1);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    QItemSelectionModel *selection = selectionModel();

    for (int row = first; row <= last; ++row) {
        const int y = (row - first) * m_rowHeight;
        // Odd model rows get the alternate colour, so the stripes stay with their rows as the view
        // scrolls.
        if (alternatingRowColors() && (row & 1))
            option.features |= QStyleOptionViewItem::Alternate;
        else
            option.features &= ~QStyleOptionViewItem::Alternate;
        for (int visual = firstVisual; visual <= lastVisual; ++visual) {
            const int column = m_header->logicalIndex(visual);
            if (m_header->isSectionHidden(column))
                continue;
            const QModelIndex index = model()->index(row, column, rootIndex());
            QStyleOptionViewItem cell = option;
            cell.rect = QRect(m_header->sectionViewportPosition(column), y, m_header->sectionSize(column) - grid,
                              m_rowHeight - grid);
            if (selection && selection->isSelected(index))
                cell.state |= QStyle::State_Selected;
            if (option.state & QStyle::State_Enabled) {
                if (model()->flags(index) & Qt::ItemIsEnabled) {
                    cell.palette.setCurrentColorGroup(QPalette::Normal);
                } else {
                    cell.state &= ~QStyle::State_Enabled;
                    cell.palette.setCurrentColorGroup(QPalette::Disabled);
                }
            }
            if (focused && index == current)
                cell.state |= QStyle::State_HasFocus;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, cell, index);
        }
    }
    if (m_showGrid)
        paintGrid(painter, last - first + 1, firstVisual, lastVisual);
}

void RowView::paintGrid(QPainter &painter, int rowsPainted, int firstVisual, int lastVisual) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor colour = QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    painter.setPen(QPen(colour, 0, Qt::SolidLine));

    // Vertical lines stop at the last painted row or the viewport bottom, whichever comes first.
    const int bottom = std::min(viewport()->height(), rowsPainted * m_rowHeight) - 1;
    int right = -1;
    for (int visual = firstVisual; visual <= lastVisual; ++visual) {
        const int column = m_header->logicalIndex(visual);
        if (m_header->isSectionHidden(column))
            continue;
        const int x = m_header->sectionViewportPosition(column) + m_header->sectionSize(column) - 1;
        painter.drawLine(x, 0, x, bottom);
        right = std::max(right, x);
    }
    for (int row = 0; row < rowsPainted; ++row) {
        const int y = (row + 1) * m_rowHeight - 1;
        painter.drawLine(0, y, right, y);
    }
}

void RowView::updateGeometries()
{
    // Calls below can set off this method again, for instance through the header signals connected
    // in the constructor. The flag makes such re-entry return at once.
    if (m_inGeometryUpdate)
        return;
    m_inGeometryUpdate = true;

    int height = 0;
    if (!m_header->isHidden())
        height = std::min(std::max(m_header->minimumHeight(), m_header->sizeHint().height()), m_header->maximumHeight());
    setViewportMargins(0, height, 0, 0);

    // Showing or hiding a scroll bar changes the viewport: settle the
    // ranges on the size the viewport ends up with.
    QSize seen;
    // At most three rounds. A vertical bar that appears narrows the viewport, which can make a
    // horizontal bar appear and shorten it. The loop stops once the size no longer changes.
    for (int round = 0; round < 3 && seen != viewport()->size(); ++round) {
        seen = viewport()->size();
        const int full = fullRowsShown();
        // The top row can go as far as rowCount() - full, so the last page is always full: 50 rows
        // with 10 fully shown allow values 0 to 40.
        verticalScrollBar()->setRange(0, std::max(0, rowCount() - full));
        verticalScrollBar()->setPageStep(full);
        verticalScrollBar()->setSingleStep(1);

        const int width = viewport()->width();
        horizontalScrollBar()->setRange(0, std::max(0, m_header->length() - width));
        horizontalScrollBar()->setPageStep(width);
        horizontalScrollBar()->setSingleStep(20);
    }

    const QRect area = viewport()->geometry();
    // The header sits in the margin just above the viewport and is scrolled with the horizontal
    // bar.
    m_header->setGeometry(area.left(), area.top() - height, area.width(), height);
    m_header->setOffset(horizontalScrollBar()->value());

    m_inGeometryUpdate = false;
    QAbstractItemView::updateGeometries();
}

void RowView::scrollContentsBy(int dx, int dy)
{
    if (dx != 0)
        m_header->setOffset(horizontalScrollBar()->value());
    // dy arrives in scroll-bar steps, which are rows, so it is converted to pixels before the
    // viewport shifts. The header follows horizontal moves.
    QAbstractItemView::scrollContentsBy(dx, dy * m_rowHeight);
}

void RowView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    viewport()->update();
}

void RowView::doItemsLayout()
{
    QAbstractItemView::doItemsLayout();
    updateGeometries();
}

void RowView::reset()
{
    QAbstractItemView::reset();
    updateGeometries();
    viewport()->update();
}

} // namespace kasolka::widgets
