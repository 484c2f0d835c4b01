/*
 * Tests the data layer's prefix search on the price list. One part covers the case-insensitive
 * ranges built for a typed prefix and the ranges built for the Czech order. The other covers
 * locateStartingWith, which moves a table's cursor to the first row, in the index chosen with
 * setIndexName, whose column begins with the typed text. Every expectation counts on the fifteen
 * rows that init posts before each test row. textsInCzechOrder pins down the full Czech order of
 * those texts, and the locate cases rely on that order.
 */
#include "companyfixture.h"
#include "data/tdataeet.h"
#include "data/textprefix.h"

#include <QTest>

using namespace kasolka;
using data::Table;

class TstTextPrefix : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each of its data rows; the rows posted there are what
    // every locate and order expectation below counts on.
    void init();
    void cleanup();

    void ranges_data();
    void ranges();
    void locate_data();
    void locate();
    void locateInAnotherOrder();
    void czechRanges_data();
    void czechRanges();
    void textsInCzechOrder();

private:
    // The company under test; init opens it, cleanup closes it, and each test reaches the price
    // list through its data member.
    testing::CompanyFixture m_company;
};

void TstTextPrefix::init()
{
    m_company.open();

    // Rows whose order by text and by number differ; texts that a pattern
    // or a statement would misread; texts that the Czech order puts
    // elsewhere than their bytes ("č" after "c", "ch" after "h").
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("1"), QStringLiteral("Mýdlo")},      {QStringLiteral("2"), QStringLiteral("mýval")},
        {QStringLiteral("3"), QStringLiteral("MÝTO")},       {QStringLiteral("4"), QStringLiteral("O'Brien")},
        {QStringLiteral("5"), QStringLiteral("100% šťáva")}, {QStringLiteral("6"), QStringLiteral("C:\\cesta")},
        {QStringLiteral("7"), QStringLiteral("aAb")},        {QStringLiteral("8"), QStringLiteral("a_b")},
        {QStringLiteral("9"), QStringLiteral("Čaj")},        {QStringLiteral("10"), QStringLiteral("čokoláda")},
        {QStringLiteral("11"), QStringLiteral("Zelí")},      {QStringLiteral("0"), QStringLiteral("mýdlo")},
        {QStringLiteral("12"), QStringLiteral("Chléb")},     {QStringLiteral("13"), QStringLiteral("Hrách")},
        {QStringLiteral("14"), QStringLiteral("cukr")},
    };
    Table *t = m_company.data->TableCenikEET;
    // Row "0" is posted after "11", so the insertion order matches neither the number order nor
    // the text order checked below.
    for (const auto &[cislo, text] : rows) {
        t->append();
        t->setValue(QStringLiteral("Cislo"), cislo);
        t->setValue(QStringLiteral("Text"), text);
        t->post();
    }
}

void TstTextPrefix::cleanup()
{
    m_company.close();
}

