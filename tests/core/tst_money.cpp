/*
 * Tests Money, a signed 64-bit count of ticks where one crown is 10000 ticks, so amounts carry
 * four decimals. The rows pin down how doubles become ticks: ties go to the even tick, decided by
 * the stored double, and amounts out of range are errors. They also cover how text parses, how
 * rounding behaves at the edges of the range, and how amounts are formatted per locale, with Czech
 * as the default. Several checks chain these conversions and expect exact agreement: double to
 * ticks to double, and ticks to text to ticks.
 */
#include "core/error.h"
#include "core/money.h"

#include <QtTest>

#include <cstdint>
#include <limits>

using kasolka::core::Money;

namespace {

// This locale is used by the format rows and the text round trip.
const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
// The tick extremes are plus 922 337 203 685 477,5807 and minus 922 337 203 685 477,5808 crowns.
constexpr qint64 largest = INT64_MAX;
constexpr qint64 smallest = INT64_MIN;

} // namespace

class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    void sumIsExact_data();
    void sumIsExact();
    void fromDouble_data();
    void fromDouble();
    void fromDoubleOutOfRange_data();
    void fromDoubleOutOfRange();
    void formatDouble_data();
    void formatDouble();
    void survivesDoubleColumn_data();
    void survivesDoubleColumn();
    void parse_data();
    void parse();
    void rounded_data();
    void rounded();
    void format_data();
    void format();
    void formatDefaultsToCzech();
    void formattedTextParsesBack_data();
    void formattedTextParsesBack();
};

// Amounts read from double columns and added many times must not drift the
// way a running double sum does (0.1 + 0.2 summed ten times is not 3.0).
void TestMoney::sumIsExact_data()
{
    QTest::addColumn<QList<double>>("addends");
    QTest::addColumn<int>("times");
    QTest::addColumn<qint64>("ticks");

    // Each round adds 1000 + 2000 ticks, and ten rounds give exactly 30000.
    QTest::newRow("tenthAndFifthTenTimes") << QList<double>{0.1, 0.2} << 10 << qint64(30000);
    QTest::newRow("centHundredThousandTimes") << QList<double>{0.01} << 100000 << qint64(10000000);
    // 19.99, -0.01 and 0.0001 give 199900 - 100 + 1 = 199801 ticks, and three rounds give 599403.
    QTest::newRow("mixedSigns") << QList<double>{19.99, -0.01, 0.0001} << 3 << qint64(599403);
    // Each round is 7000 - 1000 - 6000 = 0, and the test relies on a default Money starting at
    // zero.
    QTest::newRow("cancelsToZero") << QList<double>{0.7, -0.1, -0.6} << 1000 << qint64(0);
}

void TestMoney::sumIsExact()
{
    QFETCH(QList<double>, addends);
    QFETCH(int, times);
    QFETCH(qint64, ticks);

    Money sum;
    for (int i = 0; i < times; ++i) {
        for (double addend : addends)
            sum += Money::fromDouble(addend);
    }
    QCOMPARE(sum.ticks(), ticks);
}

void TestMoney::fromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("ticks");

    QTest::newRow("whole") << 12.0 << qint64(120000);
    QTest::newRow("fourDecimals") << 1234.5678 << qint64(12345678);
    QTest::newRow("smallestNegative") << -0.0001 << qint64(-1);
    QTest::newRow("negativeZero") << -0.0 << qint64(0);
    // 1/32 and 3/32 are exact in binary: true ties, which go to the even tick.
    QTest::newRow("tieToEvenBelow") << 0.03125 << qint64(312);
    QTest::newRow("tieToEvenAbove") << 0.09375 << qint64(938);
    QTest::newRow("negativeTieToEvenBelow") << -0.03125 << qint64(-312);
    QTest::newRow("negativeTieToEvenAbove") << -0.09375 << qint64(-938);
    // These doubles lie a little off the half although value * 10000
    // rounds to exactly x.5; the stored value decides, not the product.
    QTest::newRow("storedAboveHalf") << 0.00125 << qint64(13);
    QTest::newRow("storedBelowHalf") << 0.00035 << qint64(3);
    QTest::newRow("negativeStoredAboveHalf") << -0.12345 << qint64(-1235);
    QTest::newRow("negativeStoredBelowHalf") << -2.50005 << qint64(-25000);
    QTest::newRow("largeAmount") << 123456789012.3456 << qint64(1234567890123456);
    // 9e14 crowns is 9e18 ticks, just inside the limit of about 9.22e18.
    QTest::newRow("nearEndOfRange") << 9.0e14 << qint64(9000000000000000000);
    QTest::newRow("negativeNearEndOfRange") << -9.0e14 << qint64(-9000000000000000000);
}

