/*
 * Prints stock reports for a fresh company's cards to PDF and reads their words back with PdfText.
 * open fills the stock table, and print builds a StockReport with a fixed print time and prints
 * it. listed finds each known card's number in the PDF and returns the rest of that line without
 * the number and name words. The tests check which cards each kind lists and with which numbers,
 * one page against a saved expectation, the five price columns of the card overview, and that long
 * numbers and names stay inside their columns.
 */
#include "../data/companyfixture.h"
#include "reportpdf.h"

#include "reports/stockreport.h"

#include <QTest>

using namespace kasolka;
using reports::StockReport;
using reports::StockReportKind;
using testing::PdfText;
using testing::PdfWord;

Q_DECLARE_METATYPE(kasolka::reports::StockReportKind)

namespace {

// A fixed print time keeps the printed page equal to the saved expectation.
const QDateTime kPrintedAt(QDate(2024, 5, 2), QTime(8, 30, 0));

struct Card
{
    const char *cislo;
    const char *nazev;
    double naSkl, minMnoz, maxMnoz, inventura;
};

// Two sales of 0,1 from 2 leave 1.7999999999999998 in binary floating point.
const double kAfterTwoSales = 2.0 - 0.1 - 0.1;

const Card kCards[] = {
    {"EQ", "Rovno", 5, 5, 5, 5},
    {"LOW", "Pod minimem", 2, 5, 10, 2},
    {"SOLD", "Po dvou prodejích", kAfterTwoSales, 1.8, 1.8, 1.8},
    {"HIGH", "Nad maximem", 12, 1, 10, 11.5},
};

} // namespace

// The stock reports printed to PDF and read back: which cards each kind
// lists and their differences (at six decimals), the card overview's
// prices, a saved page, and long numbers and names kept in their columns.
class TstStockReports : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { m_company.close(); }
    void kinds_data();
    void kinds();
    void matchesExpectation();
    void cardOverviewHasFivePrices();
    void longNumberAndNameWrapInTheirColumns();

private:
    void open(const QList<Card> &cards = {std::begin(kCards), std::end(kCards)});
    PdfText print(StockReportKind kind, const QString &name = QString());
    // Card number → the words of its line after the name.
    QMap<QString, QString> listed(const PdfText &pdf);

    testing::CompanyFixture m_company;
};

void TstStockReports::open(const QList<Card> &cards)
{
    m_company.open(true);
    data::Table *t = m_company.data->TableSkladEET;
    for (const Card &c : cards) {
        t->append();
        t->setValue(QStringLiteral("Cislo"), QString::fromUtf8(c.cislo));
        t->setValue(QStringLiteral("Nazev"), QString::fromUtf8(c.nazev));
        t->setValue(QStringLiteral("NaSkl"), c.naSkl);
        t->setValue(QStringLiteral("MinMnoz"), c.minMnoz);
        t->setValue(QStringLiteral("MaxMnoz"), c.maxMnoz);
        t->setValue(QStringLiteral("Inventura"), c.inventura);
        // Only prices 1 and 5 are set, so the overview shows 10,50, three 0,00 and 1 234,50.
        t->setValue(QStringLiteral("ProdCena1"), 10.5);
        t->setValue(QStringLiteral("ProdCena5"), 1234.5);
        t->post();
    }
}

PdfText TstStockReports::print(StockReportKind kind, const QString &name)
{
    const StockReport report(*m_company.data->TableSkladEET, kind, QStringLiteral("Železářství Novák"), kPrintedAt);
    return testing::printReport(report.report(), name);
}

QMap<QString, QString> TstStockReports::listed(const PdfText &pdf)
{
    QMap<QString, QString> lines;
    for (const Card &c : kCards) {
        const PdfWord w = pdf.first(QString::fromUtf8(c.cislo));
        // A card whose number is not on the page is skipped, so the map holds only the printed
        // cards.
        if (w.text.isEmpty())
            continue;
        // All words on the same page at the number's height, read as one line.
        QStringList words = testing::wordsAt(pdf, w.page, w.yMin);
        words.removeFirst(); // the number
        for (const QString &n : QString::fromUtf8(c.nazev).split(u' '))
            words.removeOne(n);
        // Keyed by number, so QMap iterates the cards alphabetically: EQ, HIGH, LOW, SOLD.
        lines.insert(w.text, words.join(u' '));
    }
    return lines;
}

