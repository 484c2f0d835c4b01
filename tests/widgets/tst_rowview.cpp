/*
 * Tests RowView with models of up to a million rows. The view shows rows of a fixed 17-pixel
 * height, scrolls by whole rows, and maps between positions and indexes. Keys and clicks move the
 * current row and select ranges, also past hidden and moved columns. It must read only the rows it
 * shows and keep its place when a model changes its layout. CountingModel records which rows
 * data() is asked for, and RenumberingModel shifts its numbering within a layout change. Fixture
 * sets up a view over CountingModel and sizes its viewport to twelve and a bit rows.
 */
#include "widgets/rowview.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QSet>
#include <QTest>

using namespace kasolka;

namespace {

// Rows "r:c" of any number, noting which rows were read.
class CountingModel : public QAbstractTableModel
{
public:
    explicit CountingModel(int rows)
        : m_rows(rows)
    {
    }

    // The model is flat: rows only at the top level, with four columns each.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        // Only display requests count as reading a row.
        rowsRead.insert(index.row());
        return QStringLiteral("%1:%2").arg(index.row()).arg(index.column());
    }

    // It is mutable because data() is const; tests clear it before an action and inspect it
    // afterwards.
    mutable QSet<int> rowsRead;

private:
    int m_rows;
};

// Rows named by a key, numbered from an offset that can move: the way a
// list numbered by estimated places moves its numbering, or starts anew.
class RenumberingModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 100000; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The shown value is the row minus the offset. After a renumber by 37, row 5037 shows what
        // row 5000 showed before.
        return role == Qt::DisplayRole ? QVariant(index.row() - m_offset) : QVariant();
    }

    // Every row's number moves by `by`; persistent indexes move along, or
    // are cleared when `anew`.
    void renumber(int by, bool anew)
    {
        // Persistent indexes are changed between layoutAboutToBeChanged and layoutChanged, as Qt's
        // layout change protocol requires.
        emit layoutAboutToBeChanged();
        m_offset += by;
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        for (const QModelIndex &i : from)
            to << (anew ? QModelIndex() : index(i.row() + by, i.column()));
        changePersistentIndexList(from, to);
        emit layoutChanged();
    }

private:
    int m_offset = 0;
};

struct Fixture
{
    explicit Fixture(int rows = 1000000)
        : model(rows)
    {
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Every row is 17 pixels high, and each of the four columns is 80 pixels wide.
        view.setRowHeight(17);
        for (int c = 0; c < 4; ++c)
            view.setColumnWidth(c, 80);
        view.resize(300, 300);
        view.show();
    }

    // Shown with a viewport of twelve whole rows and part of a thirteenth.
    bool shown()
    {
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        // The view grows by the difference between the wanted and the actual viewport height,
        // because the frame and header take the rest. 12 * 17 + 8 = 212 pixels: 204 for twelve
        // whole rows plus 8 pixels of a thirteenth.
        view.resize(view.width(), view.height() + 12 * 17 + 8 - view.viewport()->height());
        // Returns false if the window system did not give the requested size.
        return view.viewport()->height() == 12 * 17 + 8;
    }
    QModelIndex at(int row, int column = 0) const { return model.index(row, column); }

    CountingModel model;
    widgets::RowView view;
};

} // namespace

class TstRowView : public QObject
{
    Q_OBJECT

private slots:
    void showsTheLastRowReadingOnlyTheRowsShown();
    void scrollsAndMapsPositions_data();
    void scrollsAndMapsPositions();
    void keysMoveTheCurrentRow_data();
    void keysMoveTheCurrentRow();
    void shiftClickSelectsRowsOffTheScreen();
    void hiddenAndMovedColumns();
    void typingReadsNoRows();
    void aNewNumberingKeepsTheRowsShown_data();
    void aNewNumberingKeepsTheRowsShown();
};

void TstRowView::showsTheLastRowReadingOnlyTheRowsShown()
{
    Fixture f;
    QVERIFY(f.shown());
    f.view.setCurrentIndex(f.at(999999));
    f.model.rowsRead.clear();
    f.view.grab();

    const QRect viewport = f.view.viewport()->rect();
    QVERIFY(viewport.contains(f.view.visualRect(f.at(999999))));
    QVERIFY(!f.model.rowsRead.isEmpty());
    // Every row read must lie within a viewport's height of the last row: 999999 - 212 / 17 - 1 =
    // 999986 is the lowest row allowed.
    for (int row : std::as_const(f.model.rowsRead))
        QVERIFY2(row >= 999999 - viewport.height() / 17 - 1, qPrintable(QString::number(row)));
    // The scroll bar counts in rows, so at the end its maximum equals the first shown row, 999988.
    QCOMPARE(f.view.verticalScrollBar()->maximum(), f.view.firstVisibleRow());
}

