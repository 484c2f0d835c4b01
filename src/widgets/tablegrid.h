#pragma once

#include "widgets/datagrid.h"

namespace kasolka::widgets {

// A read-only list of a table object's rows (price list, stock cards,
// receipts). One row is selected at a time, and a click beside the rows
// leaves the current row marked. Enter and a double click on a row emit
// rowActivated.
class TableGrid : public widgets::DataGrid
{
    Q_OBJECT

public:
    TableGrid(data::Table *table, const QList<data::TableModel::Column> &columns, QWidget *parent = nullptr);

    // The column order and widths before the user changes them: texts as
    // wide as their column's size allows, up to a limit; numbers alike.
    void applyDefaultLayout() override;

signals:
    void rowActivated();

protected:
    void rowChosen(const QModelIndex &index) override;
};

} // namespace kasolka::widgets
