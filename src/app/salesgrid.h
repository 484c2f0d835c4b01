#pragma once

#include "widgets/datagrid.h"

namespace kasolka::app {

// The sales list `Grid` of the main window: the rows of the sales table in
// its order and filter, read a page at a time, so a million sales open and
// scroll as quickly as a thousand. Several rows can be selected; each row
// has the colour of its state. Enter and a double click ask for the
// current sale to be edited.
class SalesGrid : public widgets::DataGrid
{
    Q_OBJECT

public:
    static constexpr int kTextWidth = 289;

    explicit SalesGrid(data::Table *sales, QWidget *parent = nullptr);

    data::TableModel *salesModel() const { return tableModel(); }

    // The columns in the order shown, titled by their labels.
    static QList<data::TableModel::Column> salesColumns();
    // Columns that are there but not shown.
    static QStringList hiddenColumns();

    // Widths and hidden columns as they are before the user changes them.
    void applyDefaultLayout() override;

signals:
    void editRequested();

protected:
    void rowChosen(const QModelIndex &index) override;
};

} // namespace kasolka::app
