/*
 * Prints fixed sales through the three receipt layouts, either into a QPdfWriter or a PDF-format
 * QPrinter, and reads the PDF back as words, each with its page and box in millimetres. The tests
 * then check which texts appear, where they sit, how long values wrap, how a long receipt pages,
 * and how tall a roll page ends up. bakerSale and saleOfKind build the sales, and printed() takes
 * most tests from a sale to a PdfText. matchesExpectation compares whole pages with saved dump
 * files that the same dump format can also rewrite.
 */
#include "print/receiptlayouts.h"
#include "tst_report_pdf.h"

#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using core::Money;
using print::ReceiptItem;
using print::ReceiptSale;
using testing::PdfText;
using testing::PdfWord;

namespace {

// Allowed deviation, in millimetres, between a measured word edge and the expected one. Both
// matchesExpectation and positions use it, so a drift of 0.4 mm passes and 0.6 mm fails.
constexpr double kTolerance = 0.5; // mm

// Fixed codes shared by the sale and by the position rows. Those rows look the codes up whole or
// split them at fixed character counts, so the rows depend on the codes' length.
const QString kFik = QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9125-ff");
const QString kBkp = QStringLiteral("03ec1d0e-6d9f77fb-1d798ccb-f4739666-a4069bc3");

// Gives the same PKP on every call, so bands can search for the exact whole code. 7 and 64 have no
// common factor, so the index (i*7+3)%64 walks through all 64 letters before repeating: i = 0
// takes index 3, i = 1 index 10.
QString pkp()
{
    // 344 characters, as a signature in base64 is.
    QString s;
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    for (int i = 0; i < 342; ++i)
        s += alphabet[(i * 7 + 3) % 64];
    return s + QStringLiteral("==");
}

// Every item gets the number "1001", and its price is derived as qty × price. For example, 10 ×
// 3.45 gives 34.5, which prints as "34,50". The unit defaults to "ks".
ReceiptItem item(const QString &text, const QString &typ, double qty, double price, const QString &mj = QStringLiteral("ks"))
{
    ReceiptItem i;
    i.cislo = QStringLiteral("1001");
    i.text = text;
    i.typ = typ;
    i.mj = mj;
    i.mnozstvi = qty;
    i.cenaJedn = Money::fromDouble(price);
    i.cena = Money::fromDouble(qty * price);
    return i;
}

// A baker's sale of four items at the three rates and exempt, registered.
ReceiptSale bakerSale()
{
    ReceiptSale r;
    r.id = 7;
    r.cislo = QStringLiteral("2022000123");
    r.datum = QDateTime(QDate(2022, 12, 31), QTime(14, 5, 9));
    r.text = QStringLiteral("stůl 4");
    r.firma = QStringLiteral("Pekařství U Vrby s.r.o.");
    r.adresa = QStringLiteral("Hlavní 12, 110 00 Praha 1");
    r.dic = QStringLiteral("CZ12345678");
    r.provozovna = 11;
    r.pokladna = QStringLiteral("P1");
    r.paticka = QStringLiteral("Na shledanou");
    r.rates = {21, 15, 10};
    // One item per class A to D. The leading letter of typ is what the layouts key the VAT text
    // on, as itemVatText's rows with a bare "C" show.
    r.items = {item(QStringLiteral("Chléb kmínový"), QStringLiteral("A Základní sazba"), 1, 1573),
               item(QStringLiteral("Rohlík"), QStringLiteral("B Snížená sazba 1"), 10, 3.45),
               item(QStringLiteral("Noviny"), QStringLiteral("C Snížená sazba 2"), 1, 22),
               item(QStringLiteral("Poukázka"), QStringLiteral("D Osvobozeno"), 1, 250)};
    // zaklad and dph hold one amount per entry of rates, in the same order: 21, 15 and 10 %. The
    // exempt 250 is kept apart in osvobozeno. celkem is the sum of the four item prices: 1573 +
    // 34.5 + 22 + 250 = 1879.5.
    r.zaklad = {Money::fromDouble(1573), Money::fromDouble(34.5), Money::fromDouble(22)};
    r.dph = {Money::fromDouble(273), Money::fromDouble(4.5), Money::fromDouble(2)};
    r.osvobozeno = Money::fromDouble(250);
    r.celkem = Money::fromDouble(1879.5);
    r.bkp = kBkp;
    r.pkp = pkp();
    r.fik = kFik;
    r.sendingSuspended = false;
    return r;
}

// Any kind not named here, such as "registered", returns the baker's sale unchanged, still
// carrying its FIK. The 2024 date set for pending and suspended sales matters: bands expects
// layout 3 to drop the EET codes for receipts from 2023 on.
ReceiptSale saleOfKind(const QString &kind)
{
    ReceiptSale r = bakerSale();
    // "nonpayer" goes through this branch and through its own below, so it also loses its FIK and
    // moves to 2024.
    if (kind == u"pending" || kind == u"nonpayer") {
        r.fik.clear();
        r.datum = QDateTime(QDate(2024, 3, 1), QTime(9, 0, 0));
    }
    if (kind == u"suspended") {
        r.fik.clear();
        r.pkp.clear();
        r.bkp = QStringLiteral("-");
        r.sendingSuspended = true;
        r.datum = QDateTime(QDate(2024, 3, 1), QTime(9, 0, 0));
    }
    if (kind == u"nonpayer") {
        r.platceDPH = false;
        r.zaklad = {};
        r.dph = {};
    }
    return r;
}

// Converts a test's layout number into PrintReceiptLayout's mode. Layout 1 is printed with mode 0,
// while layouts 2 and 3 pass their own numbers, so printed() never asks for mode 1.
int modeOfLayout(int layout) { return layout == 1 ? 0 : layout; }

// Prints the sale to a PDF on A4 and reads it back. KASOLKA_KEEP_PDF names
// a folder that keeps the PDF as `name`.pdf, to be looked at.
PdfText printed(const ReceiptSale &sale, int layout, const QString &name = QString())
{
    // The folder and the PDF in it are removed when the function returns, so both the copy and
    // readPdf must happen inside.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
    {
        // The writer lives in its own block so that it is destroyed, finishing the file, before
        // the file is copied or read.
        QPdfWriter writer(path);
        print::PrintReceiptLayout(sale, modeOfLayout(layout), writer);
    }
    // The PDF is kept only when both the variable and a name are given; positions and bands pass
    // no name. QFile::copy does not overwrite, so a file left from an earlier run stays as it was.
    const QString keep = qEnvironmentVariable("KASOLKA_KEEP_PDF");
    if (!keep.isEmpty() && !name.isEmpty())
        QFile::copy(path, keep + QLatin1Char('/') + name + QStringLiteral(".pdf"));
    return testing::readPdf(path);
}

// Whether the words of the text appear in the PDF in this order (other
// words may lie between them: a column beside a wrapped text).
bool hasInOrder(const PdfText &pdf, const QString &text)
{
    // Non-breaking spaces become plain ones before the split. "1 879,50 Kč" therefore asks for the
    // words "1", "879,50" and "Kč" whichever space it was written with.
    const QStringList wanted = QString(text).replace(QChar(0x00A0), QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // This is a greedy subsequence match: i advances only on the next wanted word, so repeated
    // words are matched in turn. Empty text wants no words and is always found.
    int i = 0;
    for (const PdfWord &w : pdf.words) {
        if (i < wanted.size() && w.text == wanted[i])
            ++i;
    }
    return i == wanted.size();
}

QString expectedPath(const QString &name)
{
    // The folder comes from the compile-time macro KASOLKA_EXPECTED_DIR. The name
    // "layout2-pending" thus gives that folder's layout2-pending.txt.
    return QStringLiteral(KASOLKA_EXPECTED_DIR "/") + name + QStringLiteral(".txt");
}

// The dump starts with one "page W x H" line per page, followed by one tab-separated line per
// word: page, xMin, yMin, text, with one decimal. matchesExpectation both writes and parses this
// format, so the two must change together.
QString dump(const PdfText &pdf)
{
    QString out;
    for (const QSizeF &p : pdf.pages)
        out += QStringLiteral("page %1 x %2\n").arg(p.width(), 0, 'f', 1).arg(p.height(), 0, 'f', 1);
    for (const PdfWord &w : pdf.words)
        out += QStringLiteral("%1\t%2\t%3\t%4\n").arg(w.page).arg(w.xMin, 0, 'f', 1).arg(w.yMin, 0, 'f', 1).arg(w.text);
    return out;
}

} // namespace

// The receipt layouts printed to PDF and read back: the texts each layout
// shows and where, the band conditions, the item VAT texts, and the paper
// of a receipt printer.
class TstReceiptLayouts : public QObject
{
    Q_OBJECT

private slots:
    void matchesExpectation_data();
    void matchesExpectation();
    void positions_data();
    void positions();
    void bands_data();
    void bands();
    void itemVatText_data();
    void itemVatText();
    void everyItemPrintsWhateverItsClass_data();
    void everyItemPrintsWhateverItsClass();
    void withoutDicNoTaxDocumentTitle_data();
    void withoutDicNoTaxDocumentTitle();
    void ratesOfTheSalesPeriod();
    void nothingIsCut_data();
    void nothingIsCut();
    void czechNumbersAndDates();
    void longReceiptContinuesOnNextPage();
    void rollEndsWhereTheReceiptEnds_data();
    void rollEndsWhereTheReceiptEnds();
    void noSaleNothingPrinted();
};

// The loops make 3 layouts × 4 kinds = 12 rows. Each row name, such as "layout2-pending", is also
// the name of its expectation file.
void TstReceiptLayouts::matchesExpectation_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("kind");
    for (int layout = 1; layout <= 3; ++layout) {
        for (const char *kind : {"registered", "pending", "suspended", "nonpayer"})
            QTest::addRow("layout%d-%s", layout, kind) << layout << QString::fromLatin1(kind);
    }
}

