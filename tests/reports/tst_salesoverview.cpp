#include "../data/companyfixture.h"
#include "reportpdf.h"

#include "data/salesfilter.h"
#include "reports/salesoverviewreport.h"

#include <QTest>

using namespace kasolka;
using reports::SalesOverviewReport;
using testing::PdfText;
using testing::PdfWord;

namespace {

const QDateTime kPrintedAt(QDate(2024, 5, 2), QTime(8, 30, 0));

struct Sale
{
    const char *cislo;
    QDateTime datum;
    const char *text;
    // Zaklad1, DPH1, Zaklad2, DPH2, Zaklad3, DPH3, Osvobozeno, CestSluzba,
    // PouzZbozi1–3, KNaslCerpani, NaslCerpani, Celkem
    std::array<double, 14> amounts;
};

const char *const kAmountColumns[] = {"Zaklad1",    "DPH1",       "Zaklad2",    "DPH2",         "Zaklad3",
                                      "DPH3",       "Osvobozeno", "CestSluzba", "PouzZbozi1",   "PouzZbozi2",
                                      "PouzZbozi3", "KNaslCerpani", "NaslCerpani", "Celkem"};

QDateTime at(int d, int h) { return QDateTime(QDate(2024, 4, d), QTime(h, 15, 30)); }

// Entered in another order than their numbers, so the list's order shows.
const Sale kSales[] = {
    {"2024000003", at(3, 10), "", {1000, 210, 100, 12, 50, 5, 20, 30, 40, 50, 60, 70, 80, 1727}},
    {"2024000001", at(1, 9), "Oprava kola", {100, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 121}},
    {"2024000002", at(2, 12), "", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1, 0.1}},
};

} // namespace

// The sales overview printed to PDF and read back: both layouts against
// saved pages, the sums (the total's too), blank zeros, the text line, an
// empty selection, and a filtered and ordered list printing exactly its
// rows in its order without moving.
class TstSalesOverview : public QObject
{
    Q_OBJECT

private slots:
    void init() {}
    void cleanup() { m_company.close(); }
    void matchesExpectation_data();
    void matchesExpectation();
    void sumsEveryAmountColumn_data();
    void sumsEveryAmountColumn();
    void zeroAmountsBlankTotalAlways();
    void textLineOnlyForPayer();
    void emptySelectionOnePageOfZeros_data();
    void emptySelectionOnePageOfZeros();
    void filteredListPrintsItsRowsInItsOrder();
    void longTextWrapsBeforeTheTotal();
    void manySalesContinueOnNextPages();

private:
    void open(bool platceDPH, const QList<Sale> &sales = {std::begin(kSales), std::end(kSales)});
    PdfText print(const QString &name = QString());
    // The words of the sums' line.
    QStringList sumsLine(const PdfText &pdf);

    testing::CompanyFixture m_company;
};

void TstSalesOverview::open(bool platceDPH, const QList<Sale> &sales)
{
    m_company.open(platceDPH);
    data::Table *t = m_company.data->TableEET;
    for (const Sale &s : sales) {
        t->append();
        t->setValue(QStringLiteral("Cislo"), QString::fromLatin1(s.cislo));
        t->setValue(QStringLiteral("Datum"), s.datum);
        t->setValue(QStringLiteral("Text"), QString::fromUtf8(s.text));
        for (size_t i = 0; i < s.amounts.size(); ++i)
            t->setValue(QString::fromLatin1(kAmountColumns[i]), s.amounts[i]);
        t->post();
    }
}

PdfText TstSalesOverview::print(const QString &name)
{
    const SalesOverviewReport overview(*m_company.data->TableEET, QStringLiteral("Pekařství U Vrby s.r.o."),
                                       m_company.data->Settings.PlatceDPH, kPrintedAt);
    return testing::printReport(overview.report(), name);
}

QStringList TstSalesOverview::sumsLine(const PdfText &pdf)
{
    const PdfWord celkem = pdf.all(QStringLiteral("CELKEM")).value(0);
    return testing::wordsAt(pdf, celkem.page, celkem.yMin);
}

void TstSalesOverview::matchesExpectation_data()
{
    QTest::addColumn<bool>("platceDPH");
    QTest::newRow("overview-payer") << true;
    QTest::newRow("overview-nonpayer") << false;
}

