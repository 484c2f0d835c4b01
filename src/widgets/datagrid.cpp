/*
 * A list whose selection and the table's current row follow each other both ways. A move by the
 * user reaches currentChanged(), which moves the table. A change of the table (a model reset,
 * dataChanged) reaches scheduleFollow(), which queues one followTable() to select and scroll.
 * m_following marks that the grid itself is moving the selection or the table, so neither
 * direction echoes the other. m_followPending folds several changes into one queued follow.
 */
#include "widgets/datagrid.h"

#include "data/table.h"
#include "widgets/application.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace kasolka::widgets {

DataGrid::DataGrid(data::Table *table, const QList<data::TableModel::Column> &columns, QWidget *parent)
    : RowView(parent)
    , m_model(new data::TableModel(table, this))
{
    m_model->setColumns(columns);
    setModel(m_model);
    // Cells are never edited in place; Enter and a double click go to rowChosen() instead.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the list instead of moving between cells.
    setTabKeyNavigation(false);
    setRowHeight(kRowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);

    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) { rowChosen(index); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::scheduleFollow);
    // A list numbered anew after a jump of the scroll bar has lost its
    // current row; it is selected again where it was read, without
    // scrolling.
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] {
        if (m_following || currentIndex().isValid())
            return;
        const int row = m_model->currentRowIfRead();
        if (row < 0)
            return;
        // m_following is set around the selection so that currentChanged() does not move the table
        // back onto the same row.
        m_following = true;
        selectionModel()->setCurrentIndex(m_model->index(row, followColumn()),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_following = false;
    });
    connect(table, &data::Table::dataChanged, this, &DataGrid::scheduleFollow);
}

QList<data::TableModel::Column> DataGrid::columnsNamed(const QStringList &names)
{
    QList<data::TableModel::Column> columns;
    for (const QString &name : names)
        columns.append({name, QString()});
    return columns;
}

QStringList DataGrid::columnNames() const
{
    QStringList names;
    for (const data::TableModel::Column &c : m_model->columns())
        names << c.name;
    return names;
}

void DataGrid::restoreColumnOrder()
{
    QHeaderView *header = horizontalHeader();
    // Each logical section is moved in turn to the visual place of its number. After step n,
    // places 0 to n hold sections 0 to n, so the loop ends in model order.
    for (int logical = 0; logical < header->count(); ++logical)
        header->moveSection(header->visualIndex(logical), logical);
}

void DataGrid::setDefaultColumnWidth(int column, int width)
{
    const QHeaderView *header = horizontalHeader();
    // A hidden column's title size is not counted, so it takes the width exactly as given.
    const int title = header->isSectionHidden(column) ? 0 : header->sectionSizeHint(column);
    setColumnWidth(column, std::max(width, title));
}

void DataGrid::scheduleFollow()
{
    // While a follow is queued, or the grid is moving things itself, further requests are dropped.
    // An open that goes to the first row, then the last, queues one follow, which reads the row at
    // the time it runs.
    if (m_following || m_followPending)
        return;
    m_followPending = true;
    // Queued, so it runs after the events being handled and sees the table's final row.
    QMetaObject::invokeMethod(this, &DataGrid::followTable, Qt::QueuedConnection);
}

void DataGrid::followTable()
{
    // Cleared first; a change arriving after this point can queue a new follow.
    m_followPending = false;
    // A row being entered is not in the list yet; the list follows it once
    // it is posted.
    if (m_following || !table() || table()->isEditing())
        return;
    m_following = true;
    Application::guard([this] {
        const int row = m_model->currentRow();
        // A negative current row leaves the list with no current cell and no selection.
        if (row < 0) {
            selectionModel()->clearCurrentIndex();
            selectionModel()->clearSelection();
            return;
        }
        const QModelIndex index = m_model->index(row, followColumn());
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Only here does following scroll; the layoutChanged handler selects without scrolling.
        scrollTo(index);
    }, this);
    m_following = false;
}

int DataGrid::followColumn() const
{
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    // Starts from the current cell's column. When there is none, or it is hidden, the loop walks
    // the visual places from the left and takes the first column shown. Example: current column 2
    // hidden, visual order 2, 0, 1 gives 2 first (hidden), then 0 (shown), so 0.
    for (int visual = 0; (column < 0 || isColumnHidden(column)) && visual < horizontalHeader()->count(); ++visual)
        column = horizontalHeader()->logicalIndex(visual);
    return column;
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    RowView::currentChanged(current, previous);
    // Only a change of row moves the table. A move between cells of the same row, or a change made
    // while the grid is following, does not.
    if (m_following || !current.isValid() || current.row() == previous.row())
        return;
    m_following = true;
    // An error from moving the table goes to the error box; the grid carries on.
    Application::guard([&] { m_model->setCurrentRow(current.row()); }, this);
    m_following = false;
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    RowView::mousePressEvent(event);
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    // Only a plain Enter; with any modifier the key goes to the view.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Handled here: the window's default button must not see it.
        rowChosen(currentIndex());
        event->accept();
        return;
    }
    // The current row lost in a new numbering is found again first, so a
    // key moves from it.
    if (!currentIndex().isValid() && table() && table()->isOpen() && !table()->isEmpty())
        followTable();
    RowView::keyPressEvent(event);
}

} // namespace kasolka::widgets
