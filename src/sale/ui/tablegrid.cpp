/*
 * Shows a data::Table as a read-only list with one selected row through a TableModel, and keeps
 * the view's current row and the model's current row in step. A model reset, a table dataChanged
 * or a lost selection each queue one followTable, which moves the view to the model's row. A move
 * by the user sets the model's row in currentChanged. m_following keeps either direction from
 * feeding back into the other, and m_followPending folds repeated requests into one queued call. A
 * double click or a plain Enter on a valid row emits rowActivated.
 */
#include "sale/ui/tablegrid.h"

#include "data/table.h"
#include "widgets/application.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace kasolka::sale {

TableGrid::TableGrid(data::Table *table, const QList<data::TableModel::Column> &columns, QWidget *parent)
    : QTableView(parent)
    , m_model(new data::TableModel(table, this))
{
    m_model->setColumns(columns);
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A minimum section size of 1 lets kRowHeight apply even when it is below the style's default
    // minimum.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);
    applyDefaultLayout();

    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit rowActivated();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &TableGrid::scheduleFollow);
    connect(table, &data::Table::dataChanged, this, &TableGrid::scheduleFollow);
    // A click beside the rows must not leave the current row unmarked.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!selectionModel()->hasSelection())
            scheduleFollow();
    });
    followTable();
}

QStringList TableGrid::columnNames() const
{
    QStringList names;
    for (const data::TableModel::Column &c : m_model->columns())
        names << c.name;
    return names;
}

// Puts every column back at its logical position first, undoing the moves setSectionsMovable
// allows, and shows each one. For a Char column the width in average letters is: size 8 gives 8,
// size 2 gives 4, size 30 gives 20 (two thirds), size 60 gives 40 clamped to 24. A TimeStamp gets
// 10 digits, and any other or unknown column 11 digits. The header title wins when wider, and 16
// pixels are added.
void TableGrid::applyDefaultLayout()
{
    QHeaderView *header = horizontalHeader();
    for (int logical = 0; logical < header->count(); ++logical)
        header->moveSection(header->visualIndex(logical), logical);
    const data::TableDef &def = table()->def();
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int letter = fontMetrics().averageCharWidth();
    const QList<data::TableModel::Column> &columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i) {
        setColumnHidden(i, false);
        const int c = def.columnIndex(columns[i].name);
        const data::ColumnDef *column = c >= 0 ? &def.columns[c] : nullptr;
        // Short codes whole; longer texts as far as they are usually filled.
        int width = 11 * digit;
        if (column && column->type == data::ColumnType::Char)
            width = (column->size <= 13 ? std::max(column->size, 4) : std::clamp(column->size * 2 / 3, 13, 24)) * letter;
        else if (column && column->type == data::ColumnType::TimeStamp)
            width = 10 * digit;
        const int title = fontMetrics().horizontalAdvance(m_model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
        setColumnWidth(i, std::max(width, title) + 16);
    }
}

void TableGrid::scheduleFollow()
{
    // Nothing is queued while following runs or a call is already waiting.
    if (m_following || m_followPending)
        return;
    m_followPending = true;
    QMetaObject::invokeMethod(this, &TableGrid::followTable, Qt::QueuedConnection);
}

void TableGrid::followTable()
{
    // Cleared first, so a change made during this run can queue the next one.
    m_followPending = false;
    // A row being entered is not in the list yet; the list follows it once
    // it is posted.
    if (m_following || !table() || table()->isEditing())
        return;
    m_following = true;
    widgets::Application::guard([this] {
        const int row = m_model->currentRow();
        if (row < 0) {
            selectionModel()->clearCurrentIndex();
            selectionModel()->clearSelection();
            return;
        }
        int column = currentIndex().isValid() ? currentIndex().column() : -1;
        // Keeps the current column if it is valid and shown; otherwise it walks the columns in
        // visual order until one is shown.
        for (int visual = 0; (column < 0 || isColumnHidden(column)) && visual < horizontalHeader()->count(); ++visual)
            column = horizontalHeader()->logicalIndex(visual);
        const QModelIndex index = m_model->index(row, column);
        // Selecting the whole row and scrolling to it keeps the model's current row marked and in
        // view.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }, this);
    m_following = false;
}

void TableGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Only a move to another row by the user is passed on. Moves made by followTable, and moves
    // within a row, are not.
    if (m_following || !current.isValid() || current.row() == previous.row())
        return;
    m_following = true;
    // With m_following set, any follow requested while the model's row changes is dropped by
    // scheduleFollow.
    widgets::Application::guard([&] { m_model->setCurrentRow(current.row()); }, this);
    m_following = false;
}

void TableGrid::keyPressEvent(QKeyEvent *event)
{
    // Only Enter or Return without modifiers is taken. Every other key goes to QTableView.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Handled here: the window's default button must not see it.
        if (currentIndex().isValid())
            emit rowActivated();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace kasolka::sale