// Whole receipts against saved pages (words with their top left corners).
// KASOLKA_UPDATE_EXPECTED=1 writes the pages instead, to be looked at.
void TstReceiptLayouts::matchesExpectation()
{
    QFETCH(int, layout);
    QFETCH(QString, kind);
    const PdfText pdf = printed(saleOfKind(kind), layout, QStringLiteral("layout%1-%2").arg(layout).arg(kind));
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    const QString path = expectedPath(QStringLiteral("layout%1-%2").arg(layout).arg(kind));
    // With the variable set, the file is rewritten from the current print and the row is skipped,
    // so nothing is compared in that run.
    if (qEnvironmentVariableIsSet("KASOLKA_UPDATE_EXPECTED")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dump(pdf).toUtf8());
        QSKIP("expectation written");
    }
    QFile f(path);
    // A missing expectation file fails the row and names its path.
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList expectedWords;
    QList<QPointF> expectedPos;
    QStringList expectedPages;
    // Page lines are kept whole and compared as text. Each word line splits into page, x, y and
    // text. Words are compared as "page text", so a word that moves to another page fails even at
    // the same position.
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("page "))) {
            expectedPages.append(line);
            continue;
        }
        const QStringList parts = line.split(QLatin1Char('\t'));
        expectedWords.append(parts[0] + QLatin1Char(' ') + parts[3]);
        expectedPos.append(QPointF(parts[1].toDouble(), parts[2].toDouble()));
    }
    // The actual page lines come from the same dump, so both sides are rounded to one decimal
    // alike, e.g. "210.0 x 297.0".
    QStringList actualPages = dump(pdf).split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^page ")));
    QCOMPARE(actualPages, expectedPages);
    QStringList actualWords;
    for (const PdfWord &w : pdf.words)
        actualWords.append(QString::number(w.page) + QLatin1Char(' ') + w.text);
    // The word lists are compared before the positions. The loop below indexes expectedPos by the
    // actual word's index, which holds only once the lists match.
    QCOMPARE(actualWords, expectedWords);
    for (int i = 0; i < pdf.words.size(); ++i) {
        const PdfWord &w = pdf.words[i];
        const QString where = QStringLiteral("%1 at %2, %3; expected %4, %5")
                                  .arg(w.text).arg(w.xMin).arg(w.yMin).arg(expectedPos[i].x()).arg(expectedPos[i].y());
        // Both the x and the y of the word's top left corner must lie within kTolerance.
        QVERIFY2(qAbs(w.xMin - expectedPos[i].x()) <= kTolerance && qAbs(w.yMin - expectedPos[i].y()) <= kTolerance,
                 qPrintable(where));
    }
}

