#pragma once

#include "data/table.h"
#include "data/tablemodel.h"

#include <QTableView>

namespace kasolka::sale {

// A read-only list of a table object's rows (price list, stock cards,
// receipts), read a page at a time through data::TableModel. The list and
// the table's current row move together: choosing a row moves the table,
// and a move of the table selects its row and scrolls to it. One row is
// selected at a time. Enter and a double click on a row emit rowActivated.
class TableGrid : public QTableView
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 17;

    TableGrid(data::Table *table, const QList<data::TableModel::Column> &columns, QWidget *parent = nullptr);

    data::TableModel *tableModel() const { return m_model; }
    data::Table *table() const { return m_model->table(); }

    // The names of the columns shown, in model order: what the stored
    // column layout is checked against.
    QStringList columnNames() const;

    // The column order and widths before the user changes them: texts as
    // wide as their column's size allows, up to a limit; numbers alike.
    void applyDefaultLayout();

    // Selects the table's current row and scrolls to it. The list does so
    // by itself once the events of a change of the table have been handled.
    void followTable();

signals:
    void rowActivated();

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
