/*
 * Tests how a stock card's Typ text selects a RateButton, the base column each button fills, and
 * which button the DPHButton setting number selects.
 */
#include "sale/ratebutton.h"

#include <QTest>

using namespace kasolka;
using sale::RateButton;

class TstRateButton : public QObject
{
    Q_OBJECT

private slots:
    void ofClass_data();
    void ofClass();
    void fromSetting_data();
    void fromSetting();
};

void TstRateButton::ofClass_data()
{
    QTest::addColumn<QString>("typ");
    QTest::addColumn<RateButton>("button");
    QTest::addColumn<QString>("column");

    const QString zaklad1 = QStringLiteral("Zaklad1");
    QTest::newRow("A") << "A Základní sazba" << RateButton::Rate1 << zaklad1;
    QTest::newRow("B") << "B Snížená sazba 1" << RateButton::Rate2 << "Zaklad2";
    QTest::newRow("C") << "C Snížená sazba 2" << RateButton::Rate3 << "Zaklad3";
    QTest::newRow("D") << "D Osvobozeno" << RateButton::Zero << "Osvobozeno";
    QTest::newRow("E") << "E Cestovní služba" << RateButton::Rate1 << zaklad1;
    QTest::newRow("F") << "F Použité zboží základní" << RateButton::Rate1 << zaklad1;
    QTest::newRow("G") << "G Použité zboží snížená 1" << RateButton::Rate2 << "Zaklad2";
    QTest::newRow("H") << "H Použité zboží snížená 2" << RateButton::Rate3 << "Zaklad3";
    QTest::newRow("I") << "I K následnému čerpání" << RateButton::Rate1 << zaklad1;
    QTest::newRow("J") << "J Následné čerpání" << RateButton::Rate1 << zaklad1;
    // Z, a lower-case first letter and an empty Typ all give None, whose column is an empty
    // string.
    QTest::newRow("Z") << "Z BEZ DPH" << RateButton::None << QString();
    QTest::newRow("lowerCaseLetter") << "a Základní sazba" << RateButton::None << QString();
    QTest::newRow("empty") << QString() << RateButton::None << QString();
}

void TstRateButton::ofClass()
{
    QFETCH(QString, typ);
    QFETCH(RateButton, button);
    QCOMPARE(sale::rateButtonOfClass(typ), button);
    QTEST(sale::rateButtonColumn(button), "column");
}

void TstRateButton::fromSetting_data()
{
    QTest::addColumn<int>("DPHButton");
    QTest::addColumn<RateButton>("button");

    // The setting counts 0 for the zero-rate button and 1 to 3 for the rates. Any value outside 0
    // to 3, above or below, gives None.
    QTest::newRow("zeroPercent") << 0 << RateButton::Zero;
    QTest::newRow("basic") << 1 << RateButton::Rate1;
    QTest::newRow("second") << 2 << RateButton::Rate2;
    QTest::newRow("third") << 3 << RateButton::Rate3;
    QTest::newRow("fourPressesNone") << 4 << RateButton::None;
    QTest::newRow("negativePressesNone") << -1 << RateButton::None;
}

void TstRateButton::fromSetting()
{
    QFETCH(int, DPHButton);
    QTEST(sale::rateButtonFromSetting(DPHButton), "button");
}

QTEST_GUILESS_MAIN(TstRateButton)
#include "tst_ratebutton.moc"
