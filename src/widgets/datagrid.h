#pragma once

#include "data/table.h"
#include "data/tablemodel.h"

#include "widgets/rowview.h"

namespace kasolka::widgets {

// A read-only list of a table object's rows, read a page at a time through
// data::TableModel: what the lists of the windows (sales, price list,
// stock cards, receipts, the items of a sale) have in common. The list and
// the table's current row move together: choosing a row moves the table,
// and a move of the table (opening, posting, deleting, sorting) selects
// its row alone and scrolls to it. Enter and a double click on a row go to
// rowChosen(). A list adds its columns' widths, its selection and its
// signals.
class DataGrid : public RowView
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 17;

    data::TableModel *tableModel() const { return m_model; }
    data::Table *table() const { return m_model->table(); }

    // The names of the columns shown, in model order: what the stored
    // column layout is checked against.
    QStringList columnNames() const;

    // The column order, widths and hidden columns before the user changes
    // them.
    virtual void applyDefaultLayout() = 0;

    // Selects the table's current row alone and scrolls to it. The list
    // does so by itself once the events of a change of the table have been
    // handled: an operation that moves the table several times (opening
    // stands on the first row, then on the last) is followed once.
    void followTable();

protected:
    // Read-only, whole rows of kRowHeight selected, one at a time; columns
    // can be moved.
    DataGrid(data::Table *table, const QList<data::TableModel::Column> &columns, QWidget *parent);

    // Columns of these names, titled by their labels.
    static QList<data::TableModel::Column> columnsNamed(const QStringList &names);

    // Enter on the list (index is the current cell) or a double click on a
    // row (the cell clicked).
    virtual void rowChosen(const QModelIndex &index) = 0;

    // The column of the cell made current when the list follows the table:
    // the current cell's, else the first column shown.
    virtual int followColumn() const;

    // Puts the columns back in model order: the start of a default layout.
    void restoreColumnOrder();

    // Sets a default width, widened where the column's title needs more,
    // so that every title is read in full. A hidden column takes the width
    // as given: show it first.
    void setDefaultColumnWidth(int column, int width);

    // Follows the table once the events being handled are done.
    void scheduleFollow();

    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A press below the last row or beside the last column changes
    // nothing: the table stays on its row, so the list keeps it selected.
    void mousePressEvent(QMouseEvent *event) override;

private:
    data::TableModel *m_model;
    bool m_following = false;
    bool m_followPending = false;
};

} // namespace kasolka::widgets