void TstReceiptLayouts::positions_data()
{
    // Where the layouts place their texts: x on the paper (the left margin
    // plus the layout's x; a right-aligned value by its right edge), y from
    // the top of the band's first row: the document label for the sale and
    // item bands, the total's label, the VAT summary's first "Základ". The
    // word is looked for at or below its anchor.
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("right");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("dy");

    // Rows step down by about 4.23 mm, so dy values of 4.2, 8.5, 12.7 and 16.9 mean one to four
    // rows below the anchor, within tolerance. For example, "1 item Cena" expects the right edge
    // of Rohlík's "34,50" at 10 + 147.1 = 157.1 mm, on the second item row at 37.0. That is one
    // row below the first item's "1001" at 32.8.
    const double m1 = 10, m2 = 3; // layout 1's margin, "LevyOkraj"
    QTest::newRow("1 Cislo") << 1 << "Daňový" << "2022000123" << false << m1 + 27.5 << 0.0;
    QTest::newRow("1 date label") << 1 << "Daňový" << "Přijetí" << false << m1 + 112.2 << 0.0;
    QTest::newRow("1 Datum") << 1 << "Daňový" << "31.12.2022" << false << m1 + 139.7 << 0.0;
    QTest::newRow("1 DIČ label") << 1 << "Daňový" << "DIČ:" << false << m1 + 4.2 << 4.2;
    QTest::newRow("1 DIČ") << 1 << "Daňový" << "CZ12345678" << false << m1 + 27.5 << 4.2;
    QTest::newRow("1 Provozovna") << 1 << "Daňový" << "Provozovna:" << false << m1 + 4.2 << 8.5;
    QTest::newRow("1 Provozovna value") << 1 << "Daňový" << "11" << false << m1 + 27.5 << 8.5;
    QTest::newRow("1 Pokladna") << 1 << "Daňový" << "Pokladna:" << false << m1 + 55.0 << 8.5;
    QTest::newRow("1 Pokladna value") << 1 << "Daňový" << "P1" << false << m1 + 69.8 << 8.5;
    QTest::newRow("1 Režim") << 1 << "Daňový" << "Režim:" << false << m1 + 112.2 << 8.5;
    QTest::newRow("1 Režim value") << 1 << "Daňový" << "běžný" << false << m1 + 139.7 << 8.5;
    QTest::newRow("1 BKP") << 1 << "Daňový" << kBkp << false << m1 + 27.5 << 12.7;
    QTest::newRow("1 FIK label") << 1 << "Daňový" << "FIK:" << false << m1 + 112.2 << 12.7;
    QTest::newRow("1 FIK") << 1 << "Daňový" << kFik << false << m1 + 118.5 << 12.7;
    QTest::newRow("1 Text") << 1 << "Daňový" << "stůl" << false << m1 + 27.5 << 16.9;
    QTest::newRow("1 heading Množství") << 1 << "Daňový" << "Množství" << false << m1 + 74.1 << 23.3;
    QTest::newRow("1 heading Cena/MJ") << 1 << "Daňový" << "Cena/MJ" << false << m1 + 105.8 << 23.3;
    QTest::newRow("1 heading Typ") << 1 << "Daňový" << "Typ" << false << m1 + 152.4 << 23.3;
    QTest::newRow("1 item Cislo") << 1 << "Daňový" << "1001" << false << m1 + 4.2 << 32.8;
    QTest::newRow("1 item Text") << 1 << "Daňový" << "Chléb" << false << m1 + 19.1 << 32.8;
    QTest::newRow("1 item Cena") << 1 << "Daňový" << "34,50" << true << m1 + 147.1 << 37.0;
    QTest::newRow("1 item CenaJedn") << 1 << "Daňový" << "3,45" << true << m1 + 117.5 << 37.0;
    QTest::newRow("1 item Mnozstvi") << 1 << "Daňový" << "10,00" << true << m1 + 85.7 << 37.0;
    QTest::newRow("1 item MJ") << 1 << "Daňový" << "ks" << false << m1 + 88.9 << 32.8;
    QTest::newRow("1 item Typ") << 1 << "Daňový" << "B" << false << m1 + 152.4 << 37.0;
    // The total is printed with a space as thousands separator, which makes "1 879,50" two words,
    // so the rows look for "879,50".
    QTest::newRow("1 total") << 1 << "Celkem" << "879,50" << true << m1 + 147.4 << 0.0;
    QTest::newRow("1 total Kč") << 1 << "Celkem" << "Kč" << false << m1 + 148.7 << 0.0;
    QTest::newRow("1 base 21") << 1 << "Základ" << "300,00" << true << m1 + 38.4 << 0.0;
    QTest::newRow("1 VAT label") << 1 << "Základ" << "DPH" << false << m1 + 44.5 << 0.0;
    QTest::newRow("1 VAT 21") << 1 << "Základ" << "273,00" << true << m1 + 76.5 << 0.0;
    QTest::newRow("1 VAT 15") << 1 << "Základ" << "4,50" << true << m1 + 76.5 << 4.2;
    QTest::newRow("1 base 10") << 1 << "Základ" << "20,00" << true << m1 + 38.4 << 8.5;
    QTest::newRow("1 base 0") << 1 << "Základ" << "250,00" << true << m1 + 38.4 << 12.7;

    QTest::newRow("2 Cislo") << 2 << "Daňový" << "2022000123" << false << m2 + 26.2 << 0.0;
    QTest::newRow("2 Datum") << 2 << "Daňový" << "31.12.2022" << false << m2 + 26.2 << 4.2;
    QTest::newRow("2 DIČ") << 2 << "Daňový" << "CZ12345678" << false << m2 + 26.2 << 8.5;
    QTest::newRow("2 Provozovna") << 2 << "Daňový" << "11" << false << m2 + 26.2 << 12.7;
    QTest::newRow("2 Pokladna") << 2 << "Daňový" << "P1" << false << m2 + 26.2 << 16.9;
    QTest::newRow("2 Režim") << 2 << "Daňový" << "běžný" << false << m2 + 26.2 << 21.2;
    QTest::newRow("2 FIK") << 2 << "Daňový" << kFik << false << m2 + 8.5 << 25.4;
    QTest::newRow("2 BKP label") << 2 << "Daňový" << "BKP:" << false << m2 + 0.8 << 29.6;
    // Layout 2 is expected to break the BKP after 36 characters and put the rest one row lower at
    // the same x.
    QTest::newRow("2 BKP 1") << 2 << "Daňový" << kBkp.left(36) << false << m2 + 8.5 << 29.6;
    QTest::newRow("2 BKP 2") << 2 << "Daňový" << kBkp.mid(36) << false << m2 + 8.5 << 33.9;
    QTest::newRow("2 sale text") << 2 << "Daňový" << "stůl" << false << m2 + 0.8 << 40.0;
    QTest::newRow("2 item Mnozstvi") << 2 << "Rohlík" << "10,00" << true << m2 + 65.1 << 0.0;
    QTest::newRow("2 item MJ") << 2 << "Rohlík" << "ks" << false << m2 + 66.1 << 0.0;
    QTest::newRow("2 item CenaJedn") << 2 << "Rohlík" << "3,45" << true << m2 + 20.1 << 4.2;
    QTest::newRow("2 item Cena") << 2 << "Rohlík" << "34,50" << true << m2 + 47.6 << 4.2;
    QTest::newRow("2 item VAT text") << 2 << "Rohlík" << "DPH" << false << m2 + 50.3 << 4.2;
    QTest::newRow("2 total") << 2 << "Celkem" << "879,50" << true << m2 + 62.4 << 0.0;
    QTest::newRow("2 total Kč") << 2 << "Celkem" << "Kč" << false << m2 + 64.0 << 0.0;
    QTest::newRow("2 base 21") << 2 << "Základ" << "300,00" << true << m2 + 34.1 << 0.0;
    QTest::newRow("2 VAT label") << 2 << "Základ" << "DPH" << false << m2 + 39.7 << 0.0;
    QTest::newRow("2 VAT 15") << 2 << "Základ" << "4,50" << true << m2 + 68.5 << 4.2;
    QTest::newRow("2 base 0") << 2 << "Základ" << "250,00" << true << m2 + 34.1 << 12.7;

    // Layout 3 titles the receipt "Daň." and gives the date label and the date rows of their own
    // at the left.
    QTest::newRow("3 Cislo") << 3 << "Daň." << "2022000123" << false << m2 + 21.2 << 0.0;
    QTest::newRow("3 date label") << 3 << "Daň." << "Přijetí" << false << m2 + 0.8 << 4.2;
    QTest::newRow("3 Datum") << 3 << "Daň." << "31.12.2022" << false << m2 + 0.8 << 8.5;
    QTest::newRow("3 DIČ") << 3 << "Daň." << "CZ12345678" << false << m2 + 21.2 << 12.7;
    QTest::newRow("3 Provozovna") << 3 << "Daň." << "11" << false << m2 + 21.2 << 16.9;
    QTest::newRow("3 Pokladna") << 3 << "Daň." << "P1" << false << m2 + 21.2 << 21.2;
    QTest::newRow("3 Režim") << 3 << "Daň." << "běžný" << false << m2 + 21.2 << 25.4;
    // Layout 3 breaks the FIK after 24 characters and the BKP after 22. Each continuation goes one
    // row lower, starting one row below "běžný".
    QTest::newRow("3 FIK 1") << 3 << "Daň." << kFik.left(24) << false << m2 + 8.5 << 25.4 + 4.2;
    QTest::newRow("3 FIK 2") << 3 << "Daň." << kFik.mid(24) << false << m2 + 8.5 << 25.4 + 8.5;
    QTest::newRow("3 BKP 1") << 3 << "Daň." << kBkp.left(22) << false << m2 + 8.5 << 25.4 + 12.7;
    QTest::newRow("3 BKP 2") << 3 << "Daň." << kBkp.mid(22) << false << m2 + 8.5 << 25.4 + 16.9;
    QTest::newRow("3 item Mnozstvi") << 3 << "Rohlík" << "10,00" << true << m2 + 12.4 << 4.2;
    QTest::newRow("3 item MJ") << 3 << "Rohlík" << "ks" << false << m2 + 13.2 << 4.2;
    QTest::newRow("3 item Cena") << 3 << "Rohlík" << "34,50" << true << m2 + 34.9 << 4.2;
    QTest::newRow("3 item VAT text") << 3 << "Rohlík" << "15%" << false << m2 + 37.6 << 4.2;
    QTest::newRow("3 total") << 3 << "Celkem:" << "879,50" << true << m2 + 41.3 << 0.0;
    QTest::newRow("3 total Kč") << 3 << "Celkem:" << "Kč" << false << m2 + 42.3 << 0.0;
    QTest::newRow("3 base 21") << 3 << "Základ" << "300,00" << true << m2 + 44.7 << 0.0;
    QTest::newRow("3 VAT 21") << 3 << "Základ" << "273,00" << true << m2 + 44.7 << 4.2;
    QTest::newRow("3 base 15") << 3 << "Základ" << "30,00" << true << m2 + 44.7 << 8.5;
    QTest::newRow("3 VAT 10") << 3 << "Základ" << "2,00" << true << m2 + 44.7 << 21.2;
    QTest::newRow("3 base 0") << 3 << "Základ" << "250,00" << true << m2 + 44.7 << 25.4;
}

