/*
 * Tests DataGrid on the fixture's price list table, whose rows init fills with Cislo 1 to 5 before
 * each test and whose pending edit cleanup cancels. The checks cover five behaviours. The grid's
 * selection follows the table's current row, and setting the grid's current index moves the table.
 * Return, Enter and a double click report a row through rowChosen without pressing a dialog's
 * default button. A press beside the rows keeps the row. A long list whose middle is numbered by
 * estimated places still shows the table's row as current.
 */
#include "../data/companyfixture.h"
#include "data/connection.h"
#include "widgets/datagrid.h"

#include <QDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace kasolka;

namespace {

// A list of the price list's numbers and texts that notes the rows chosen.
class NotingGrid : public widgets::DataGrid
{
public:
    // The grid shows only the Cislo and Text columns of the table.
    explicit NotingGrid(data::Table *table, QWidget *parent = nullptr)
        : DataGrid(table, columnsNamed({QStringLiteral("Cislo"), QStringLiteral("Text")}), parent)
    {
    }

    // The default layout is replaced by restoring the column order alone.
    void applyDefaultLayout() override { restoreColumnOrder(); }

    // Every index passed to rowChosen, in call order; the tests expect it to stay empty whenever
    // no row should count as chosen.
    QList<QModelIndex> chosen;

protected:
    void rowChosen(const QModelIndex &index) override { chosen << index; }
};

} // namespace

class TstDataGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void followsTheTable_data();
    void followsTheTable();
    void choosingARowMovesTheTable_data();
    void choosingARowMovesTheTable();
    void enterAndDoubleClickChooseARow_data();
    void enterAndDoubleClickChooseARow();
    void pressBesideTheRowsKeepsTheRow();
    void aLongListNumberedByEstimateShowsTheTablesRow();

private:
    // Only valid between init and cleanup, while the fixture is open.
    data::Table *table() const { return m_company.data->TableCenikEET; }
    static QStringList selectedNumbers(const NotingGrid &grid);

    testing::CompanyFixture m_company;
};

void TstDataGrid::init()
{
    m_company.open();
    // Each row is posted, so tests can find rows by their Cislo of 1 to 5.
    for (int i = 1; i <= 5; ++i) {
        table()->append();
        table()->setValue(QStringLiteral("Cislo"), QString::number(i));
        table()->setValue(QStringLiteral("Text"), QStringLiteral("Zboží %1").arg(i));
        table()->post();
    }
}

void TstDataGrid::cleanup()
{
    // Cancels a row still being entered, as the "append" case leaves one, before the fixture
    // closes.
    table()->cancel();
    m_company.close();
}

// Maps each selected view row to a table row through the grid's table model and reads that row's
// Cislo.
QStringList TstDataGrid::selectedNumbers(const NotingGrid &grid)
{
    QStringList numbers;
    for (const QModelIndex &index : grid.selectionModel()->selectedRows())
        numbers << grid.tableModel()->rowAt(index.row())->asString(QStringLiteral("Cislo"));
    return numbers;
}

void TstDataGrid::followsTheTable_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("cislo");
    QTest::newRow("to the first row") << "first" << "1";
    QTest::newRow("to the last row") << "last" << "5";
    QTest::newRow("to a row found") << "locate" << "4";
    QTest::newRow("to a row posted") << "post" << "6";
    // An appended row that is not posted must not be shown; the list stays on row 3, where the
    // table was before.
    QTest::newRow("not to a row being entered") << "append" << "3";
    // After several moves, only the last position, 2, must be shown.
    QTest::newRow("several times, to the last row") << "several" << "2";
}

