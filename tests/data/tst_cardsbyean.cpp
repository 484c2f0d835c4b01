/*
 * Tests that CardsByEan maps codes to card numbers by their exact text. After a code is inserted,
 * finding it returns its number. A code that differs in leading zeros, case, a blank or the kind
 * of digits returns 0, and inserting an equal code again replaces the number. A second test fills
 * the map with thousands of mixed codes, growing or reserved and from QString or UTF-8 bytes, and
 * checks that each code is found with its own number and that codes never inserted are not.
 */
#include "data/cardsbyean.h"

#include <QTest>

using namespace kasolka;

class TstCardsByEan : public QObject
{
    Q_OBJECT

private slots:
    void codesMatchExactly_data();
    void codesMatchExactly();
    void manyCodes_data();
    void manyCodes();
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
    // An 18-digit code must still be found exactly as it stands.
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
    // find returns 0 for a code that is not in the map.
    QCOMPARE(cards.find(looked), found ? 42 : 0);
    cards.insert(looked, 7);
    // Inserting a code already present replaces its number, so when both codes are equal, 7
    // overwrites 42.
    QCOMPARE(cards.find(stored), found ? 7 : 42);
}

void TstCardsByEan::manyCodes_data()
{
    QTest::addColumn<qsizetype>("reserved");
    QTest::addColumn<bool>("utf8"); // stored as the database gives them

    QTest::newRow("growing") << qsizetype(0) << false;
    QTest::newRow("reserved") << qsizetype(5000) << false;
    QTest::newRow("growing, from UTF-8") << qsizetype(0) << true;
}

// Thousands of codes that differ in their last digits, in their length
// only, or are text, each found with its own key, and only those.
void TstCardsByEan::manyCodes()
{
    QFETCH(qsizetype, reserved);
    QFETCH(bool, utf8);

    const auto code = [](int i) {
        switch (i % 3) {
        case 0:
            // Case 0 gives 859 and i padded with zeros to ten digits. Case 1 gives the bare
            // number. Case 2 gives i padded to four digits for odd i, and text for even i. For
            // example, i = 5 gives "0005" and i = 7 gives "7".
            return QStringLiteral("859%1").arg(i, 10, 10, QChar(u'0'));
        case 1:
            return QString::number(i); // "1", "4", … beside "0001" of case 2
        default:
            return i % 2 ? QStringLiteral("%1").arg(i, 4, 10, QChar(u'0')) : QStringLiteral("Kód-%1").arg(i);
        }
    };
    data::CardsByEan cards;
    // A reserve of 0 leaves all the growth to insert.
    cards.reserve(reserved);
    const int count = 5000;
    for (int i = 1; i <= count; ++i) {
        if (utf8)
            cards.insert(QByteArrayView(code(i).toUtf8()), i);
        else
            cards.insert(code(i), i);
    }
    int wrong = 0;
    for (int i = 1; i <= count; ++i)
        wrong += cards.find(code(i)) != i;
    QCOMPARE(wrong, 0);
    // Codes 5001 to 10000 were never inserted and must give 0; wrong carries over from the first
    // loop, where it was checked to be zero.
    for (int i = count + 1; i <= 2 * count; ++i)
        wrong += cards.find(code(i)) != 0;
    QCOMPARE(wrong, 0);
}

QTEST_GUILESS_MAIN(TstCardsByEan)
#include "tst_cardsbyean.moc"