void TstReceiptLayouts::positions()
{
    QFETCH(int, layout);
    QFETCH(QString, anchor);
    QFETCH(QString, word);
    QFETCH(bool, right);
    QFETCH(double, x);
    QFETCH(double, dy);
    const PdfText pdf = printed(bakerSale(), layout);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    // The anchor is the first occurrence of its word; if it is missing, the row fails and shows
    // the whole text.
    const PdfWord a = pdf.first(anchor);
    QVERIFY2(!a.text.isEmpty(), qPrintable(pdf.joined()));
    PdfWord w;
    for (const PdfWord &o : pdf.words) {
        // The search takes the first match on the anchor's page that lies at most 0.3 mm above it.
        // A word on the anchor's own row therefore counts, while an earlier occurrence higher up,
        // in another band, is passed over.
        if (o.text == word && o.page == a.page && o.yMin > a.yMin - 0.3) {
            w = o;
            break;
        }
    }
    QVERIFY2(!w.text.isEmpty(), qPrintable(word + QStringLiteral(" not in: ") + pdf.joined()));
    // Right-aligned values are measured by their right edge, since their left edge moves with the
    // width of the number.
    const double actualX = right ? w.xMax : w.xMin;
    QVERIFY2(qAbs(actualX - x) <= kTolerance, qPrintable(QStringLiteral("x %1, expected %2").arg(actualX).arg(x)));
    const double actualDy = w.yMin - a.yMin;
    QVERIFY2(qAbs(actualDy - dy) <= kTolerance, qPrintable(QStringLiteral("dy %1, expected %2").arg(actualDy).arg(dy)));
}