void TestMoney::fromDouble()
{
    QFETCH(double, value);
    QFETCH(qint64, ticks);

    QCOMPARE(Money::fromDouble(value).ticks(), ticks);
    // The -42 sentinel would show up if the optional came back empty.
    QCOMPARE(Money::tryFromDouble(value).value_or(Money::fromTicks(-42)).ticks(), ticks);
}

// An amount the type cannot hold is an error, never zero: a price of 1e15
// must not be sold for 0,00.
void TestMoney::fromDoubleOutOfRange_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("message");

    // The number is shown in short exponent form, so 8590000000000001 appears as 8.59e+15.
    const QString beyond = QStringLiteral("Částka %1 je mimo rozsah, s nímž program počítá.");
    QTest::newRow("beyondRange") << 1.0e15 << beyond.arg(QStringLiteral("1e+15"));
    QTest::newRow("negativeBeyondRange") << -1.0e15 << beyond.arg(QStringLiteral("-1e+15"));
    // 9.3e14 crowns is just over the limit of about 9.22e14 crowns.
    QTest::newRow("justBeyondRange") << 9.3e14 << beyond.arg(QStringLiteral("9.3e+14"));
    QTest::newRow("barCodeAsCrowns") << 8590000000000001.0 << beyond.arg(QStringLiteral("8.59e+15"));
    QTest::newRow("largestDouble") << 1e308 << beyond.arg(QStringLiteral("1e+308"));
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << beyond.arg(QStringLiteral("inf"));
    QTest::newRow("minusInfinity") << -std::numeric_limits<double>::infinity() << beyond.arg(QStringLiteral("-inf"));
    // NaN has its own message with no number in it.
    QTest::newRow("notANumber") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("Částka není číslo.");
}

void TestMoney::fromDoubleOutOfRange()
{
    QFETCH(double, value);
    QFETCH(QString, message);

    // Both entry points must agree: the optional is empty and the throwing form raises
    // core::Error.
    QVERIFY(!Money::tryFromDouble(value).has_value());
    try {
        Money::fromDouble(value);
        QFAIL("no error");
    } catch (const kasolka::core::Error &e) {
        QCOMPARE(e.message(), message);
    }
}

// What a list shows of a stored amount: the amount, or the number itself
// when the type cannot hold it, without an error.
void TestMoney::formatDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // In range, the amount is formatted like a Czech amount with two decimals.
    QTest::newRow("amount") << 1234.5 << QStringLiteral("1\u00A0234,50");
    QTest::newRow("nearEndOfRange") << -9.0e14 << QStringLiteral("-900\u00A0000\u00A0000\u00A0000\u00A0000,00");
    // Out of range or NaN, the raw number is shown in upper-case exponent form with no error
    // raised.
    QTest::newRow("beyondRange") << 1.0e15 << QStringLiteral("1E+15");
    QTest::newRow("largestDouble") << -1e308 << QStringLiteral("-1E+308");
    QTest::newRow("notANumber") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("NAN");
}

void TestMoney::formatDouble()
{
    QFETCH(double, value);
    QFETCH(QString, text);

    QCOMPARE(Money::formatDouble(value), text);
}

// Amounts are stored in double columns and read back: that must give the
// same amount, up to the largest amounts a shop could ever see.
void TestMoney::survivesDoubleColumn_data()
{
    QTest::addColumn<qint64>("ticks");

    // Values up to fifteen significant digits must come back as the same ticks after passing
    // through a double.
    QTest::newRow("oneTick") << qint64(1);
    QTest::newRow("price") << qint64(12345679);
    QTest::newRow("negative") << qint64(-987654321);
    QTest::newRow("allNines") << qint64(999999999999999);
    QTest::newRow("negativeAllNines") << qint64(-999999999999999);
}

void TestMoney::survivesDoubleColumn()
{
    QFETCH(qint64, ticks);

    QCOMPARE(Money::fromDouble(Money::fromTicks(ticks).toDouble()).ticks(), ticks);
}

