/*
 * Checks the VAT arithmetic of sale/vat.h. It covers RoundDecimal with its digits, direction and
 * half-rule arguments, RoundDPH with its numbered rounding modes, and ComputeDPH, which takes the
 * tax out of a gross amount by rate, date and mode. Each test slot reads its rows from the
 * matching _data slot through QFETCH. Most results are compared as Money, so doubles differing
 * below the ten-thousandth count as equal. A mode the code does not know must throw
 * kasolka::core::Error, both from RoundDPH and through ComputeDPH.
 */
#include "core/error.h"
#include "moneystring.h"
#include "sale/vat.h"

#include <QTest>

using kasolka::core::Money;
using namespace kasolka::sale;

namespace {

// Rounded amounts are compared as the money the sale columns hold: exactly,
// to the ten-thousandth.
Money money(double value)
{
    return Money::fromDouble(value);
}

} // namespace

class TstVat : public QObject
{
    Q_OBJECT

private slots:
    void roundDecimal_data();
    void roundDecimal();
    void tinyValuePassesUnchanged_data();
    void tinyValuePassesUnchanged();
    void roundDPH_data();
    void roundDPH();
    void unknownModeThrows_data();
    void unknownModeThrows();
    void computeDPH_data();
    void computeDPH();
    void computeDPHOnMoney();
};

// The rows show how the arguments work. For half, 1 rounds a tie away from zero, -1 rounds it
// towards zero and 0 rounds it to the even neighbour. For direction, 1 or -1 moves any remainder
// away from or towards zero, and then half plays no part, as the last row shows. Negative digits
// round left of the point, so -2 rounds to hundreds.
void TstVat::roundDecimal_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("half");
    QTest::addColumn<double>("expected");

    QTest::newRow("halfAwayUp") << 2.345 << 2 << 0 << 1 << 2.35;
    QTest::newRow("halfAwayNegative") << -2.345 << 2 << 0 << 1 << -2.35;
    QTest::newRow("halfAwayBelowHalf") << 2.3449 << 2 << 0 << 1 << 2.34;
    QTest::newRow("halfAwayWholeUnits") << 2.5 << 0 << 0 << 1 << 3.0;
    QTest::newRow("halfAwayHundreds") << 1250.0 << -2 << 0 << 1 << 1300.0;
    QTest::newRow("halfAwayHundredsBelow") << 1249.0 << -2 << 0 << 1 << 1200.0;
    // Beyond the table of exact powers of ten.
    QTest::newRow("halfAwayMillions") << 2500000.0 << -6 << 0 << 1 << 3000000.0;
    QTest::newRow("halfAwayMillionsBelow") << 2490000.0 << -6 << 0 << 1 << 2000000.0;
    QTest::newRow("halfTowardsZero") << 0.125 << 2 << 0 << -1 << 0.12;
    QTest::newRow("halfTowardsZeroNegative") << -0.125 << 2 << 0 << -1 << -0.12;
    QTest::newRow("halfTowardsZeroAboveHalf") << 0.12502 << 2 << 0 << -1 << 0.13;
    QTest::newRow("tieToEvenDown") << 2.5 << 0 << 0 << 0 << 2.0;
    QTest::newRow("tieToEvenUp") << 3.5 << 0 << 0 << 0 << 4.0;
    QTest::newRow("tieToEvenNegative") << -2.5 << 0 << 0 << 0 << -2.0;
    QTest::newRow("tieToEvenHundreds") << 1250.0 << -2 << 0 << 0 << 1200.0;
    // 0.21 / 1.21 is 0.173553…, so four places give 0.1736, the coefficient behind ComputeDPH's
    // results for 31 March 2019 below.
    QTest::newRow("nearestCoefficient") << 0.21 / 1.21 << 4 << 0 << 0 << 0.1736;
    // The product 12345678901234.5 would be a tie; the stored value lies
    // above it, which only the separate fraction still sees.
    QTest::newRow("largeAmountKeepsFraction") << 123456789012.345 << 2 << 0 << 0 << 123456789012.35;
    QTest::newRow("awayFromZero") << 12.31 << 1 << 1 << 0 << 12.4;
    QTest::newRow("awayFromZeroNegative") << -12.31 << 1 << 1 << 0 << -12.4;
    QTest::newRow("awayFromZeroExact") << 12.3 << 1 << 1 << 0 << 12.3;
    // 12.3000005 exceeds 12.3 by only 5e-7, which RoundDecimal does not count as a remainder, so
    // rounding away from zero keeps 12.3 instead of giving 12.4.
    QTest::newRow("awayFromZeroWithinSlack") << 12.3000005 << 1 << 1 << 0 << 12.3;
    QTest::newRow("awayFromZeroWholeUnits") << 2.1 << 0 << 1 << 0 << 3.0;
    // -1201 rounded to tens away from zero gives -1210: the sign stays and the magnitude rises.
    QTest::newRow("awayFromZeroTens") << -1201.0 << -1 << 1 << 0 << -1210.0;
    QTest::newRow("towardsZero") << 12.39 << 1 << -1 << 0 << 12.3;
    QTest::newRow("towardsZeroNegative") << -12.39 << 1 << -1 << 0 << -12.3;
    QTest::newRow("towardsZeroWholeUnits") << 2.9 << 0 << -1 << 0 << 2.0;
    QTest::newRow("towardsZeroHalfIgnored") << 2.9 << 0 << -1 << 1 << 2.0;
}