void TstReceiptLayouts::bands_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // These words belong to the VAT summary, which only a VAT payer's receipt prints.
    const QStringList vat{"Základ", "21%"};
    for (int layout = 1; layout <= 3; ++layout) {
        // Layout 3 uses shorter title and number labels than layouts 1 and 2.
        const QString doc = layout == 3 ? "Daň." : "Daňový";
        const QString plainDoc = layout == 3 ? "č.:" : "číslo:";
        // A registered sale carries a FIK, so its receipt shows no PKP band and no non-payer
        // wording. A pending sale must show the whole PKP.
        QTest::addRow("%d registered: no PKP", layout) << layout << "registered" << QStringList{doc, "DUZP:", "Na", "shledanou"} + vat
                                                       << QStringList{"PKP:", "neplátce"};
        QTest::addRow("%d pending: PKP", layout) << layout << "pending" << QStringList{"PKP:", "<PKP>"} << QStringList{};
        QTest::addRow("%d suspended: no PKP band", layout) << layout << "suspended" << QStringList{"Na"} << QStringList{"PKP:"};
        // A non-payer's receipt is titled "Doklad" with the plain number label. It has no VAT
        // summary and no DUZP, and it shows the PKP because it has no FIK.
        QTest::addRow("%d non-payer", layout) << layout << "nonpayer" << QStringList{"Doklad", plainDoc, "tržby:", "neplátce", "<PKP>"}
                                              << QStringList{doc, "DUZP:", "Základ", "21%"};
    }
    // From 2023 the 58 mm receipt leaves out the EET codes (not the line below them).
    QTest::newRow("3 pending 2024: no EET codes") << 3 << "pending" << QStringList{"PKP:"} << QStringList{"BKP:", "Režim:"};
    // The same 2024 pending sale keeps its BKP and "Režim:" on layout 2.
    QTest::newRow("2 pending 2024: EET codes") << 2 << "pending" << QStringList{"BKP:", "Režim:"} << QStringList{};
    // Printed while sending is suspended: "-" stands for the BKP.
    QTest::newRow("1 suspended: BKP -") << 1 << "suspended" << QStringList{"BKP:", "-"} << QStringList{};
    QTest::newRow("2 suspended: BKP -") << 2 << "suspended" << QStringList{"BKP:", "-"} << QStringList{};
}

