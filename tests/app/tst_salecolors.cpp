/*
 * Checks how a sale's text colour is chosen from its BKP, FIK and DatumPrijeti values, and that
 * UnselectedColorDelegate lets the model's colour show only on cells that are not selected. The
 * first pair of tests builds a bare row on the pokladnaEET schema; the second drives the
 * delegate's initStyleOption on a one-cell model.
 */
#include "app/salecolors.h"
#include "app/unselectedcolordelegate.h"
#include "data/row.h"
#include "data/schema.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTest>

using namespace kasolka;
using app::SaleColors;

class TstSaleColors : public QObject
{
    Q_OBJECT

private slots:
    void saleColour_data();
    void saleColour();
    void onlyUnselectedCellsTakeIt_data();
    void onlyUnselectedCellsTakeIt();
};

void TstSaleColors::saleColour_data()
{
    QTest::addColumn<QString>("bkp");
    QTest::addColumn<QString>("fik");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QColor>("expected");

    // An invalid QColor stands for no colour of its own.
    const QColor none;
    const QColor green(0x00, 0x80, 0x00);
    const QColor red(0xFF, 0x00, 0x00);
    QTest::newRow("new sale") << "" << "" << false << none;
    QTest::newRow("accepted") << "BKP-1" << "FIK-1" << true << green;
    // Red whenever BKP is set and FIK is empty, even with an acceptance date; green needs the
    // acceptance date; a FIK alone gives no colour.
    QTest::newRow("printed while sending is suspended") << "-" << "" << false << red;
    QTest::newRow("sent, no FIK") << "BKP-1" << "" << false << red;
    QTest::newRow("red wins over green") << "BKP-1" << "" << true << red;
    QTest::newRow("FIK without acceptance date") << "BKP-1" << "FIK-1" << false << none;
    QTest::newRow("accepted, no BKP stored") << "" << "" << true << green;
}

void TstSaleColors::saleColour()
{
    QFETCH(QString, bkp);
    QFETCH(QString, fik);
    QFETCH(bool, accepted);
    QFETCH(QColor, expected);

    const data::TableDef &def = data::schema::pokladnaEET();
    const QList<data::ColumnDef> noCalculated;
    data::Row row(&def, &noCalculated);
    // An empty string in the data means the column is left unset, not set to "".
    if (!bkp.isEmpty())
        row.values[def.columnIndex(QStringLiteral("BKP"))] = bkp;
    if (!fik.isEmpty())
        row.values[def.columnIndex(QStringLiteral("FIK"))] = fik;
    if (accepted)
        row.values[def.columnIndex(QStringLiteral("DatumPrijeti"))] = QDateTime(QDate(2024, 3, 1), QTime(10, 0));

    QCOMPARE(SaleColors::foreground(row), expected);
}

void TstSaleColors::onlyUnselectedCellsTakeIt_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("ownColour");

    QTest::newRow("unselected") << false << true;
    QTest::newRow("selected") << true << false;
}

void TstSaleColors::onlyUnselectedCellsTakeIt()
{
    QFETCH(bool, selected);
    QFETCH(bool, ownColour);

    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("41"));
    // The cell carries kNoFik as its foreground.
    model.setData(model.index(0, 0), SaleColors::kNoFik, Qt::ForegroundRole);

    QPalette palette;
    // Black and white differ from kNoFik, so the compared colour tells which one the delegate put
    // into Text.
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    QStyleOptionViewItem option;
    option.palette = palette;
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);

    app::UnselectedColorDelegate delegate;
    delegate.initStyleOption(&option, model.index(0, 0));
    // Unselected, Text takes kNoFik; selected, Text holds the HighlightedText white, so the
    // selection stays readable.
    QCOMPARE(option.palette.color(QPalette::Text), ownColour ? SaleColors::kNoFik : QColor(Qt::white));
}

QTEST_MAIN(TstSaleColors)
#include "tst_salecolors.moc"
