#pragma once

#include <QAbstractItemView>
#include <QPersistentModelIndex>

class QHeaderView;

namespace kasolka::widgets {

// A table of rows of one height under a header of movable, resizable and
// hideable columns: what QTableView shows, without its row header. The row
// header keeps a record for every row of the model; here a row's place is
// its number times the row height, so a model of a million rows costs no
// more memory than one of a thousand. The vertical scroll bar counts rows
// (its value is the first row shown), the horizontal one pixels.
//
// Rows are laid out in model order; every row is shown. When the model
// changes its layout (layoutChanged), the row that was first shown stays
// first, wherever its number moved. Cells are painted
// by the item delegates with grid lines between them. Nothing the view does
// by itself reads rows it does not show.
class RowView : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit RowView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void setRootIndex(const QModelIndex &index) override;

    // The column header, owned by the view.
    QHeaderView *horizontalHeader() const { return m_header; }

    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);

    bool isColumnHidden(int column) const;
    void setColumnHidden(int column, bool hide);
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);

    bool showGrid() const { return m_showGrid; }
    void setShowGrid(bool show);

    // The row and column at a viewport position, -1 where there is none.
    int rowAt(int y) const;
    int columnAt(int x) const;

    // The first row shown at the top of the viewport.
    int firstVisibleRow() const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    // Typed text searches nothing: Qt's search asks the model for every row
    // until one matches, which on a list of a million sales reads them all.
    // The windows have search boxes of their own.
    void keyboardSearch(const QString &search) override;
    void doItemsLayout() override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    int rowCount() const;
    // Rows that fit the viewport whole (at least one).
    int fullRowsShown() const;
    // The row at a position counted from the top of the first row, clamped
    // to the rows there are.
    int rowAtContentY(int y) const;
    // The visual column at a viewport x, clamped to the columns there are.
    int visualColumnAtX(int x) const;
    void paintGrid(QPainter &painter, int rowsPainted, int firstVisual, int lastVisual) const;

    QHeaderView *m_header;
    int m_rowHeight = 17;
    bool m_showGrid = true;
    bool m_inGeometryUpdate = false;
    QPersistentModelIndex m_firstShown; // during a change of the model's layout
};

} // namespace kasolka::widgets