void TstReceiptLayouts::bands()
{
    QFETCH(int, layout);
    QFETCH(QString, kind);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const PdfText pdf = printed(saleOfKind(kind), layout);
    for (const QString &t : present) {
        // Spaces are removed from the joined text, so a PKP broken across several lines still
        // matches as one string.
        if (t == u"<PKP>") // the whole code, however its lines are broken
            QVERIFY2(pdf.joined().remove(QLatin1Char(' ')).contains(pkp()), qPrintable(pdf.joined()));
        else
            QVERIFY2(pdf.has(t), qPrintable(t + QStringLiteral(" missing in: ") + pdf.joined()));
    }
    // Absent words are checked one by one, as whole words.
    for (const QString &t : absent)
        QVERIFY2(!pdf.has(t), qPrintable(t + QStringLiteral(" printed in: ") + pdf.joined()));
    // The footer prints below every other band, whichever of them printed.
    QVERIFY(pdf.first(QStringLiteral("shledanou")).yMin >= pdf.words.last().yMin - 0.01);
}

void TstReceiptLayouts::itemVatText_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("payer");
    QTest::addColumn<QString>("typ");
    QTest::addColumn<QString>("expected");

    // Layouts 2 and 3 key on the first letter of the class and ignore the rest of the stored text.
    // The percentages follow the sale's rates of 21, 15 and 10.
    QTest::newRow("2 A") << 2 << true << "A Základní sazba" << "DPH 21%";
    QTest::newRow("2 B") << 2 << true << "B Snížená sazba 1" << "DPH 15%";
    QTest::newRow("2 C") << 2 << true << "C" << "DPH 10%";
    QTest::newRow("2 D") << 2 << true << "D Osvobozeno" << "DPH 0%";
    QTest::newRow("2 E") << 2 << true << "E" << "cestovní služba";
    QTest::newRow("2 G") << 2 << true << "G" << "použ.zb. 15%";
    QTest::newRow("2 I") << 2 << true << "I" << "k násl.čerpání";
    QTest::newRow("2 J") << 2 << true << "J" << "následné čerpání";
    QTest::newRow("3 A") << 3 << true << "A" << "21%";
    QTest::newRow("3 D") << 3 << true << "D" << "0%";
    QTest::newRow("3 E") << 3 << true << "E" << "cest.sl.";
    QTest::newRow("3 H") << 3 << true << "H" << "p.z.10%";
    QTest::newRow("3 I") << 3 << true << "I" << "k n.č.";
    QTest::newRow("3 J") << 3 << true << "J" << "n.č.";
    QTest::newRow("1 payer: as stored") << 1 << true << "B Snížená sazba 1" << "B Snížená sazba 1";
    QTest::newRow("empty") << 2 << true << "" << "";
    // An empty class, or a letter outside A–J, gives an empty text on every layout.
    QTest::newRow("letter outside A-J") << 2 << true << "Z Mimo" << "";
    QTest::newRow("3 letter outside A-J") << 3 << true << "X" << "";
    for (int layout = 1; layout <= 3; ++layout) {
        QTest::addRow("%d non-payer A", layout) << layout << false << "A Základní sazba" << "BEZ DPH";
        QTest::addRow("%d non-payer I", layout) << layout << false << "I" << "k násl.čerpání";
        QTest::addRow("%d non-payer J", layout) << layout << false << "J" << "následné čerpání";
        QTest::addRow("%d non-payer empty", layout) << layout << false << "" << "";
    }
}

void TstReceiptLayouts::itemVatText()
{
    QFETCH(int, layout);
    QFETCH(bool, payer);
    QFETCH(QString, typ);
    QFETCH(QString, expected);
    ReceiptSale sale = bakerSale();
    sale.platceDPH = payer;
    // The test's layout number is passed as it stands, not through modeOfLayout.
    QCOMPARE(print::ReceiptItemVatText(sale, typ, layout), expected);
}

void TstReceiptLayouts::everyItemPrintsWhateverItsClass_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("layout 1") << 1;
    QTest::newRow("layout 2") << 2;
    QTest::newRow("layout 3") << 3;
}

// An item without a class or with an unknown one prints with no VAT text,
// and the items after it still print, each with its own text.
void TstReceiptLayouts::everyItemPrintsWhateverItsClass()
{
    QFETCH(int, layout);
    ReceiptSale sale = bakerSale();
    // A and B are known classes, while the empty class and "Q" are not. An item whose class yields
    // no text must not stop the items after it.
    sale.items = {item(QStringLiteral("Prvni"), QStringLiteral("A"), 1, 10), item(QStringLiteral("Druha"), QString(), 1, 10),
                  item(QStringLiteral("Treti"), QStringLiteral("Q"), 1, 10), item(QStringLiteral("Ctvrta"), QStringLiteral("B"), 1, 10)};
    const PdfText pdf = printed(sale, layout);
    for (const char *t : {"Prvni", "Druha", "Treti", "Ctvrta"})
        QVERIFY2(pdf.has(QString::fromLatin1(t)), t);
    if (layout == 1)
        return; // the payer's layout 1 prints the class as stored
    // Each item's second line: only the first and the fourth carry a VAT text.
    const QString rate21 = layout == 2 ? QStringLiteral("21%") : QStringLiteral("21%");
    const QString rate15 = QStringLiteral("15%");
    // Collects the words 2–6 mm below an item's text and right of 50 mm (layout 2) or 38 mm
    // (layout 3), which is the VAT-text column. Per the position rows, that column starts at 3 +
    // 50.3 = 53.3 mm in layout 2 and at 3 + 37.6 = 40.6 mm in layout 3. The words are joined with
    // spaces, so layout 2's two words compare as "DPH 21%".
    auto vatTextsBelow = [&](const QString &itemText) {
        const PdfWord w = pdf.first(itemText);
        QStringList found;
        for (const PdfWord &o : pdf.words) {
            if (o.page == w.page && o.yMin > w.yMin + 2 && o.yMin < w.yMin + 6 && o.xMin > (layout == 2 ? 50 : 38))
                found.append(o.text);
        }
        return found.join(QLatin1Char(' '));
    };
    QCOMPARE(vatTextsBelow(QStringLiteral("Prvni")), layout == 2 ? QStringLiteral("DPH ") + rate21 : rate21);
    QCOMPARE(vatTextsBelow(QStringLiteral("Druha")), QString());
    QCOMPARE(vatTextsBelow(QStringLiteral("Treti")), QString());
    QCOMPARE(vatTextsBelow(QStringLiteral("Ctvrta")), layout == 2 ? QStringLiteral("DPH ") + rate15 : rate15);
}