void TstRowView::scrollsAndMapsPositions_data()
{
    QTest::addColumn<int>("from");  // first row shown before
    QTest::addColumn<int>("row");   // row scrolled to
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("first"); // first row shown after; the view shows 12 whole rows

    QTest::newRow("shown already") << 100 << 105 << int(QAbstractItemView::EnsureVisible) << 100;
    QTest::newRow("above: to the top") << 100 << 40 << int(QAbstractItemView::EnsureVisible) << 40;
    // Scrolling to the bottom puts row 500 last among the twelve whole rows, so the first shown
    // row is 500 - 11 = 489.
    QTest::newRow("below: to the bottom") << 100 << 500 << int(QAbstractItemView::EnsureVisible) << 489;
    QTest::newRow("at the top") << 0 << 500000 << int(QAbstractItemView::PositionAtTop) << 500000;
    // For the centre, the first shown row is 500000 - 6 = 499994.
    QTest::newRow("at the centre") << 0 << 500000 << int(QAbstractItemView::PositionAtCenter) << 499994;
    QTest::newRow("at the bottom") << 0 << 500000 << int(QAbstractItemView::PositionAtBottom) << 499989;
    // The last row cannot be placed at the top, so the view stops at the last scroll position,
    // 1000000 - 12.
    QTest::newRow("the last row at the top") << 0 << 999999 << int(QAbstractItemView::PositionAtTop) << 999988;
    // Placing the first row at the bottom clamps the view to row 0.
    QTest::newRow("the first row at the bottom") << 50 << 0 << int(QAbstractItemView::PositionAtBottom) << 0;
}

void TstRowView::scrollsAndMapsPositions()
{
    QFETCH(int, from);
    QFETCH(int, row);
    QFETCH(int, hint);
    QFETCH(int, first);
    Fixture f;
    QVERIFY(f.shown());
    f.view.verticalScrollBar()->setValue(from);

    f.view.scrollTo(f.at(row, 2), QAbstractItemView::ScrollHint(hint));
    QCOMPARE(f.view.firstVisibleRow(), first);
    const QRect cell = f.view.visualRect(f.at(row, 2));
    // The cell's top is 17 pixels per row below the first shown row.
    QCOMPARE(cell.top(), (row - first) * 17);
    QCOMPARE(f.view.indexAt(cell.center()), f.at(row, 2));
    QCOMPARE(f.view.indexAt(cell.topLeft()), f.at(row, 2));
    // Two pixels below a cell's bottom lies the next row; below the last row there is no index at
    // all.
    QCOMPARE(f.view.indexAt(cell.bottomRight() + QPoint(0, 2)), row < 999999 ? f.at(row + 1, 2) : QModelIndex());
}

void TstRowView::keysMoveTheCurrentRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("current");

    QTest::newRow("Down") << 1000 << int(Qt::Key_Down) << 0 << 11;
    QTest::newRow("Up") << 1000 << int(Qt::Key_Up) << 0 << 9;
    // Page Down from row 10 moves by the twelve whole rows shown, to row 22.
    QTest::newRow("Page Down: twelve rows on") << 1000 << int(Qt::Key_PageDown) << 0 << 22;
    QTest::newRow("Page Up: not before the first") << 1000 << int(Qt::Key_PageUp) << 0 << 0;
    QTest::newRow("Home: the first row") << 1000 << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("End: the last row") << 1000000 << int(Qt::Key_End) << 0 << 999999;
    QTest::newRow("Ctrl+End: the last row") << 1000 << int(Qt::Key_End) << int(Qt::ControlModifier) << 999;
    // With 15 rows, Page Down from row 10 would go to 22, so it clamps to the last row, 14.
    QTest::newRow("Page Down at the end: the last row") << 15 << int(Qt::Key_PageDown) << 0 << 14;
}

void TstRowView::keysMoveTheCurrentRow()
{
    QFETCH(int, rows);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, current);
    Fixture f(rows);
    QVERIFY(f.shown());
    f.view.setCurrentIndex(f.at(10, 1));

    QTest::keyClick(&f.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.view.currentIndex(), f.at(current, 1));
    // With Ctrl the current row moves without the selection.
    if (modifiers == 0)
        QCOMPARE(f.view.selectionModel()->selectedRows(), QModelIndexList{f.at(current)});
    // The current row must end up scrolled into view.
    QVERIFY(f.view.viewport()->rect().contains(f.view.visualRect(f.at(current, 1))));
}

