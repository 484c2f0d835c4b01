/*
 * Tests SalesFilter in two ways: displayText is compared with the exact filter text each case
 * expects, and applyTo is run on the company's sales table to check which sales it leaves and in
 * what order. Each test starts from a freshly opened company holding seven sales seeded by init,
 * and cleanup closes it, so no filter carries over between tests. The results test also requires
 * that the table's own filter text equals displayText and that SaleActionStates reports zrusFiltr
 * while a filter is on. Other tests check that an empty filter, clearSalesFilter and reopening the
 * company each take the filter off.
 */
#include "companyfixture.h"
#include "data/salesfilter.h"
#include "data/sqldialect.h"
#include "data/tdataeet.h"

#include <QTest>

using namespace kasolka;
using data::SalesFilter;
using data::Table;
using namespace Qt::StringLiterals;

// Registering SalesFilter as a metatype is what lets the data functions use it as a QTest column
// type and QFETCH read it back.
Q_DECLARE_METATYPE(kasolka::data::SalesFilter)

class TstSalesFilter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void displayText_data();
    void displayText();
    void results_data();
    void results();
    void emptyRemovesFilter();
    void listFollowsFilter();
    void closingTheCompanyRemovesFilter();

private:
    // The numbers of the sales the table shows, in its order.
    QStringList shown();

    // Opened in init and closed in cleanup, so every test function sees the same seven sales and
    // no filter left by the previous one.
    testing::CompanyFixture m_company;
};

namespace {

// Builds a local date and time; the hour defaults to noon, so a sale is kept away from midnight
// unless a test needs the day boundary.
QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

} // namespace

void TstSalesFilter::init()
{
    m_company.open();
    // Sales around the turn of two days, numbers that sort differently as
    // text and as numbers, texts a statement would misread.
    const struct
    {
        const char *cislo;
        QDateTime datum;
        const char *text;
    } rows[] = {
        {"1", at(2024, 1, 2, 23, 59, 59), "Oprava"},
        {"9", at(2024, 1, 3, 0, 0, 0), "O'Brien"},
        {"10", at(2024, 1, 3, 10), "100% šťáva"},
        {"20", at(2024, 1, 4, 23, 59, 59), "C:\\cesta"},
        {"21", at(2024, 1, 5, 0, 0, 0), "x' OR '1'='1"},
        {"100", at(2024, 1, 5, 8), "Oprava kola"},
        {"A7", at(2024, 1, 6, 9), "oprava"},
    };
    Table *t = m_company.data->TableEET;
    // Each sale is appended and posted on its own. The numbers are plain ASCII and are read as
    // Latin-1, while the texts hold Czech letters and are decoded as UTF-8.
    for (const auto &row : rows) {
        t->append();
        t->setValue(QStringLiteral("Cislo"), QString::fromLatin1(row.cislo));
        t->setValue(QStringLiteral("Datum"), row.datum);
        t->setValue(QStringLiteral("Text"), QString::fromUtf8(row.text));
        t->post();
    }
}

void TstSalesFilter::cleanup()
{
    m_company.close();
}

// Reads the whole table from first to eof, so the cursor is left past the last row; callers that
// check the current row must not call this first.
QStringList TstSalesFilter::shown()
{
    Table *t = m_company.data->TableEET;
    QStringList numbers;
    for (t->first(); !t->eof(); t->next())
        numbers << t->asString(QStringLiteral("Cislo"));
    return numbers;
}

