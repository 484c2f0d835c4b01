/*
 * Tests KeypadDisplay, the text a sale's keypad builds. keys feeds each row's key string, with C
 * and < standing for clear and backspace, then checks the text and its parsed value.
 * typedOnTheDisplay first maps typed characters through keyFor and drops those it rejects. show
 * checks that an amount is written back with two decimals, or empty when it rounds to zero, and
 * that the result passes isValid.
 */
#include "moneystring.h"
#include "sale/keypaddisplay.h"

#include <QTest>

using namespace kasolka;
using core::Money;
using sale::KeypadDisplay;

class TstKeypadDisplay : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void typedOnTheDisplay_data();
    void typedOnTheDisplay();
    void show_data();
    void show();
};

// Keys as the keypad sends them; "C" empties the display, "<" is "CE".
void TstKeypadDisplay::keys_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Money>("value");

    // A default Money, the expected value whenever the text holds no digit.
    const Money none;
    QTest::newRow("twelveFifty") << QString() << false << "12,50" << "12,50" << Money::fromTicks(125000);
    QTest::newRow("minusFirst") << QString() << false << "-5" << "-5" << Money::fromUnits(-5);
    QTest::newRow("minusAfterDigitDropped") << QString() << false << "5-" << "5" << Money::fromUnits(5);
    QTest::newRow("secondCommaDropped") << QString() << false << "1,2,3" << "1,23" << Money::fromTicks(12300);
    QTest::newRow("thirdDecimalDropped") << QString() << false << "1,237" << "1,23" << Money::fromTicks(12300);
    // At most eight digits are kept, so a ninth key and the tail of a 13-digit scan are dropped.
    QTest::newRow("ninthDigitDropped") << QString() << false << "123456789" << "12345678"
                                       << Money::fromUnits(12345678);
    QTest::newRow("scannedBarCodeCut") << QString() << false << "8594000000035" << "85940000"
                                       << Money::fromUnits(85940000);
    QTest::newRow("commaFirst") << QString() << false << ",5" << ",5" << Money::fromTicks(5000);
    QTest::newRow("minusComma") << QString() << false << "-,5" << "-,5" << Money::fromTicks(-5000);
    QTest::newRow("commaAlone") << QString() << false << "," << "," << none;
    QTest::newRow("minusAlone") << QString() << false << "-" << "-" << none;
    QTest::newRow("trailingComma") << QString() << false << "7," << "7," << Money::fromUnits(7);
    QTest::newRow("empty") << QString() << false << QString() << QString() << none;
    // With replace set, the first key replaces the shown text instead of appending to it.
    QTest::newRow("replaceShownPrice") << "30,00" << true << "7" << "7" << Money::fromUnits(7);
    QTest::newRow("replaceByMinus") << "30,00" << true << "-2" << "-2" << Money::fromUnits(-2);
    QTest::newRow("appendWithoutReplace") << "30" << false << "7" << "307" << Money::fromUnits(307);
    QTest::newRow("clear") << "30,00" << false << "C4" << "4" << Money::fromUnits(4);
    // Two backspaces take the last two characters off "30,00", leaving "30," worth 30.
    QTest::newRow("backspace") << "30,00" << false << "<<" << "30," << Money::fromUnits(30);
    QTest::newRow("backspaceOnEmpty") << QString() << false << "<" << QString() << none;
}

void TstKeypadDisplay::keys()
{
    QFETCH(QString, start);
    QFETCH(bool, replace);
    QFETCH(QString, keys);

    KeypadDisplay display;
    // The start text is typed with a flag of its own, left false, so the row's replace flag
    // applies only to its keys.
    bool ignored = false;
    for (QChar c : start)
        display.input(c, ignored);
    for (QChar c : keys) {
        if (c == u'C')
            display.clear();
        else if (c == u'<')
            display.backspace();
        else
            display.input(c, replace);
    }
    QTEST(display.text(), "text");
    QTEST(display.value(), "value");
    // input takes replace by reference and clears it once a key has been entered. Rows with C or <
    // are skipped, because clear and backspace never receive the flag.
    if (!keys.isEmpty() && !keys.contains(u'<') && !keys.contains(u'C'))
        QCOMPARE(replace, false);
}

void TstKeypadDisplay::typedOnTheDisplay_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");

    QTest::newRow("digitsCommaMinus") << "-12,5" << "-12,5";
    // A point, a letter and a space all become the decimal comma through keyFor.
    QTest::newRow("pointIsComma") << "12.5" << "12,5";
    QTest::newRow("letterIsComma") << "3x25" << "3,25";
    QTest::newRow("spaceIsComma") << "1 5" << "1,5";
    QTest::newRow("plusDoesNothing") << "1+5" << "15";
    QTest::newRow("secondPointDropped") << "1.2.3" << "1,23";
    // keyFor gives a null key for the tab, and the loop skips null keys, so only the digits
    // arrive.
    QTest::newRow("controlCharacterIgnored") << QStringLiteral("1\t2") << "12";
}

void TstKeypadDisplay::typedOnTheDisplay()
{
    QFETCH(QString, typed);
    KeypadDisplay display;
    bool replace = false;
    for (QChar c : typed) {
        const QChar key = KeypadDisplay::keyFor(c);
        if (!key.isNull())
            display.input(key, replace);
    }
    QTEST(display.text(), "text");
}

void TstKeypadDisplay::show_data()
{
    QTest::addColumn<Money>("amount");
    QTest::addColumn<QString>("text");

    QTest::newRow("price") << Money::fromUnits(30) << "30,00";
    QTest::newRow("zeroIsEmpty") << Money() << QString();
    QTest::newRow("refund") << Money::fromTicks(-55000) << "-5,50";
    // 3.3333 is shown to two decimals as 3,33.
    QTest::newRow("fourDecimalsRounded") << Money::fromTicks(33333) << "3,33";
    // 50 ticks is 0.005, half a cent, rounded away from zero to 0,01. The next row's 49 ticks
    // round to 0,00, which shows empty like zero.
    QTest::newRow("halfCentAwayFromZero") << Money::fromTicks(50) << "0,01";
    QTest::newRow("belowHalfCentIsEmpty") << Money::fromTicks(49) << QString();
    // 1234567.8912 is shown as 1234567,89, with no thousands separator.
    QTest::newRow("noGrouping") << Money::fromTicks(12345678912) << "1234567,89";
}

void TstKeypadDisplay::show()
{
    QFETCH(Money, amount);
    KeypadDisplay display;
    display.show(amount);
    QTEST(display.text(), "text");
    // Whatever show writes must itself be text the display accepts.
    QVERIFY(KeypadDisplay::isValid(display.text()));
}

QTEST_GUILESS_MAIN(TstKeypadDisplay)
#include "tst_keypaddisplay.moc"