void TstDataGrid::followsTheTable()
{
    QFETCH(QString, move);
    QFETCH(QString, cislo);
    NotingGrid grid(table());
    // QTRY_COMPARE waits, because the grid follows the table only once events are handled.
    QVERIFY(table()->locate(QStringLiteral("Cislo"), QStringLiteral("3")));
    QTRY_COMPARE(selectedNumbers(grid), QStringList{QStringLiteral("3")});

    if (move == QLatin1String("first")) {
        table()->first();
    } else if (move == QLatin1String("last")) {
        table()->last();
    } else if (move == QLatin1String("locate")) {
        QVERIFY(table()->locate(QStringLiteral("Cislo"), QStringLiteral("4")));
    } else if (move == QLatin1String("post") || move == QLatin1String("append")) {
        table()->append();
        table()->setValue(QStringLiteral("Cislo"), QStringLiteral("6"));
        if (move == QLatin1String("post"))
            table()->post();
    } else {
        table()->first();
        table()->last();
        QVERIFY(table()->locate(QStringLiteral("Cislo"), QStringLiteral("2")));
    }
    // The list follows once the events of the change have been handled.
    QCoreApplication::processEvents();
    QCOMPARE(selectedNumbers(grid), QStringList{cislo});
    // The current index must sit on the selected row.
    QCOMPARE(grid.currentIndex().row(), grid.selectionModel()->selectedRows().value(0).row());
    // Following the table must not count as the user choosing a row.
    QVERIFY(grid.chosen.isEmpty());
}

void TstDataGrid::choosingARowMovesTheTable_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("cislo");
    QTest::newRow("the first") << 0 << "1";
    QTest::newRow("one in the middle") << 2 << "3";
    QTest::newRow("the last") << 4 << "5";
}

void TstDataGrid::choosingARowMovesTheTable()
{
    QFETCH(int, row);
    QFETCH(QString, cislo);
    NotingGrid grid(table());
    // The table starts on the last row, so choosing rows 0 and 2 is a real move away from it.
    table()->last();
    QCoreApplication::processEvents();
    grid.setCurrentIndex(grid.model()->index(row, 1));
    // This is checked before events are processed, so the table has to move as soon as the current
    // index changes.
    QCOMPARE(table()->asString(QStringLiteral("Cislo")), cislo);
    QCoreApplication::processEvents();
    QCOMPARE(grid.currentIndex(), grid.model()->index(row, 1));
    QCOMPARE(selectedNumbers(grid), QStringList{cislo});
}

void TstDataGrid::enterAndDoubleClickChooseARow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("chosenRow"); // -1: none
    QTest::newRow("Return") << "Return" << 1;
    QTest::newRow("Enter") << "Enter" << 1;
    QTest::newRow("Shift+Return") << "Shift+Return" << -1;
    QTest::newRow("Ctrl+Enter") << "Ctrl+Enter" << -1;
    // Cislo 2 is view row 1, which is why Return and Enter choose row 1; the double click goes to
    // row 3 instead.
    QTest::newRow("double click on another row") << "double click" << 3;
}

void TstDataGrid::enterAndDoubleClickChooseARow()
{
    QFETCH(QString, how);
    QFETCH(int, chosenRow);
    // In a dialog whose default button must not see the keys the list takes.
    QDialog dialog;
    auto *grid = new NotingGrid(table(), &dialog);
    auto *button = new QPushButton(QStringLiteral("OK"), &dialog);
    button->setDefault(true);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(grid);
    layout->addWidget(button);
    QSignalSpy pressed(button, &QPushButton::clicked);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(table()->locate(QStringLiteral("Cislo"), QStringLiteral("2")));
    // The grid is set to the table's row before the keys are sent.
    grid->followTable();
    grid->setFocus();

    if (how == QLatin1String("double click")) {
        // The target is the cell in column 0 of chosenRow.
        const QRect cell = grid->visualRect(grid->model()->index(chosenRow, 0));
        // A view takes a double click on the row its first click pressed.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
        // Qt::Key_Enter is the keypad key and Qt::Key_Return is the main one; the rows use each
        // name for its own key.
        const Qt::Key key = how.endsWith(QLatin1String("Enter")) ? Qt::Key_Enter : Qt::Key_Return;
        Qt::KeyboardModifiers modifiers;
        if (how.startsWith(QLatin1String("Shift")))
            modifiers = Qt::ShiftModifier;
        else if (how.startsWith(QLatin1String("Ctrl")))
            modifiers = Qt::ControlModifier;
        QTest::keyClick(grid, key, modifiers);
    }
    if (chosenRow < 0) {
        QVERIFY(grid->chosen.isEmpty());
    } else {
        QCOMPARE(grid->chosen.size(), 1);
        QCOMPARE(grid->chosen.first().row(), chosenRow);
    }
    // The default button must never fire and the dialog must stay open, even for the modified keys
    // that choose nothing.
    QCOMPARE(pressed.count(), 0);
    QVERIFY(dialog.isVisible());
}

