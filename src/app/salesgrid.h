#pragma once

#include "data/table.h"
#include "data/tablemodel.h"

#include <QTableView>

namespace kasolka::app {

// The sales list `Grid` of the main window: the rows of the sales table in
// its order and filter, read a page at a time, so a million sales open and
// scroll as quickly as a thousand. Read-only; several rows can be
// selected. The list and the table's current row move together: choosing
// a row moves the table, and a move of the table (opening, posting,
// deleting, sorting) selects its row in the list and scrolls to it.
// Enter and a double click ask for the current sale to be edited.
class SalesGrid : public QTableView
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 17;
    static constexpr int kTextWidth = 289;

    explicit SalesGrid(data::Table *sales, QWidget *parent = nullptr);

    data::TableModel *salesModel() const { return m_model; }

    // The columns in the order shown, titled by their labels.
    static QList<data::TableModel::Column> salesColumns();
    // Columns that are there but not shown.
    static QStringList hiddenColumns();

    // Widths and hidden columns as they are before the user changes them.
    void applyDefaultLayout();

    // Selects the table's current row alone and scrolls to it. The list
    // does so by itself once the events of a change of the table have been
    // handled: an operation that moves the table several times (opening
    // stands on the first row, then on the last) is followed once.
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

} // namespace kasolka::app