void TstStockReports::kinds_data()
{
    QTest::addColumn<StockReportKind>("kind");
    QTest::addColumn<QStringList>("expected"); // number: stock, unit, quantity, difference
    // Equal is not below; the card left at 1,8 by two sales is not below a
    // minimum or maximum of 1,80, and its inventory difference is 0,00.
    QTest::newRow("below minimum") << StockReportKind::BelowMinimum
                                   << QStringList{"LOW: 2,00 ks 5,00 -3,00"};
    QTest::newRow("up to maximum") << StockReportKind::UpToMaximum
                                   << QStringList{"LOW: 2,00 ks 10,00 8,00"};
    QTest::newRow("inventory") << StockReportKind::Inventory
                               << QStringList{"EQ: 5,00 ks 5,00 0,00", "HIGH: 12,00 ks 11,50 -0,50",
                                              "LOW: 2,00 ks 2,00 0,00", "SOLD: 1,80 ks 1,80 0,00"};
}

void TstStockReports::kinds()
{
    QFETCH(StockReportKind, kind);
    QFETCH(QStringList, expected);
    open();
    const PdfText pdf = print(kind);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QCOMPARE(pdf.pages.size(), 1);
    QVERIFY(pdf.has(QStringLiteral("Rozdíl")));
    QStringList actual;
    const auto lines = listed(pdf);
    for (auto it = lines.begin(); it != lines.end(); ++it)
        actual << it.key() + QStringLiteral(": ") + it.value();
    QCOMPARE(actual, expected);
    // Tiny floating-point differences such as SOLD's must never print as a negative zero.
    QVERIFY(!pdf.joined().contains(QStringLiteral("-0,00")));
}

void TstStockReports::matchesExpectation()
{
    open();
    const PdfText pdf = print(StockReportKind::Inventory, QStringLiteral("stock-inventory"));
    const QString difference = testing::differenceFromExpected(pdf, QStringLiteral("stock-inventory"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TstStockReports::cardOverviewHasFivePrices()
{
    open();
    const PdfText pdf = print(StockReportKind::CardOverview);
    for (const char *h : {"1", "2", "3", "4", "5"})
        QVERIFY2(pdf.joined().contains(QStringLiteral("Cena ") + QLatin1String(h)), h);
    // LOW's line: stock, unit, then prices 1 to 5.
    QCOMPARE(listed(pdf).value(QStringLiteral("LOW")), QStringLiteral("2,00 ks 10,50 0,00 0,00 0,00 1 234,50"));
    QCOMPARE(listed(pdf).size(), 4);
}

// A number of 20 characters and a name of 30 stay in their columns.
void TstStockReports::longNumberAndNameWrapInTheirColumns()
{
    // A stock of 999999 gives a word to find, whose left edge bounds the name column.
    const Card card{"12345678901234567890", "Šroubovák křížový PH2 dlouhý", 999999, 0, 0, 0};
    open({card});
    for (const StockReportKind kind : {StockReportKind::CardOverview, StockReportKind::Inventory}) {
        const PdfText pdf = print(kind);
        const PdfWord stock = pdf.first(QStringLiteral("999"));
        QVERIFY(!stock.text.isEmpty());
        for (const PdfWord &w : pdf.words) {
            if (w.text.startsWith(QStringLiteral("1234")))
                QVERIFY2(w.xMax <= 31.2 + testing::kTolerance, qPrintable(w.text));
            if (QString::fromUtf8(card.nazev).split(u' ').contains(w.text))
                QVERIFY2(w.xMin >= 31.2 - testing::kTolerance && w.xMax < stock.xMin, qPrintable(w.text));
        }
    }
}

QTEST_MAIN(TstStockReports)
#include "tst_stockreports.moc"