void TstReceiptLayouts::withoutDicNoTaxDocumentTitle_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("title");
    QTest::newRow("layout 1") << 1 << "Doklad číslo:";
    QTest::newRow("layout 2") << 2 << "Doklad číslo:";
    QTest::newRow("layout 3") << 3 << "Doklad č.:";
}

// Without its DIČ a receipt is not titled as a tax document, and no empty
// "DIČ:" label is left.
void TstReceiptLayouts::withoutDicNoTaxDocumentTitle()
{
    QFETCH(int, layout);
    QFETCH(QString, title);
    ReceiptSale sale = bakerSale();
    sale.tiskDIC = true;
    const PdfText pdf = printed(sale, layout);
    // The title is checked in the joined text because it spans two words; the absent texts are
    // checked as single words.
    QVERIFY2(pdf.joined().contains(title), qPrintable(pdf.joined()));
    for (const char *absent : {"DIČ:", "CZ12345678", "Daňový", "Daň.", "DUZP:"})
        QVERIFY2(!pdf.has(QString::fromUtf8(absent)), absent);
    // The sale's own wording, ending in "tržby:", is still printed without the DIČ.
    QVERIFY(pdf.has(QStringLiteral("tržby:")));
}

// The rates printed are those of the sale's own period.
void TstReceiptLayouts::ratesOfTheSalesPeriod()
{
    ReceiptSale sale = bakerSale();
    // The rates are set on the sale itself, so the summary must take them from there. No "12%" may
    // appear on any layout.
    sale.rates = {21, 15, 10};
    for (int layout = 1; layout <= 3; ++layout) {
        const QString text = printed(sale, layout).joined();
        QVERIFY2(text.contains(QStringLiteral("Základ 15%")) && text.contains(QStringLiteral("DPH 10%")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("12%")), qPrintable(text));
    }
    const QString text = printed(sale, 2).joined();
    // Layout 2 prints each item's VAT text with its rate, so the class B item shows "DPH 15%"
    // taken from sale.rates.
    QVERIFY(text.contains(QStringLiteral("DPH 15%"))); // the item of class B
}

void TstReceiptLayouts::nothingIsCut_data()
{
    QTest::addColumn<int>("layout");
    // The expected right edges: 10 + 190 = 200 mm on A4, 3 + 76.5 + 2.1 = 81.6 mm for layout 2,
    // and 3 + 46.8 = 49.8 mm for layout 3.
    QTest::addColumn<double>("right"); // the paper's printable right edge the texts stay within
    QTest::newRow("layout 1") << 1 << 10 + 190.0;
    QTest::newRow("layout 2") << 2 << 3 + 76.5 + 2.1; // the PKP box is 78.6 wide
    QTest::newRow("layout 3") << 3 << 3 + 46.8;
}

// Long company names, addresses and item texts wrap within the receipt,
// and a large quantity is printed whole.
void TstReceiptLayouts::nothingIsCut()
{
    QFETCH(int, layout);
    QFETCH(double, right);
    ReceiptSale sale = bakerSale();
    sale.firma = QStringLiteral("Pekařství a cukrářství U Staré vrby, Novák & synové, společnost s ručením omezeným");
    sale.adresa = QStringLiteral("Náměstí Svobody 1234/56, Horní Dolní u Kocourkova, 110 00 Praha 1 – Staré Město");
    sale.items = {item(QStringLiteral("Dort čokoládový s malinami a šlehačkou, velký, na objednávku pana Dvořáka"),
                       QStringLiteral("A"), 123456.75, 1)};
    const PdfText pdf = printed(sale, layout);
    // With a unit price of 1, both the quantity and the price are 123456.75. The quantity must
    // appear with its thousands separator, and each long text must appear word by word in order
    // across its wrapped lines.
    for (const QString &s : {sale.firma, sale.adresa, sale.items[0].text, QStringLiteral("123 456,75")})
        QVERIFY2(hasInOrder(pdf, s), qPrintable(s + QStringLiteral(" not whole in: ") + pdf.joined()));
    // Each word may reach at most 0.3 mm past the edge.
    for (const PdfWord &w : pdf.words)
        QVERIFY2(w.xMax <= right + 0.3, qPrintable(w.text + QStringLiteral(" ends at ") + QString::number(w.xMax)));
    // Layout 3's item numbers are below its wrapped text, not over it.
    if (layout == 3)
        QVERIFY(pdf.first(QStringLiteral("456,75")).yMin > pdf.first(QStringLiteral("Dvořáka")).yMin + 1);
}

