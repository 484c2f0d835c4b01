/*
 * Checks how the sale's item grid shows quantities. Each data row posts a sale and one item with
 * the given quantity, builds an ItemsGrid on the items table, and compares the display text of the
 * quantity cell with the expected Czech format. It then checks that every column is at least as
 * wide as its header's size hint.
 */
#include "../salecompany.h"
#include "sale/ui/itemsgrid.h"

#include <QHeaderView>
#include <QTest>

using namespace kasolka;

class TstItemsGrid : public QObject
{
    Q_OBJECT

private slots:
    void quantitiesAsTheListsShowThem_data();
    void quantitiesAsTheListsShowThem();
};

void TstItemsGrid::quantitiesAsTheListsShowThem_data()
{
    QTest::addColumn<double>("mnozstvi");
    QTest::addColumn<QString>("shown");

    QTest::newRow("whole pieces") << 2.0 << "2,00";
    QTest::newRow("half a kilo") << 1.5 << "1,50";
    // The thousands are grouped with a no-break space (U+00A0), not an ordinary space, so the
    // expected string has to use that character.
    QTest::newRow("thousands grouped") << 1234.5 << "1\u00A0234,50";
    // 0.125 is exact in binary, so "0,13" shows that a half is rounded up here rather than to
    // even.
    QTest::newRow("third decimal rounded") << 0.125 << "0,13";
    QTest::newRow("returned") << -3.0 << "-3,00";
}

// Quantities show in the sale's items as in every list and printout,
// "###,##0.00"; every title of the list reads whole.
void TstItemsGrid::quantitiesAsTheListsShowThem()
{
    QFETCH(double, mnozstvi);
    testing::SaleCompany company;
    data::TDataEET &dm = *company.dm;
    // A sale row is posted before the item row is appended to the items table.
    dm.TableEET->append();
    dm.TableEET->post();
    data::Table &items = *dm.TablePolEET;
    items.append();
    items.setValue(QStringLiteral("Text"), QStringLiteral("Rohlík"));
    items.setValue(QStringLiteral("Mnozstvi"), mnozstvi);
    items.post();

    sale::ItemsGrid grid(&items);
    const data::TableModel *model = grid.itemsModel();
    QCOMPARE(model->rowCount(), 1);
    // The column is found by name in columnNames(), so a change in the order of the grid's columns
    // does not break the check.
    const int column = sale::ItemsGrid::columnNames().indexOf(QStringLiteral("Mnozstvi"));
    QTEST(model->index(0, column).data(Qt::DisplayRole).toString(), "shown");

    const QHeaderView *header = grid.horizontalHeader();
    for (int c = 0; c < model->columnCount(); ++c)
        QVERIFY2(grid.columnWidth(c) >= header->sectionSizeHint(c), qPrintable(sale::ItemsGrid::columnNames()[c]));
}

QTEST_MAIN(TstItemsGrid)
#include "tst_itemsgrid.moc"
