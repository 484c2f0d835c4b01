#pragma once

#include "data/tablemodel.h"

#include <QTableView>

namespace kasolka::data {
class Table;
}

namespace kasolka::sale {

// The items of the sale in the sale entry window: the rows of the items
// table (the current sale's items), read-only. The list and the table's
// current row move together. A double click or Enter asks for the current
// item to be edited.
class ItemsGrid : public QTableView
{
    Q_OBJECT

public:
    explicit ItemsGrid(data::Table *items, QWidget *parent = nullptr);

    data::TableModel *itemsModel() const { return m_model; }

    // Cislo, Text, Typ, Mnozstvi, MJ, CenaJedn, Cena.
    static QStringList columnNames();

    // Widths as they are before the user changes them.
    void applyDefaultLayout();

    // Selects the table's current row and scrolls to it.
    void followTable();

signals:
    void editRequested();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void scheduleFollow();

    data::TableModel *m_model;
    bool m_following = false;
    bool m_followPending = false;
};

} // namespace kasolka::sale