void TstTextPrefix::ranges_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("expected"); // "from..to", "-" for an open end

    // An empty prefix yields no range at all, rather than one that covers every text.
    QTest::newRow("empty") << QString() << QStringList();
    // Digits have no case, so there is one range: its last character is counted up, and "12" ends
    // at "13".
    QTest::newRow("digits have one spelling") << QStringLiteral("12") << QStringList{QStringLiteral("12..13")};
    // Each character with two cases doubles the ranges, so two letters give 2×2 = 4, listed
    // capitals first as in code point order.
    QTest::newRow("letters in both cases, ascending")
        << QStringLiteral("ab") << QStringList{QStringLiteral("AB..AC"), QStringLiteral("Ab..Ac"), QStringLiteral("aB..aC"),
                                               QStringLiteral("ab..ac")};
    // "č" is counted up by code point: Č, č and Ď follow one another, so the capital's range ends
    // at the small letter and the small letter's range ends at the next capital.
    QTest::newRow("Czech letters")
        << QStringLiteral("č") << QStringList{QStringLiteral("Č..č"), QStringLiteral("č..Ď")};
    // Four letters would give 2^4 = 16 ranges; only the first three letters vary in case and the
    // fourth is dropped. So "abc..abd" also holds rows such as "abce", which the later check must
    // reject.
    QTest::newRow("at most eight: the fourth letter is left to the check")
        << QStringLiteral("abcd")
        << QStringList{QStringLiteral("ABC..ABD"), QStringLiteral("ABc..ABd"), QStringLiteral("AbC..AbD"),
                       QStringLiteral("Abc..Abd"), QStringLiteral("aBC..aBD"), QStringLiteral("aBc..aBd"),
                       QStringLiteral("abC..abD"), QStringLiteral("abc..abd")};
    // These characters go into the bounds unchanged; only the last one is counted up, the
    // backslash becoming the next code point "]".
    QTest::newRow("quote, percent, backslash are plain")
        << QStringLiteral("'%\\") << QStringList{QStringLiteral("'%\\..'%]")};
    // U+10FFFF has no successor, so it is left out of the upper bound and the character before it
    // is counted up: "x" to "y", "X" to "Y". It has no case, so there are only two ranges.
    QTest::newRow("last code point cannot be counted up")
        << QString::fromUcs4(U"x\U0010FFFF")
        << QStringList{QString::fromUcs4(U"X\U0010FFFF..Y"), QString::fromUcs4(U"x\U0010FFFF..y")};
    // With nothing left to count up, the range has no upper bound and its to is a null string,
    // printed as "-".
    QTest::newRow("nothing after the highest code point") << QString::fromUcs4(U"\U0010FFFF")
                                                           << QStringList{QString::fromUcs4(U"\U0010FFFF..-")};
}

void TstTextPrefix::ranges()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const data::TextRange &r : data::caseInsensitivePrefixRanges(prefix))
        got << r.from + QStringLiteral("..") + (r.to.isNull() ? QStringLiteral("-") : r.to);
    QCOMPARE(got, expected);
}

void TstTextPrefix::locate_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("current"); // Cislo of the current row afterwards

    // In Czech order lower case comes first among equal letters.
    QTest::newRow("first of several spellings in text order") << "Text" << "mý" << true << "0";
    QTest::newRow("other letter case, whole word") << "Text" << "MÝDLO" << true << "0";
    QTest::newRow("other letter case, further on") << "Text" << "MÝT" << true << "3";
    // Rows 6, 14 and 12 all begin with a c in some case; "C:\cesta" wins because the colon sorts
    // before any letter.
    QTest::newRow("c: a colon sorts before letters") << "Text" << "c" << true << "6";
    QTest::newRow("c, then u") << "Text" << "CU" << true << "14";
    QTest::newRow("ch is a letter of its own") << "Text" << "ch" << true << "12";
    // "h" does not match the ch letter, so "Hrách" (13) is found and "Chléb" is not.
    QTest::newRow("h is not ch") << "Text" << "h" << true << "13";
    QTest::newRow("č after c") << "Text" << "č" << true << "9";
    // A failed search leaves the cursor where first() put it: row 5, "100% šťáva", the first text
    // in Czech order.
    QTest::newRow("accent counts: y is not ý") << "Text" << "my" << false << "5";
    QTest::newRow("Czech capital finds lower case") << "Text" << "ČO" << true << "10";
    QTest::newRow("apostrophe") << "Text" << "o'b" << true << "4";
    // The % is compared as typed, so "1%" matches no text and the cursor again stays on row 5.
    QTest::newRow("percent is no wildcard") << "Text" << "1%" << false << "5";
    QTest::newRow("percent as typed") << "Text" << "100%" << true << "5";
    QTest::newRow("underscore is no wildcard") << "Text" << "a_" << true << "8";
    QTest::newRow("backslash") << "Text" << "c:\\" << true << "6";
    // An empty typed text counts as no match, and the cursor does not move.
    QTest::newRow("empty text finds nothing") << "Text" << "" << false << "5";
    QTest::newRow("number in number order") << "Cislo" << "1" << true << "1";
    QTest::newRow("number, longer") << "Cislo" << "10" << true << "10";
    // No Cislo begins with "15", so the cursor stays on "0", the first row of the Cislo order.
    QTest::newRow("number that no row has") << "Cislo" << "15" << false << "0";
}

