/*
 * Data-driven tests of ItemPrice, the unit price times a quantity rounded to Money ticks of a
 * ten-thousandth. price checks ordinary products, refunds, zero, huge and tiny quantities, and
 * ties, which go to the even tick. outOfRange expects core::Error for a product too large and for
 * quantities that are not finite. The included toString lets QTEST print both amounts in full on
 * failure.
 */
#include "core/error.h"
#include "moneystring.h"
#include "sale/itemprice.h"

#include <QTest>

#include <limits>

using namespace kasolka;
using core::Money;
using sale::ItemPrice;

class TstItemPrice : public QObject
{
    Q_OBJECT

private slots:
    void price_data();
    void price();
    void outOfRange_data();
    void outOfRange();
};

void TstItemPrice::price_data()
{
    QTest::addColumn<Money>("unitPrice");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<Money>("price");

    // 12.50 is 125000 ticks, and three of them make 37.50, or 375000.
    QTest::newRow("threeAt12.50") << Money::fromTicks(125000) << 3.0 << Money::fromTicks(375000);
    // 10 × 0.333 = 3.33, which is 33300 ticks.
    QTest::newRow("0.333At10") << Money::fromUnits(10) << 0.333 << Money::fromTicks(33300);
    QTest::newRow("1.1At1.1") << Money::fromTicks(11000) << 1.1 << Money::fromTicks(12100);
    QTest::newRow("refundQuantity") << Money::fromTicks(125000) << -2.0 << Money::fromUnits(-25);
    QTest::newRow("zeroQuantity") << Money::fromUnits(10) << 0.0 << Money();
    QTest::newRow("bigQuantity") << Money::fromTicks(15) << 1e6 << Money::fromUnits(1500);
    // Ties go to the even ten-thousandth, judged on the quantity as written:
    // 0.00005 as a double lies a little above a half tick.
    QTest::newRow("tieToEvenDown") << Money::fromUnits(1) << 0.00005 << Money();
    // One unit is 10000 ticks, and 0.00015 of it is 1.5 ticks, a tie rounded to the even 2.
    QTest::newRow("tieToEvenUp") << Money::fromUnits(1) << 0.00015 << Money::fromTicks(2);
    // 5 ticks × 0.5 = 2.5, rounded to the even 2; in the next row 7 × 0.5 = 3.5 gives 4.
    QTest::newRow("tieOfHalfQuantityDown") << Money::fromTicks(5) << 0.5 << Money::fromTicks(2);
    QTest::newRow("tieOfHalfQuantityUp") << Money::fromTicks(7) << 0.5 << Money::fromTicks(4);
    QTest::newRow("negativeTieToEven") << Money::fromTicks(-7) << 0.5 << Money::fromTicks(-4);
    QTest::newRow("aboveTieRoundsUp") << Money::fromUnits(1) << 0.000051 << Money::fromTicks(1);
    // A product far below half a tick rounds to zero rather than failing.
    QTest::newRow("tinyQuantity") << Money::fromUnits(1000) << 1e-40 << Money();
}

void TstItemPrice::price()
{
    QFETCH(Money, unitPrice);
    QFETCH(double, quantity);
    QTEST(ItemPrice(unitPrice, quantity), "price");
}

void TstItemPrice::outOfRange_data()
{
    QTest::addColumn<Money>("unitPrice");
    QTest::addColumn<double>("quantity");

    // 10^11 units × 10^9 is 10^20 units, or 10^24 ticks, beyond any 64-bit count.
    QTest::newRow("productTooBig") << Money::fromUnits(100000000000) << 1e9;
    QTest::newRow("infiniteQuantity") << Money::fromUnits(1) << std::numeric_limits<double>::infinity();
    QTest::newRow("notANumber") << Money::fromUnits(1) << std::numeric_limits<double>::quiet_NaN();
}

void TstItemPrice::outOfRange()
{
    QFETCH(Money, unitPrice);
    QFETCH(double, quantity);
    QVERIFY_THROWS_EXCEPTION(core::Error, ItemPrice(unitPrice, quantity));
}

QTEST_GUILESS_MAIN(TstItemPrice)
#include "tst_itemprice.moc"
