/*
 * Sets up a read-only table list whose default column widths come from each column's definition
 * and header title; when the selection is emptied, the grid is scheduled to mark its current row
 * again.
 */
#include "widgets/tablegrid.h"

#include "data/table.h"

#include <QHeaderView>

#include <algorithm>

namespace kasolka::widgets {

TableGrid::TableGrid(data::Table *table, const QList<data::TableModel::Column> &columns, QWidget *parent)
    : DataGrid(table, columns, parent)
{
    applyDefaultLayout();
    // A click beside the rows must not leave the current row unmarked.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!selectionModel()->hasSelection())
            scheduleFollow();
    });
    followTable();
}

void TableGrid::applyDefaultLayout()
{
    restoreColumnOrder();
    const data::TableDef &def = table()->def();
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int letter = fontMetrics().averageCharWidth();
    const QList<data::TableModel::Column> &columns = tableModel()->columns();
    for (int i = 0; i < columns.size(); ++i) {
        // A default layout also undoes hiding, so each column is shown again first.
        setColumnHidden(i, false);
        const int c = def.columnIndex(columns[i].name);
        const data::ColumnDef *column = c >= 0 ? &def.columns[c] : nullptr;
        // Short codes whole; longer texts as far as they are usually filled.
        int width = 11 * digit;
        if (column && column->type == data::ColumnType::Char)
            width = (column->size <= 13 ? std::max(column->size, 4) : std::clamp(column->size * 2 / 3, 13, 24)) * letter;
        else if (column && column->type == data::ColumnType::TimeStamp)
            width = 10 * digit;
        const int title =
            fontMetrics().horizontalAdvance(tableModel()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
        // 16 pixels of padding over the wider of the content estimate and the header title.
        setColumnWidth(i, std::max(width, title) + 16);
    }
}

void TableGrid::rowChosen(const QModelIndex &index)
{
    if (index.isValid())
        emit rowActivated();
}

} // namespace kasolka::widgets