void TestMoney::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("ticks");

    // Ordinary, no-break and narrow no-break spaces are all accepted as group separators.
    QTest::newRow("groupedWithSpace") << QStringLiteral("1 234,50") << true << qint64(12345000);
    QTest::newRow("groupedWithNoBreakSpace") << QStringLiteral("1\u00A0234,50") << true << qint64(12345000);
    QTest::newRow("groupedWithNarrowNoBreakSpace") << QStringLiteral("1\u202F234,50") << true << qint64(12345000);
    // A decimal point is accepted as well as a comma, but not both in one text.
    QTest::newRow("decimalPoint") << QStringLiteral("12.5") << true << qint64(125000);
    QTest::newRow("negativeDecimalComma") << QStringLiteral("-3,33") << true << qint64(-33300);
    QTest::newRow("plusSign") << QStringLiteral("+7") << true << qint64(70000);
    QTest::newRow("fourDecimals") << QStringLiteral("0,0001") << true << qint64(1);
    QTest::newRow("noUnits") << QStringLiteral(",5") << true << qint64(5000);
    QTest::newRow("noDecimals") << QStringLiteral("5,") << true << qint64(50000);
    // Blanks around the number are ignored.
    QTest::newRow("surroundingBlanks") << QStringLiteral("  42\t") << true << qint64(420000);
    QTest::newRow("negativeZero") << QStringLiteral("-0,00") << true << qint64(0);
    // These texts give exactly the tick extremes.
    QTest::newRow("largest") << QStringLiteral("922 337 203 685 477,5807") << true << largest;
    QTest::newRow("smallest") << QStringLiteral("-922337203685477,5808") << true << smallest;

    // A rejected text leaves the result as it was (-42 ticks).
    QTest::newRow("twoSeparators") << QStringLiteral("1,2,3") << false << qint64(-42);
    // A point used for grouping together with a comma used for decimals is rejected.
    QTest::newRow("bothConventions") << QStringLiteral("1.234,50") << false << qint64(-42);
    QTest::newRow("letters") << QStringLiteral("abc") << false << qint64(-42);
    QTest::newRow("trailingLetter") << QStringLiteral("12a") << false << qint64(-42);
    QTest::newRow("empty") << QString() << false << qint64(-42);
    QTest::newRow("blanksOnly") << QStringLiteral(" \u00A0 ") << false << qint64(-42);
    QTest::newRow("signOnly") << QStringLiteral("-") << false << qint64(-42);
    QTest::newRow("separatorOnly") << QStringLiteral(",") << false << qint64(-42);
    QTest::newRow("doubleSign") << QStringLiteral("--1") << false << qint64(-42);
    QTest::newRow("signInside") << QStringLiteral("1-2") << false << qint64(-42);
    QTest::newRow("fiveDecimals") << QStringLiteral("1,23456") << false << qint64(-42);
    // A fifth decimal is rejected even when it is zero, so nothing is cut off silently.
    QTest::newRow("fiveDecimalsOfZeros") << QStringLiteral("1,00000") << false << qint64(-42);
    QTest::newRow("exponent") << QStringLiteral("1e3") << false << qint64(-42);
    // One tick past either extreme fails rather than wrapping around.
    QTest::newRow("oneTickOverLargest") << QStringLiteral("922337203685477,5808") << false << qint64(-42);
    QTest::newRow("fractionOverflows") << QStringLiteral("922337203685477,9999") << false << qint64(-42);
    QTest::newRow("oneTickUnderSmallest") << QStringLiteral("-922337203685477,5809") << false << qint64(-42);
    QTest::newRow("unitsOverLargest") << QStringLiteral("922337203685478") << false << qint64(-42);
    QTest::newRow("manyDigits") << QStringLiteral("99999999999999999999999") << false << qint64(-42);
}

void TestMoney::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, ticks);

    // The -42 sentinel shows whether a failed parse wrote to the result.
    Money result = Money::fromTicks(-42);
    QCOMPARE(Money::parse(text, &result), ok);
    QCOMPARE(result.ticks(), ticks);
}

void TestMoney::rounded_data()
{
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<qint64>("expected");

    // Halves round away from zero: 10050 ticks is 1.0050 crowns, which becomes 1.01, or 10100
    // ticks.
    QTest::newRow("halfCentUp") << qint64(10050) << 2 << qint64(10100);
    QTest::newRow("belowHalfCent") << qint64(10049) << 2 << qint64(10000);
    QTest::newRow("negativeHalfCent") << qint64(-10050) << 2 << qint64(-10100);
    QTest::newRow("negativeBelowHalfCent") << qint64(-10049) << 2 << qint64(-10000);
    // -40 ticks is -0.004 crowns, which rounds to zero.
    QTest::newRow("smallNegativeToZero") << qint64(-40) << 2 << qint64(0);
    QTest::newRow("halfUnit") << qint64(25000) << 0 << qint64(30000);
    QTest::newRow("negativeHalfUnit") << qint64(-25000) << 0 << qint64(-30000);
    QTest::newRow("halfTenth") << qint64(3500) << 1 << qint64(4000);
    QTest::newRow("negativeHalfTenth") << qint64(-3500) << 1 << qint64(-4000);
    QTest::newRow("threeDecimals") << qint64(1235) << 3 << qint64(1240);
    QTest::newRow("fourDecimalsUnchanged") << qint64(12345) << 4 << qint64(12345);
    // For cents only the last two digits of the tick count matter: 07 is below 50, so it rounds
    // down to ...800.
    QTest::newRow("largestToCents") << largest << 2 << qint64(9223372036854775800);
    QTest::newRow("smallestToCents") << smallest << 2 << qint64(-9223372036854775800);
    // Here the next whole unit, ...770000, still fits in the range.
    QTest::newRow("nearLargestStillFits") << qint64(9223372036854765000) << 0 << qint64(9223372036854770000);
    // The next whole unit would not fit: rounded toward zero instead.
    QTest::newRow("largestToUnits") << largest << 0 << qint64(9223372036854770000);
    // Rounding away from zero would need ...780000, which is past the smallest value.
    QTest::newRow("smallestToUnits") << smallest << 0 << qint64(-9223372036854770000);
}