void TstDataGrid::pressBesideTheRowsKeepsTheRow()
{
    NotingGrid grid(table());
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(table()->locate(QStringLiteral("Cislo"), QStringLiteral("2")));
    QTRY_COMPARE(selectedNumbers(grid), QStringList{QStringLiteral("2")});

    // Row 4 is the last of the five rows, and column 1 is the last shown column.
    const QRect last = grid.visualRect(grid.model()->index(4, 1));
    // The two presses land 20 pixels below the last row and 20 pixels right of the last column, so
    // neither hits a cell.
    for (const QPoint at : {QPoint(last.center().x(), last.bottom() + 20), QPoint(last.right() + 20, last.center().y())}) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(selectedNumbers(grid), QStringList{QStringLiteral("2")});
        QCOMPARE(table()->asString(QStringLiteral("Cislo")), QStringLiteral("2"));
    }
}

void TstDataGrid::aLongListNumberedByEstimateShowsTheTablesRow()
{
    // 1500 more rows whose texts sort in another order than they were
    // added; the list counts at most 128 rows, so the middle of the list
    // is numbered by estimated places.
    {
        // The rows are inserted with SQL in one transaction, bypassing the table object.
        data::Transaction transaction(m_company.data->ConnectionEET);
        // The text number is (i * 619) % 1500: i = 1 gives 619, i = 2 gives 1238, i = 3 gives 357.
        // 619 shares no factor with 1500, so each of 0 to 1499 occurs once, and the four-digit
        // padding makes text order equal numeric order.
        for (int i = 1; i <= 1500; ++i)
            m_company.data->ConnectionEET.exec(
                QStringLiteral("INSERT INTO \"CenikEET\" (\"Cislo\", \"Text\") VALUES (?, ?)"),
                {QString::number(100 + i), QStringLiteral("Položka %1").arg((i * 619) % 1500, 4, 10, QLatin1Char('0'))});
        transaction.commit();
    }
    // Ordering by Text makes the table's order differ from insertion order.
    table()->setIndexName(QStringLiteral("Text"));
    QVariantList expected;
    // expected[n] holds the key of the n-th row in Text order.
    for (table()->first(); !table()->eof(); table()->next())
        expected << table()->key();
    NotingGrid grid(table());
    // Row 800 lies far beyond the 128 counted rows.
    grid.tableModel()->setExactReach(128);
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Returns the key of the table row behind the grid's current view row, or a null QVariant when
    // there is none.
    auto shownRow = [&grid]() -> QVariant {
        const data::Row *row = grid.tableModel()->rowAt(grid.currentIndex().row());
        return row ? row->key() : QVariant();
    };

    // Found in the middle after a search: selected where it is read.
    const int place = 800;
    QVERIFY(table()->gotoKey(expected[place]));
    QTRY_COMPARE(shownRow(), table()->key());
    // This confirms that the estimated numbering path is really exercised.
    QVERIFY(!grid.tableModel()->numberedExactly());

    // The scroll bar dragged far away and back: whatever is shown as
    // current is the table's row.
    for (int at : {300, grid.currentIndex().row() - 5}) {
        grid.verticalScrollBar()->setValue(at);
        // grab() paints, so the rows of the new range are read.
        grid.grab();
        QCoreApplication::processEvents();
        // The current index can be invalid when its row is not numbered, so it is only compared
        // when it is valid.
        if (grid.currentIndex().isValid())
            QCOMPARE(shownRow(), table()->key());
    }
    // A key moves from the table's row, wherever the list was numbered.
    grid.setFocus();
    // Down must move the table from place 800 to the next row in Text order.
    QTest::keyClick(&grid, Qt::Key_Down);
    QCoreApplication::processEvents();
    QCOMPARE(table()->key(), expected[place + 1]);
    QCOMPARE(shownRow(), expected[place + 1]);
}

QTEST_MAIN(TstDataGrid)
#include "tst_datagrid.moc"