void TstSalesFilter::displayText_data()
{
    QTest::addColumn<SalesFilter>("filter");
    QTest::addColumn<QString>("expected");

    // The upper date is exclusive and moved one day on: a period of 3 to 4 January becomes Datum
    // >= 3 January and Datum < 5 January, written month first. Numbers keep both bounds inclusive.
    QTest::newRow("period and numbers")
        << SalesFilter{QDate(2024, 1, 3), QDate(2024, 1, 4), QStringLiteral("10"), QStringLiteral("20"), {}}
        << QStringLiteral("((Datum >= '01.03.2024') and (Datum < '01.05.2024')) and (Cislo >= '10') and (Cislo <= '20')");
    QTest::newRow("only from") << SalesFilter{QDate(2024, 1, 3), {}, {}, {}, {}}
                               << QStringLiteral("((Datum >= '01.03.2024'))");
    // The day after 31 December rolls into the next year, so the bound becomes 1 January 2025.
    QTest::newRow("to the end of a year") << SalesFilter{{}, QDate(2024, 12, 31), {}, {}, {}}
                                          << QStringLiteral("((Datum < '01.01.2025'))");
    // A quote inside the text is doubled in the displayed filter, so O'Brien is shown as
    // 'O''Brien'.
    QTest::newRow("text with an apostrophe") << SalesFilter{{}, {}, {}, {}, QStringLiteral("O'Brien")}
                                             << QStringLiteral("(Text = 'O''Brien')");
    // A default filter has no conditions and yields an empty string, not empty brackets.
    QTest::newRow("nothing") << SalesFilter{} << QString();
}

void TstSalesFilter::displayText()
{
    QFETCH(SalesFilter, filter);
    QFETCH(QString, expected);
    QCOMPARE(filter.displayText(), expected);
}

void TstSalesFilter::results_data()
{
    QTest::addColumn<SalesFilter>("filter");
    QTest::addColumn<QStringList>("expected"); // in the order of "Datum"

    const QDate none;
    // Sale 9 at exactly 00:00 on 3 January is in, sale 20 at 23:59:59 on 4 January is in, while
    // sale 1 one second before 3 January and sale 21 at midnight of 5 January are out.
    QTest::newRow("period of two days, the whole last day")
        << SalesFilter{QDate(2024, 1, 3), QDate(2024, 1, 4), {}, {}, {}}
        << QStringList{u"9"_s, u"10"_s, u"20"_s};
    QTest::newRow("only from") << SalesFilter{QDate(2024, 1, 5), none, {}, {}, {}}
                               << QStringList{u"21"_s, u"100"_s, u"A7"_s};
    // Up to 2 January keeps sale 1 at 23:59:59 but not sale 9 at 00:00 on 3 January, which lies on
    // the exclusive bound.
    QTest::newRow("midnight belongs to the next day only")
        << SalesFilter{none, QDate(2024, 1, 2), {}, {}, {}} << QStringList{u"1"_s};
    // Compared as text, "100" would sort before "20" and fall outside the range; numerically all
    // six whole numbers from 1 to 100 pass and A7 does not.
    QTest::newRow("numbers 1 to 100 numerically")
        << SalesFilter{none, none, u"1"_s, u"100"_s, {}}
        << QStringList{u"1"_s, u"9"_s, u"10"_s, u"20"_s, u"21"_s, u"100"_s};
    // As text "9" is greater than "10", which would leave an empty range; as numbers it holds 9
    // and 10.
    QTest::newRow("numbers 9 to 10 numerically")
        << SalesFilter{none, none, u"9"_s, u"10"_s, {}} << QStringList{u"9"_s, u"10"_s};
    // With a bound that is no whole number, the comparison is made on text, and only A7 is at or
    // after "A".
    QTest::newRow("a number that is no whole number compares as text")
        << SalesFilter{none, none, u"A"_s, {}, {}} << QStringList{u"A7"_s};
    // The period of 3 to 5 January holds 9, 10, 20, 21 and 100; the numeric range 10 to 99 then
    // drops 9 and 100.
    QTest::newRow("numbers and a period")
        << SalesFilter{QDate(2024, 1, 3), QDate(2024, 1, 5), u"10"_s, u"99"_s, {}}
        << QStringList{u"10"_s, u"20"_s, u"21"_s};
    // "Oprava" matches the beginnings of sales 1 and 100 but not sale A7, whose text starts with a
    // lowercase letter.
    QTest::newRow("text is the beginning, letter case kept")
        << SalesFilter{none, none, {}, {}, u"Oprava"_s} << QStringList{u"1"_s, u"100"_s};
    QTest::newRow("apostrophe") << SalesFilter{none, none, {}, {}, u"O'Brien"_s} << QStringList{u"9"_s};
    // The percent sign is matched literally: only sale 10 begins with "100%".
    QTest::newRow("percent sign is a character") << SalesFilter{none, none, {}, {}, u"100%"_s}
                                                 << QStringList{u"10"_s};
    QTest::newRow("backslash") << SalesFilter{none, none, {}, {}, u"C:\\"_s} << QStringList{u"20"_s};
    QTest::newRow("an SQL fragment is text") << SalesFilter{none, none, {}, {}, u"x' OR '1'='1"_s}
                                             << QStringList{u"21"_s};
    QTest::newRow("an SQL fragment in a number")
        << SalesFilter{none, none, u"A' OR '1'='1"_s, {}, {}} << QStringList{u"A7"_s};
    // A lone percent sign is no wildcard; no sale text begins with it, so nothing is shown.
    QTest::newRow("wildcard matches nothing") << SalesFilter{none, none, {}, {}, u"%"_s} << QStringList{};
}