void TstTextPrefix::locate()
{
    QFETCH(QString, tag);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    QFETCH(QString, current);
    Table *t = m_company.data->TableCenikEET;
    // The index chosen here decides both where first() lands and which of several matching rows is
    // found.
    t->setIndexName(tag);
    // Starting on the first row is what lets the unfound cases check that a failed locate leaves
    // the cursor alone.
    t->first();
    QCOMPARE(t->locateStartingWith(tag, typed), found);
    QCOMPARE(t->asString(QStringLiteral("Cislo")), current);
}

void TstTextPrefix::locateInAnotherOrder()
{
    // Sorted by number, "mý" is first met at number "0", not at "3".
    Table *t = m_company.data->TableCenikEET;
    t->setIndexName(QStringLiteral("Cislo"));
    // Starting on the last row shows that the search covers the whole index, not only the rows
    // after the cursor.
    t->last();
    QVERIFY(t->locateStartingWith(QStringLiteral("Text"), QStringLiteral("MÝ")));
    QCOMPARE(t->asString(QStringLiteral("Text")), QStringLiteral("mýdlo"));
    // A "c" begins "C:\cesta" (6), "cukr" (14) and "Chléb" (12), which the
    // Czech order keeps apart; by number "12" comes first.
    QVERIFY(t->locateStartingWith(QStringLiteral("Text"), QStringLiteral("c")));
    QCOMPARE(t->asString(QStringLiteral("Cislo")), QStringLiteral("12"));
}

void TstTextPrefix::czechRanges_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("expected");

    // Appended to the lowered prefix, U+FFFF gives the upper bound of every Czech range.
    const QString last = QStringLiteral("\uFFFF");
    QTest::newRow("empty") << QString() << QStringList();
    // The prefix is lowered first, so "Ab" gives one range, from "ab" to "ab" followed by U+FFFF.
    QTest::newRow("from the lower case to U+FFFF") << QStringLiteral("Ab") << QStringList{QStringLiteral("ab..ab") + last};
    // In Czech order, words beginning with ch lie after h and outside the c range, so a "c" prefix
    // needs a second range for them.
    QTest::newRow("a c may begin ch") << QStringLiteral("C")
                                      << QStringList{QStringLiteral("c..c") + last, QStringLiteral("ch..ch") + last};
    // "CH" is the ch letter itself, so only its range comes back and none for c.
    QTest::newRow("ch itself") << QStringLiteral("CH") << QStringList{QStringLiteral("ch..ch") + last};
}

void TstTextPrefix::czechRanges()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const data::TextRange &r : data::czechPrefixRanges(prefix))
        got << r.from + QStringLiteral("..") + r.to;
    QCOMPARE(got, expected);
}

// The price list by text, forwards and backwards, as the lists read it
// (one row after another from the one before).
void TstTextPrefix::textsInCzechOrder()
{
    // As the data shows: a text starting with a digit comes first, "_" comes before letters, "C:"
    // before "cukr", č after c and ch after h, and among equal words lower case comes before upper
    // case.
    const QStringList expected = {QStringLiteral("5"),  QStringLiteral("8"),  QStringLiteral("7"),  QStringLiteral("6"),
                                  QStringLiteral("14"), QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("13"),
                                  QStringLiteral("12"), QStringLiteral("0"),  QStringLiteral("1"),  QStringLiteral("3"),
                                  QStringLiteral("2"),  QStringLiteral("4"),  QStringLiteral("11")};
    Table *t = m_company.data->TableCenikEET;
    t->setIndexName(QStringLiteral("Text"));
    QStringList forwards;
    for (t->first(); !t->eof(); t->next())
        forwards << t->asString(QStringLiteral("Cislo"));
    QCOMPARE(forwards, expected);
    QStringList backwards;
    // Walking back from last() and prepending must rebuild the same list, which shows that prior()
    // follows the index just as next() does.
    for (t->last(); !t->bof(); t->prior())
        backwards.prepend(t->asString(QStringLiteral("Cislo")));
    QCOMPARE(backwards, expected);
}

QTEST_GUILESS_MAIN(TstTextPrefix)
#include "tst_textprefix.moc"