void TstRowView::shiftClickSelectsRowsOffTheScreen()
{
    Fixture f;
    QVERIFY(f.shown());
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.view.visualRect(f.at(5, 1)).center());
    // Row 5 goes off screen before the Shift click on row 5003.
    f.view.scrollTo(f.at(5000), QAbstractItemView::PositionAtTop);
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ShiftModifier, f.view.visualRect(f.at(5003, 1)).center());

    const QItemSelection selection = f.view.selectionModel()->selection();
    // One range covering rows 5 to 5003 and all four columns.
    QCOMPARE(selection.size(), 1);
    QCOMPARE(selection.first().top(), 5);
    QCOMPARE(selection.first().bottom(), 5003);
    QCOMPARE(selection.first().left(), 0);
    QCOMPARE(selection.first().right(), 3);

    // Ctrl+A: every row in one range, nothing read beyond the rows shown.
    f.model.rowsRead.clear();
    QTest::keyClick(&f.view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.view.selectionModel()->selection().size(), 1);
    QCOMPARE(f.view.selectionModel()->selection().first().bottom(), 999999);
    f.view.grab();
    // At most thirteen rows may be read: twelve whole rows and part of a thirteenth.
    QVERIFY(f.model.rowsRead.size() <= 13);
}

void TstRowView::hiddenAndMovedColumns()
{
    Fixture f(100);
    QVERIFY(f.shown());
    f.view.setColumnHidden(1, true);
    f.view.horizontalHeader()->moveSection(3, 0); // shown order: 3, 0, 2

    QVERIFY(f.view.visualRect(f.at(2, 1)).isNull());
    // The x-axis splits into three 80-pixel columns: column 3 from 0, column 0 from 80 and column
    // 2 from 160; hidden column 1 takes no width.
    QCOMPARE(f.view.visualRect(f.at(2, 3)).left(), 0);
    QCOMPARE(f.view.visualRect(f.at(2, 0)).left(), 80);
    // x = 100 lands in the second shown column, which is column 0, and x = 170 lands in the third,
    // which is column 2.
    QCOMPARE(f.view.indexAt(QPoint(100, 2 * 17 + 5)), f.at(2, 0));
    QCOMPARE(f.view.indexAt(QPoint(170, 2 * 17 + 5)), f.at(2, 2));

    // Left and Right go through the columns shown, in their order.
    f.view.setSelectionBehavior(QAbstractItemView::SelectItems);
    f.view.setCurrentIndex(f.at(2, 0));
    QTest::keyClick(&f.view, Qt::Key_Right);
    QCOMPARE(f.view.currentIndex(), f.at(2, 2));
    QTest::keyClick(&f.view, Qt::Key_Left);
    QTest::keyClick(&f.view, Qt::Key_Left);
    // Left twice from column 2 goes to column 0 and then to column 3.
    QCOMPARE(f.view.currentIndex(), f.at(2, 3));
    QTest::keyClick(&f.view, Qt::Key_End);
    // End goes to the last shown column, which is column 2.
    QCOMPARE(f.view.currentIndex(), f.at(2, 2));
}

// Typed letters search nothing: a search through the model's rows would
// read every one of them.
void TstRowView::typingReadsNoRows()
{
    Fixture f;
    QVERIFY(f.shown());
    f.view.setCurrentIndex(f.at(10));
    f.view.grab();
    f.model.rowsRead.clear();
    QTest::keyClicks(&f.view, QStringLiteral("x9"));
    QCOMPARE(f.model.rowsRead.size(), 0);
    QCOMPARE(f.view.currentIndex(), f.at(10));
}

void TstRowView::aNewNumberingKeepsTheRowsShown_data()
{
    QTest::addColumn<int>("by");
    QTest::addColumn<bool>("anew");
    QTest::newRow("moved up") << 37 << false;
    QTest::newRow("moved down") << -1200 << false;
    QTest::newRow("numbered anew") << 500 << true;
}

void TstRowView::aNewNumberingKeepsTheRowsShown()
{
    QFETCH(int, by);
    QFETCH(bool, anew);
    RenumberingModel model;
    widgets::RowView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.resize(300, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Row 5000 is placed at the top and row 5003 is made current.
    view.scrollTo(model.index(5000, 0), QAbstractItemView::PositionAtTop);
    view.setCurrentIndex(model.index(5003, 0));
    // The value of the top row is recorded before renumbering.
    const QVariant top = model.index(view.firstVisibleRow(), 0).data();

    model.renumber(by, anew);
    if (anew) {
        // The numbers name other rows now: nothing is kept but the place.
        QCOMPARE(view.firstVisibleRow(), 5000);
        QVERIFY(!view.currentIndex().isValid());
    } else {
        // The same rows are shown, and the current one is still current.
        QCOMPARE(view.firstVisibleRow(), 5000 + by);
        QCOMPARE(model.index(view.firstVisibleRow(), 0).data(), top);
        QCOMPARE(view.currentIndex().row(), 5003 + by);
        // The scroll bar value, counted in rows, follows the first shown row.
        QCOMPARE(view.verticalScrollBar()->value(), 5000 + by);
    }
}

QTEST_MAIN(TstRowView)
#include "tst_rowview.moc"