void TstSalesFilter::results()
{
    QFETCH(SalesFilter, filter);
    QFETCH(QStringList, expected);
    Table *t = m_company.data->TableEET;
    filter.applyTo(*t);
    // Besides the rows, the table must report itself filtered, hold exactly the text displayText
    // gives, count only the rows shown, and the sale actions must offer removing the filter.
    QVERIFY(t->filtered());
    QCOMPARE(t->filterText(), filter.displayText());
    QCOMPARE(shown(), expected);
    QCOMPARE(t->recordCount(), expected.size());
    QCOMPARE(m_company.data->SaleActionStates().zrusFiltr, true);
}

void TstSalesFilter::emptyRemovesFilter()
{
    Table *t = m_company.data->TableEET;
    SalesFilter{QDate(2024, 1, 3), {}, {}, {}, {}}.applyTo(*t);
    // From 3 January on drops only sale 1, leaving six of the seven.
    QCOMPARE(t->recordCount(), 6);
    // Blanks only in the number fields count as empty.
    SalesFilter{{}, {}, u"  "_s, u" "_s, {}}.applyTo(*t);
    // Blank number bounds are trimmed to nothing, so applying this filter removes the earlier one
    // instead of narrowing the table.
    QVERIFY(!t->filtered());
    QCOMPARE(t->recordCount(), 7);
    QCOMPARE(m_company.data->SaleActionStates().zrusFiltr, false);

    SalesFilter{{}, {}, u"9"_s, {}, {}}.applyTo(*t);
    // clearSalesFilter removes a filter that a filter object has put on, leaving no filter text.
    data::clearSalesFilter(*t);
    QVERIFY(!t->filtered());
    QVERIFY(t->filterText().isEmpty());
    QCOMPARE(t->recordCount(), 7);
}

void TstSalesFilter::listFollowsFilter()
{
    // The list stands on the newest sale the filter lets through.
    Table *t = m_company.data->TableEET;
    // Up to 4 January leaves sales 1, 9, 10 and 20; the cursor must stand on 20, the latest of
    // them by Datum.
    SalesFilter{{}, QDate(2024, 1, 4), {}, {}, {}}.applyTo(*t);
    QCOMPARE(t->asString(QStringLiteral("Cislo")), u"20"_s);
    data::clearSalesFilter(*t);
    // Without the filter, A7 on 6 January is the newest sale and the cursor moves there.
    QCOMPARE(t->asString(QStringLiteral("Cislo")), u"A7"_s);
}

void TstSalesFilter::closingTheCompanyRemovesFilter()
{
    Table *t = m_company.data->TableEET;
    SalesFilter{{}, {}, u"9"_s, u"9"_s, {}}.applyTo(*t);
    // Closing and reopening from the same folder must bring the table back unfiltered, with all
    // seven sales and no offer to remove a filter.
    m_company.data->CloseCompany();
    m_company.data->OpenCompany(m_company.folder);
    QVERIFY(!t->filtered());
    QCOMPARE(t->recordCount(), 7);
    QCOMPARE(m_company.data->SaleActionStates().zrusFiltr, false);
}

QTEST_GUILESS_MAIN(TstSalesFilter)
#include "tst_salesfilter.moc"
