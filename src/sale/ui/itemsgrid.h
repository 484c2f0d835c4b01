#pragma once

#include "widgets/datagrid.h"

namespace kasolka::sale {

// The items of the sale in the sale entry window: the rows of the items
// table (the current sale's items), read-only, one selected at a time. A
// double click or Enter asks for the current item to be edited.
class ItemsGrid : public widgets::DataGrid
{
    Q_OBJECT

public:
    explicit ItemsGrid(data::Table *items, QWidget *parent = nullptr);

    data::TableModel *itemsModel() const { return tableModel(); }

    // Cislo, Text, Typ, Mnozstvi, MJ, CenaJedn, Cena: the columns shown,
    // known before the list is made.
    static QStringList columnNames();

    // Widths as they are before the user changes them.
    void applyDefaultLayout() override;

signals:
    void editRequested();

protected:
    void rowChosen(const QModelIndex &index) override;
    int followColumn() const override;
};

} // namespace kasolka::sale