void TstVat::roundDecimal()
{
    QFETCH(double, x);
    QFETCH(int, digits);
    QFETCH(int, direction);
    QFETCH(int, half);
    QFETCH(double, expected);

    // Both sides pass through Money, so the rounded result and the literal compare equal even when
    // their doubles differ in the last bits.
    QCOMPARE(money(RoundDecimal(x, digits, direction, half)), money(expected));
}

void TstVat::tinyValuePassesUnchanged_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("half");

    // Values of 5e-7 and 9e-7 come back as they went in, under the half rules and under rounding
    // away from zero alike. The check compares raw doubles, not Money.
    QTest::newRow("halfAway") << 9e-7 << 0 << 1;
    QTest::newRow("awayFromZero") << 9e-7 << 1 << 0;
    QTest::newRow("awayFromZeroNegative") << -9e-7 << 1 << 0;
    QTest::newRow("nearest") << -5e-7 << 0 << 0;
}

void TstVat::tinyValuePassesUnchanged()
{
    QFETCH(double, x);
    QFETCH(int, direction);
    QFETCH(int, half);

    // Rounded to whole units each of them would become 0 or ±1.
    QCOMPARE(RoundDecimal(x, 0, direction, half), x);
}

// The modes, as the rows show them: 0 rounds to tenths with halves up, 1 to cents with halves away
// from zero, 2 to halves of a unit with a quarter going up, 3 to tenths away from zero, and 4 to
// whole units with halves away from zero. Only the bits below 128 choose the mode: 129 acts as 1
// and 128 as 0.
void TstVat::roundDPH_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");

    QTest::newRow("tenthsHalfUp") << 0 << 17.35 << 17.4;
    QTest::newRow("tenthsBelowHalf") << 0 << 17.34 << 17.3;
    QTest::newRow("centsHalf") << 1 << 0.125 << 0.13;
    QTest::newRow("centsHalfNegative") << 1 << -0.125 << -0.13;
    // 2.3449999 lies 1e-7 below the half and still rounds up, while 2.34499 lies 1e-5 below and
    // rounds down. RoundDPH's slack for representation error covers the first case but not the
    // second.
    QTest::newRow("centsHalfLessRepresentationError") << 1 << 2.3449999 << 2.35;
    QTest::newRow("centsBelowSlack") << 1 << 2.34499 << 2.34;
    QTest::newRow("halvesDown") << 2 << 1.24 << 1.0;
    QTest::newRow("halvesQuarterUp") << 2 << 1.25 << 1.5;
    QTest::newRow("halvesThreeQuartersUp") << 2 << 1.75 << 2.0;
    QTest::newRow("halvesNegative") << 2 << -1.25 << -1.5;
    QTest::newRow("tenthsAway") << 3 << 12.31 << 12.4;
    QTest::newRow("tenthsAwayNegative") << 3 << -12.31 << -12.4;
    QTest::newRow("tenthsAwayExact") << 3 << 12.3 << 12.3;
    QTest::newRow("unitsHalf") << 4 << 2.5 << 3.0;
    QTest::newRow("unitsHalfNegative") << 4 << -2.5 << -3.0;
    QTest::newRow("unitsBelowHalf") << 4 << 2.49 << 2.0;
    QTest::newRow("highBitIgnored") << 129 << 0.125 << 0.13;
    QTest::newRow("highBitOverMode0") << 128 << 0.125 << 0.1;
}