void TestMoney::rounded()
{
    QFETCH(qint64, ticks);
    QFETCH(int, decimals);
    QFETCH(qint64, expected);

    QCOMPARE(Money::fromTicks(ticks).rounded(decimals).ticks(), expected);
}

void TestMoney::format_data()
{
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    // Qt gives a no-break space (U+00A0) as the Czech group separator.
    QTest::newRow("millions") << qint64(12345678910) << czech << QStringLiteral("1\u00A0234\u00A0567,89");
    QTest::newRow("zero") << qint64(0) << czech << QStringLiteral("0,00");
    QTest::newRow("belowThousand") << qint64(9995000) << czech << QStringLiteral("999,50");
    QTest::newRow("thousand") << qint64(10000000) << czech << QStringLiteral("1\u00A0000,00");
    // 999 999,995 rounds up and carries into a new group of digits.
    QTest::newRow("roundsIntoNextGroup") << qint64(9999999950) << czech << QStringLiteral("1\u00A0000\u00A0000,00");
    // 50 ticks is half a cent, which shows as 0,01.
    QTest::newRow("halfCent") << qint64(50) << czech << QStringLiteral("0,01");
    QTest::newRow("negative") << qint64(-12345000) << czech << QStringLiteral("-1\u00A0234,50");
    // -40 ticks rounds to zero and is shown with no minus sign.
    QTest::newRow("smallNegativeIsZero") << qint64(-40) << czech << QStringLiteral("0,00");
    QTest::newRow("negativeHalfCent") << qint64(-50) << czech << QStringLiteral("-0,01");
    // The tick 5807 after the decimal point shows as 58.
    QTest::newRow("largest") << largest << czech << QStringLiteral("922\u00A0337\u00A0203\u00A0685\u00A0477,58");
    QTest::newRow("smallest") << smallest << czech << QStringLiteral("-922\u00A0337\u00A0203\u00A0685\u00A0477,58");
    QTest::newRow("english") << qint64(12345678910) << QLocale(QLocale::English, QLocale::UnitedStates)
                             << QStringLiteral("1,234,567.89");
    QTest::newRow("german") << qint64(12345678910) << QLocale(QLocale::German, QLocale::Germany)
                            << QStringLiteral("1.234.567,89");
    QTest::newRow("swissGerman") << qint64(12345678910) << QLocale(QLocale::German, QLocale::Switzerland)
                                 << QStringLiteral("1\u2019234\u2019567.89");
    QTest::newRow("french") << qint64(12345678910) << QLocale(QLocale::French, QLocale::France)
                            << QStringLiteral("1\u202F234\u202F567,89");
    // Swedish uses the U+2212 minus sign rather than a hyphen.
    QTest::newRow("swedishMinusSign") << qint64(-12345000) << QLocale(QLocale::Swedish, QLocale::Sweden)
                                      << QStringLiteral("\u22121\u00A0234,50");
}

void TestMoney::format()
{
    QFETCH(qint64, ticks);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);

    QCOMPARE(Money::fromTicks(ticks).format(locale), expected);
}

// Receipts are Czech whatever the process's default locale is.
void TestMoney::formatDefaultsToCzech()
{
    // The current default locale is kept and restored before the comparison, so a failure cannot
    // leave English as the default for later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // With no locale argument, Czech is used whatever the default is.
    const QString text = Money::fromTicks(-12345678910).format();
    QLocale::setDefault(previous);

    QCOMPARE(text, QStringLiteral("-1\u00A0234\u00A0567,89"));
}

void TestMoney::formattedTextParsesBack_data()
{
    QTest::addColumn<qint64>("ticks");

    QTest::newRow("millions") << qint64(12345678910);
    QTest::newRow("negative") << qint64(-12345000);
    QTest::newRow("largest") << largest;
    QTest::newRow("smallest") << smallest;
}

void TestMoney::formattedTextParsesBack()
{
    QFETCH(qint64, ticks);

    const Money amount = Money::fromTicks(ticks);
    Money parsed;
    QVERIFY(Money::parse(amount.format(czech), &parsed));
    // The text carries only two decimals, so parsing it gives the amount rounded to cents. For
    // example, the largest amount comes back ending in ...775800.
    QCOMPARE(parsed.ticks(), amount.rounded(2).ticks());
}

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