void TstSalesOverview::matchesExpectation()
{
    QFETCH(bool, platceDPH);
    open(platceDPH);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const PdfText pdf = print(name);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    const QString difference = testing::differenceFromExpected(pdf, name);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TstSalesOverview::sumsEveryAmountColumn_data()
{
    QTest::addColumn<bool>("platceDPH");
    QTest::addColumn<QString>("sums");
    // The total is summed too; 0,1 three times is 0,30 exactly.
    QTest::newRow("payer") << true
                           << "CELKEM 1 100,00 231,00 100,00 12,00 50,00 5,00 20,00 30,00 40,00 50,00 60,00 70,00 80,30 1 848,20";
    QTest::newRow("non-payer") << false << "CELKEM 1 848,20 70,00 80,30";
}

void TstSalesOverview::sumsEveryAmountColumn()
{
    QFETCH(bool, platceDPH);
    QFETCH(QString, sums);
    QList<Sale> sales(std::begin(kSales), std::end(kSales));
    sales.append({"2024000004", at(4, 8), "", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1, 0}});
    sales.append({"2024000005", at(5, 8), "", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1, 0.1}});
    open(platceDPH, sales);
    const PdfText pdf = print();
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QCOMPARE(sumsLine(pdf).join(u' '), sums);
}

// A zero leaves its cell blank; the total prints even when it is zero.
void TstSalesOverview::zeroAmountsBlankTotalAlways()
{
    open(true, {{"2024000007", at(7, 7), "", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                {"2024000008", at(8, 7), "", {0.000001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}}});
    const PdfText pdf = print();
    const PdfWord first = pdf.first(QStringLiteral("2024000007"));
    const PdfWord second = pdf.first(QStringLiteral("2024000008"));
    QCOMPARE(testing::wordsAt(pdf, 0, first.yMin).join(u' '), QStringLiteral("07.04.2024 07:15:30 2024000007 0,00"));
    QCOMPARE(testing::wordsAt(pdf, 0, second.yMin).join(u' '), QStringLiteral("08.04.2024 07:15:30 2024000008 5,00"));
    // The amount column's right edge: 274.8 mm in from the 10 mm margin.
    const PdfWord total = pdf.first(QStringLiteral("5,00"));
    QVERIFY2(qAbs(total.xMax - 284.8) <= testing::kTolerance, qPrintable(QString::number(total.xMax)));
}

// A VAT payer's sale with a text gets a line of its own in 7 pt below it;
// a non-payer's text stands on the sale's line.
void TstSalesOverview::textLineOnlyForPayer()
{
    for (const bool payer : {true, false}) {
        open(payer);
        const PdfText pdf = print();
        const PdfWord sale = pdf.first(QStringLiteral("2024000001"));
        const PdfWord text = pdf.first(QStringLiteral("Oprava"));
        const PdfWord next = pdf.first(QStringLiteral("2024000002"));
        if (payer) {
            QVERIFY2(qAbs(text.yMin - sale.yMin - 4.2) <= testing::kTolerance, qPrintable(QString::number(text.yMin)));
            QVERIFY2(qAbs(text.xMin - 12.1) <= testing::kTolerance, qPrintable(QString::number(text.xMin)));
            QVERIFY(text.yMax - text.yMin < sale.yMax - sale.yMin); // smaller type
            QVERIFY(next.yMin > text.yMax);
        } else {
            QVERIFY2(qAbs(text.yMin - sale.yMin) <= testing::kTolerance, qPrintable(QString::number(text.yMin)));
            QVERIFY2(qAbs(text.xMin - 60.8) <= testing::kTolerance, qPrintable(QString::number(text.xMin)));
            QVERIFY2(qAbs(next.yMin - sale.yMin - 4.2) <= testing::kTolerance, qPrintable(QString::number(next.yMin)));
        }
        m_company.close();
    }
}

void TstSalesOverview::emptySelectionOnePageOfZeros_data()
{
    QTest::addColumn<bool>("platceDPH");
    QTest::addColumn<int>("zeros");
    QTest::newRow("payer") << true << 14;
    QTest::newRow("non-payer") << false << 3;
}

void TstSalesOverview::emptySelectionOnePageOfZeros()
{
    QFETCH(bool, platceDPH);
    QFETCH(int, zeros);
    open(platceDPH);
    data::SalesFilter{{}, {}, QStringLiteral("9"), QStringLiteral("9"), {}}.applyTo(*m_company.data->TableEET);
    const PdfText pdf = print();
    QCOMPARE(pdf.pages.size(), 1);
    QVERIFY(pdf.has(QStringLiteral("Přehled")));
    QVERIFY(pdf.has(QStringLiteral("Strana:")));
    QVERIFY(!pdf.has(QStringLiteral("2024000001")));
    QStringList expected{QStringLiteral("CELKEM")};
    for (int i = 0; i < zeros; ++i)
        expected << QStringLiteral("0,00");
    QCOMPARE(sumsLine(pdf), expected);
}

// The list filtered (bound values: a text with a quote is only text) and
// ordered by number prints its rows in its order; the list stays where it
// stood.
void TstSalesOverview::filteredListPrintsItsRowsInItsOrder()
{
    QList<Sale> sales(std::begin(kSales), std::end(kSales));
    sales.append({"2024000009", at(9, 9), "x' OR '1'='1", {}});
    sales.last().amounts[13] = 9;
    sales.append({"2024000004", at(4, 9), "", {}});
    sales.last().amounts[13] = 4;
    open(false, sales);
    data::Table *list = m_company.data->TableEET;
    list->setIndexName(QStringLiteral("Cislo"));
    data::SalesFilter{QDate(2024, 4, 2), QDate(2024, 4, 30), {}, {}, {}}.applyTo(*list);
    QVERIFY(list->locate(QStringLiteral("Cislo"), QStringLiteral("2024000004")));
    const QVariant current = list->key();

    PdfText pdf = print();
    QStringList numbers;
    for (const PdfWord &w : pdf.words) {
        if (w.text.startsWith(QStringLiteral("20240000")))
            numbers << w.text;
    }
    QCOMPARE(numbers, QStringList({"2024000002", "2024000003", "2024000004", "2024000009"}));
    QCOMPARE(list->key(), current);
    QCOMPARE(sumsLine(pdf).join(u' '), QStringLiteral("CELKEM 1 740,10 70,00 80,10"));

    // A text that would be a condition if it were read again as one.
    data::SalesFilter{{}, {}, {}, {}, QStringLiteral("x' OR '1'='1")}.applyTo(*list);
    pdf = print();
    numbers.clear();
    for (const PdfWord &w : pdf.words) {
        if (w.text.startsWith(QStringLiteral("20240000")))
            numbers << w.text;
    }
    QCOMPARE(numbers, QStringList({"2024000009"}));
}

// A non-payer's long text wraps within its column: nothing of it reaches
// the total's column.
void TstSalesOverview::longTextWrapsBeforeTheTotal()
{
    Sale s{"2024000010", at(10, 10), "Oprava jízdního kola včetně výměny řetězu, přehazovačky, obou plášťů a seřízení brzd", {}};
    s.amounts[13] = 99999999.99;
    open(false, {s});
    const PdfText pdf = print();
    const PdfWord total = pdf.first(QStringLiteral("999,99"));
    const PdfWord sale = pdf.first(QStringLiteral("2024000010"));
    QVERIFY(!total.text.isEmpty());
    double lowest = 0;
    for (const QString &word : QString::fromUtf8(s.text).split(u' ')) {
        const PdfWord w = pdf.first(word);
        QVERIFY2(!w.text.isEmpty(), qPrintable(word));
        QVERIFY2(w.xMin >= 60.8 - testing::kTolerance, qPrintable(word));
        QVERIFY2(w.xMax < pdf.first(QStringLiteral("99")).xMin, qPrintable(word));
        lowest = std::max(lowest, w.yMin);
    }
    QVERIFY(lowest > sale.yMin + 3); // wrapped onto a second line
    QVERIFY(pdf.first(QStringLiteral("CELKEM")).yMin > lowest);
}

// Every page has the frame and its number; the sums come once, at the end.
void TstSalesOverview::manySalesContinueOnNextPages()
{
    QList<Sale> sales;
    QList<QByteArray> numbers;
    for (int i = 0; i < 100; ++i)
        numbers << QByteArray::number(3000 + i);
    for (int i = 0; i < 100; ++i) {
        Sale s{numbers[i].constData(), QDateTime(QDate(2024, 4, 1), QTime(8, 0)).addSecs(60 * i), "", {}};
        s.amounts[13] = 1.01;
        sales << s;
    }
    open(false, sales);
    const PdfText pdf = print();
    QCOMPARE(pdf.pages.size(), 2);
    QCOMPARE(pdf.all(QStringLiteral("Strana:")).size(), 2);
    QCOMPARE(pdf.all(QStringLiteral("Doklad")).size(), 2);
    QCOMPARE(pdf.all(QStringLiteral("CELKEM")).size(), 1);
    QCOMPARE(pdf.all(QStringLiteral("CELKEM")).first().page, 1);
    QCOMPARE(sumsLine(pdf).join(u' '), QStringLiteral("CELKEM 101,00 0,00 0,00"));
}

QTEST_MAIN(TstSalesOverview)
#include "tst_salesoverview.moc"