void TstVat::roundDPH()
{
    QFETCH(int, mode);
    QFETCH(double, x);
    QFETCH(double, expected);

    QCOMPARE(money(RoundDPH(mode, x)), money(expected));
}

void TstVat::unknownModeThrows_data()
{
    QTest::addColumn<int>("mode");

    // 133 is 128 plus the unknown 5, so dropping the high bit still leaves no mode. 127 and -1
    // fall outside the known modes too.
    QTest::newRow("5") << 5;
    QTest::newRow("127") << 127;
    QTest::newRow("133") << 133;
    QTest::newRow("negative") << -1;
}

void TstVat::unknownModeThrows()
{
    QFETCH(int, mode);

    // message stays empty if nothing throws, so the comparison also fails when RoundDPH returns
    // normally.
    QString message;
    try {
        RoundDPH(mode, 1.0);
    } catch (const kasolka::core::Error &e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("unknown DPH rounding"));
}

void TstVat::computeDPH_data()
{
    QTest::addColumn<double>("gross");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("expected");

    // From 1 April 2019 the tax is gross × rate / (1 + rate), rounded by mode: 1000 × 0.21 / 1.21
    // = 173.553… gives 173.55 in cents. On 31 March 2019 the coefficient is first rounded to four
    // places: 1000 × 0.1736 = 173.6. A null date follows today's rules.
    const QDate april2019(2019, 4, 1);
    const QDate march2019(2019, 3, 31);

    QTest::newRow("100At21") << 100.0 << 0.21 << april2019 << 1 << 17.36;
    QTest::newRow("100At15") << 100.0 << 0.15 << april2019 << 1 << 13.04;
    QTest::newRow("100At10") << 100.0 << 0.10 << april2019 << 1 << 9.09;
    QTest::newRow("121At21") << 121.0 << 0.21 << april2019 << 1 << 21.0;
    // A refund keeps its sign: -121 at 21 % gives -21.
    QTest::newRow("refund") << -121.0 << 0.21 << april2019 << 1 << -21.0;
    QTest::newRow("1000At21From1April2019") << 1000.0 << 0.21 << april2019 << 1 << 173.55;
    QTest::newRow("1000At21On31March2019") << 1000.0 << 0.21 << march2019 << 1 << 173.6;
    QTest::newRow("1000At15On31March2019") << 1000.0 << 0.15 << march2019 << 1 << 130.4;
    QTest::newRow("1000At10On31March2019") << 1000.0 << 0.10 << march2019 << 1 << 90.9;
    QTest::newRow("noDateIsToday") << 1000.0 << 0.21 << QDate() << 1 << 173.55;
    QTest::newRow("roundedToTenths") << 1000.0 << 0.21 << april2019 << 0 << 173.6;
    // Mode 4 rounds 173.553… up to 174.
    QTest::newRow("roundedToUnits") << 1000.0 << 0.21 << april2019 << 4 << 174.0;
}

void TstVat::computeDPH()
{
    QFETCH(double, gross);
    QFETCH(double, rate);
    QFETCH(QDate, date);
    QFETCH(int, mode);
    QFETCH(double, expected);

    QCOMPARE(money(ComputeDPH(gross, rate, date, mode)), money(expected));
}

void TstVat::computeDPHOnMoney()
{
    // This is the Money overload. 1736000 ticks are 173.6 at ten thousand ticks to the unit, the
    // same result as the double version for 31 March 2019. An unknown mode throws here as well.
    QCOMPARE(ComputeDPH(Money::fromUnits(1000), 0.21, QDate(2019, 3, 31), 1), Money::fromTicks(1736000));
    QVERIFY_THROWS_EXCEPTION(kasolka::core::Error, ComputeDPH(Money::fromUnits(1000), 0.21, QDate(), 5));
}

QTEST_GUILESS_MAIN(TstVat)
#include "tst_vat.moc"
