#include "data/cardsbyean.h"

#include <QTest>

using namespace kasolka;

class TstCardsByEan : public QObject
{
    Q_OBJECT

private slots:
    void codesMatchExactly_data();
    void codesMatchExactly();
};

void TstCardsByEan::codesMatchExactly_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("looked");
    QTest::addColumn<bool>("found");

    QTest::newRow("EAN-13") << "8594001234567" << "8594001234567" << true;
    QTest::newRow("another EAN-13") << "8594001234567" << "8594001234568" << false;
    QTest::newRow("leading zero") << "0123" << "123" << false;
    QTest::newRow("leading zeros, other way") << "123" << "00123" << false;
    QTest::newRow("zero") << "0" << "0" << true;
    QTest::newRow("zero and two zeros") << "0" << "00" << false;
    QTest::newRow("17 digits") << "99999999999999999" << "99999999999999999" << true;
    QTest::newRow("18 digits, as text") << "999999999999999999" << "999999999999999999" << true;
    QTest::newRow("18 digits and its 17-digit tail") << "199999999999999999" << "99999999999999999" << false;
    QTest::newRow("letters") << "ABC-12" << "ABC-12" << true;
    QTest::newRow("letter case counts") << "abc" << "ABC" << false;
    QTest::newRow("digits and a blank") << "123 " << "123" << false;
    QTest::newRow("Arabic-Indic digits are text") << QStringLiteral("\u0661\u0662") << "12" << false;
}

void TstCardsByEan::codesMatchExactly()
{
    QFETCH(QString, stored);
    QFETCH(QString, looked);
    QFETCH(bool, found);
    data::CardsByEan cards;
    cards.insert(stored, 42);
    QCOMPARE(cards.find(stored), 42);
    QCOMPARE(cards.find(looked), found ? 42 : 0);
    cards.insert(looked, 7);
    QCOMPARE(cards.find(stored), found ? 7 : 42);
}

QTEST_GUILESS_MAIN(TstCardsByEan)
#include "tst_cardsbyean.moc"