void TstReceiptLayouts::czechNumbersAndDates()
{
    for (int layout = 1; layout <= 3; ++layout) {
        const PdfText pdf = printed(bakerSale(), layout);
        QVERIFY2(hasInOrder(pdf, QStringLiteral("31.12.2022 14:05:09")), qPrintable(pdf.joined()));
        QVERIFY2(hasInOrder(pdf, QStringLiteral("1 879,50 Kč")), qPrintable(pdf.joined()));
        QVERIFY2(hasInOrder(pdf, QStringLiteral("1 573,00")), qPrintable(pdf.joined()));
        QVERIFY2(hasInOrder(pdf, QStringLiteral("10,00 ks")), qPrintable(pdf.joined()));
    }
}

// A long receipt continues on a second page, below the page header again,
// and no item is lost or printed twice.
void TstReceiptLayouts::longReceiptContinuesOnNextPage()
{
    ReceiptSale sale = bakerSale();
    sale.items.clear();
    for (int i = 1; i <= 60; ++i)
        sale.items.append(item(QStringLiteral("Položka%1").arg(i), QStringLiteral("A"), 1, 1));
    // Sixty one-unit class A items are enough to overflow one A4 page of layout 1.
    const PdfText pdf = printed(sale, 1);
    QCOMPARE(pdf.pages.size(), 2);
    const QList<PdfWord> firma = pdf.all(QStringLiteral("Pekařství"));
    // The company name appears once per page at the same height, which shows that the page header
    // repeats.
    QCOMPARE(firma.size(), 2);
    QCOMPARE(firma[1].page, 1);
    QVERIFY(qAbs(firma[0].yMin - firma[1].yMin) < 0.01);
    int lastPage = 0;
    double lastY = 0;
    for (int i = 1; i <= 60; ++i) {
        const QList<PdfWord> w = pdf.all(QStringLiteral("Položka%1").arg(i));
        QCOMPARE(w.size(), 1);
        // Each item comes after the one before it: either on a later page or lower on the same
        // page. Together with the single hit per item, this rules out lost and repeated items.
        QVERIFY(w[0].page > lastPage || w[0].yMin > lastY);
        lastPage = w[0].page;
        lastY = w[0].yMin;
        // No item may reach into the 10 mm bottom margin of the 297 mm page.
        QVERIFY(w[0].yMax <= 297 - 10 + 0.01);
    }
    QCOMPARE(lastPage, 1);
    // On the second page, the last item lies below the repeated address.
    QVERIFY(pdf.first(QStringLiteral("Položka60")).yMin > pdf.all(QStringLiteral("Hlavní"))[1].yMin);
}

void TstReceiptLayouts::rollEndsWhereTheReceiptEnds_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<double>("width");
    QTest::newRow("80 mm") << 2 << 80.0;
    QTest::newRow("58 mm") << 3 << 58.0;
    QTest::newRow("A4 stays A4") << 2 << 210.0;
}

// On a roll the page ends 10 mm below the receipt's last line; a receipt
// printed on A4 keeps A4.
void TstReceiptLayouts::rollEndsWhereTheReceiptEnds()
{
    QFETCH(int, layout);
    QFETCH(double, width);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roll.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // Every row starts with a 297 mm tall page; only the roll widths are expected to get a
        // shorter one.
        printer.setPageSize(QPageSize(QSizeF(width, 297), QPageSize::Millimeter));
        // The layout number goes straight in as the mode, since 2 and 3 are the same in both
        // numberings.
        print::PrintReceiptLayout(saleOfKind(QStringLiteral("pending")), layout, printer);
    }
    const PdfText pdf = testing::readPdf(path);
    QCOMPARE(pdf.pages.size(), 1);
    QVERIFY(qAbs(pdf.pages[0].width() - width) < 0.5);
    // The 210 mm row must keep the full A4 height.
    if (width >= 210) {
        QVERIFY(qAbs(pdf.pages[0].height() - 297) < 0.5);
        return;
    }
    // bottom becomes the lowest bottom edge of any word.
    double bottom = 0;
    for (const PdfWord &w : pdf.words)
        bottom = std::max(bottom, w.yMax);
    QVERIFY2(pdf.pages[0].height() < 200, qPrintable(QString::number(pdf.pages[0].height())));
    // The page must end 9 to 12 mm below the last text. For example, text ending at 120 mm allows
    // a page height between 129 and 132 mm.
    QVERIFY2(pdf.pages[0].height() > bottom + 9 && pdf.pages[0].height() < bottom + 12,
             qPrintable(QStringLiteral("page %1, last text %2").arg(pdf.pages[0].height()).arg(bottom)));
    QVERIFY(pdf.has(QStringLiteral("shledanou")));
}

void TstReceiptLayouts::noSaleNothingPrinted()
{
    ReceiptSale sale = bakerSale();
    // A sale id of 0 means there is no sale to print.
    sale.id = 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.pdf"));
    {
        QPdfWriter writer(path);
        print::PrintReceiptLayout(sale, 0, writer);
        print::PrintReceiptLayout(bakerSale(), 1, writer); // mode 1 is the text receipt
    }
    // The test passes if the writer left no file or an empty one, since neither call is expected
    // to print a page.
    QVERIFY(!QFile::exists(path) || QFileInfo(path).size() == 0);
}

QTEST_MAIN(TstReceiptLayouts) // fonts need a GUI application
#include "tst_receiptlayouts.moc"
