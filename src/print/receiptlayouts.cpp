/*
 * Turns a ReceiptSale into a banded report and prints it through report::ReportEngine. The print
 * mode selects layout 1, 2 or 3. The ReceiptReport constructor first sets up the page: A4 margins,
 * or a roll width with levyOkraj as the left margin. prepare then fills one master row of printed
 * values, one row per item and the band flags. One declareLayout method then adds bands whose
 * Field names are keys of those rows; some bands hang on another band's `attached` list and are
 * gated by `when`. ReceiptPaperSize measures a receipt on the layout's roll paper, and
 * PrintReceiptLayout chooses A4 or a roll from the device's page width.
 */
#include "print/receiptlayouts.h"

#include "print/report/reportengine.h"

#include <QPagedPaintDevice>
#include <QPrinter>

namespace kasolka::print {

using namespace report;

namespace {

// The footer printed when the company's footer text (paticka) is empty.
const QString kThanks = QStringLiteral("Děkujeme Vám za Vaši návštěvu");

// Narrower than A4 (with a millimetre for rounding): a receipt roll.
constexpr double kRollBelow = 209;
// The width a layout uses and the receipt printer's paper it is made for.
constexpr double kWidth2 = 76.5;
constexpr double kWidth3 = 46.8;
// The smallest paper for layout 2 in ReceiptPaperSize; it widens when levyOkraj + kWidth2 + 0.5 mm
// is larger, e.g. levyOkraj 5 gives max(80, 82.0) = 82 mm.
constexpr double kPaper2 = 80;
// The smallest paper for layout 3; the default levyOkraj 3 gives 3 + 46.8 + 0.5 = 50.3 mm, so the
// width stays 58 mm.
constexpr double kPaper3 = 58;

QString piece(const QString &s, int from, int to) // characters from–to, counting from 1
{
    // Converts the 1-based inclusive range to mid's start and length: piece(s, 23, 66) is mid(22,
    // 44). A string shorter than `from` gives an empty piece, and a short tail gives a shorter
    // one.
    return s.mid(from - 1, to - from + 1);
}

// The pieces of the PKP joined by single spaces, so that the box wraps it
// at the same places on every printer.
QString pkpText(const QString &pkp, int pieceLength, int pieces)
{
    QStringList parts;
    // Pieces past the end of the code come out empty and are skipped, so a short code gets no
    // trailing spaces. A 90-character code with length 45 and 8 pieces gives two pieces and one
    // space. Characters beyond pieceLength × pieces are dropped.
    for (int i = 0; i < pieces; ++i) {
        const QString p = pkp.mid(i * pieceLength, pieceLength);
        if (!p.isEmpty())
            parts.append(p);
    }
    return parts.join(QLatin1Char(' '));
}

// Shorthand for the bold style used by the header's firm name and by the totals lines.
Element bold10(const Element &e) { return e.bold(10); }

} // namespace

int ReceiptLayoutOfMode(int tiskarna)
{
    // Mode 0 is layout 1, and modes 2 and 3 keep their number. Mode 1 and any other value give 0,
    // which makes PrintReceiptLayout print nothing.
    switch (tiskarna) {
    case 0:
        return 1;
    case 2:
        return 2;
    case 3:
        return 3;
    default:
        return 0;
    }
}

QString ReceiptItemVatText(const ReceiptSale &sale, const QString &typ, int layout)
{
    // An empty class has no first letter, so nothing is printed for it.
    if (typ.isEmpty())
        return QString();
    // Only the first letter counts, in either case: "b…" is class B.
    const QChar letter = typ.at(0).toUpper();
    if (!sale.platceDPH) {
        // A non-payer states no VAT rate.
        if (letter == u'I')
            return QStringLiteral("k násl.čerpání");
        if (letter == u'J')
            return QStringLiteral("následné čerpání");
        return QStringLiteral("BEZ DPH");
    }
    // Layout 1 prints a payer's class exactly as stored, unknown letters included.
    if (layout == 1)
        return typ;
    const bool narrow = layout == 3;
    // Indexes the sale's rates: with rates {21, 12, 12}, rate(0) is "21%" and rate(1) is "12%".
    auto rate = [&](int n) { return ReceiptSale::rateText(sale.rates[size_t(n)]) + QLatin1Char('%'); };
    switch (letter.unicode()) {
    case u'A':
    case u'B':
    case u'C':
        // A, B and C take rates 0, 1 and 2 (letter − 'A'). Only the narrow layout drops the
        // prefix, e.g. B gives "DPH 12%" on layout 2 and "12%" on layout 3.
        return (narrow ? QString() : QStringLiteral("DPH ")) + rate(letter.unicode() - u'A');
    case u'D':
        return narrow ? QStringLiteral("0%") : QStringLiteral("DPH 0%");
    case u'E':
        return narrow ? QStringLiteral("cest.sl.") : QStringLiteral("cestovní služba");
    case u'F':
    case u'G':
    case u'H':
        // F, G and H use the same three rates, counted from 'F'.
        return (narrow ? QStringLiteral("p.z.") : QStringLiteral("použ.zb. ")) + rate(letter.unicode() - u'F');
    case u'I':
        return narrow ? QStringLiteral("k n.č.") : QStringLiteral("k násl.čerpání");
    case u'J':
        return narrow ? QStringLiteral("n.č.") : QStringLiteral("následné čerpání");
    default:
        return QString(); // an unknown class states nothing rather than another item's rate
    }
}

ReceiptReport::ReceiptReport(const ReceiptSale &sale, int layout, double paperWidth) : m_layout(layout)
{
    PageSetup &page = m_report.page;
    // Layout 1 keeps the page's paper with fixed 10 mm margins. Layouts 2 and 3 take levyOkraj as
    // their left margin, and with a positive paperWidth they switch the page to a roll of that
    // width.
    if (layout == 1) {
        page.margins = QMarginsF(10, 10, 10, 10);
    } else {
        page.margins = QMarginsF(sale.levyOkraj, 3, 10, 10);
        if (paperWidth > 0) {
            page.paper.setWidth(paperWidth);
            page.roll = true;
        }
    }
    // Must run before declaring: the declare methods read the flags prepare sets, and `when`
    // copies them by value, so changing a flag later has no effect.
    prepare(sale);
    // The report holds the address of this member, as the item bands do for m_items, which is why
    // ReceiptReport cannot be copied.
    m_report.master = &m_master;
    if (layout == 1)
        declareLayout1();
    else if (layout == 2)
        declareLayout2();
    else
        declareLayout3();
}

void ReceiptReport::prepare(const ReceiptSale &s)
{
    const int l = m_layout;
    // Only a VAT payer that prints both the VAT summary and the DIČ issues a tax document. A payer
    // with rekapDPH set gets the plain document label and a date label without DUZP.
    const bool taxDocument = s.platceDPH && !s.rekapDPH && !s.tiskDIC;
    MapRows::Row v;
    // Empty for a payer; layout 3 uses the short form.
    v[QStringLiteral("PayerLabel")] = s.platceDPH ? QString() : l == 3 ? QStringLiteral("neplátce") : QStringLiteral("neplátce DPH");
    v[QStringLiteral("Firma")] = s.firma;
    v[QStringLiteral("Adresa")] = s.adresa;
    // With "TiskDIC" the receipt carries neither the DIČ nor its label.
    m_printDicLabel = !s.tiskDIC;
    v[QStringLiteral("DicValue")] = s.tiskDIC ? QString() : s.dic;
    v[QStringLiteral("Provozovna")] = QString::number(s.provozovna);
    v[QStringLiteral("Pokladna")] = s.pokladna;
    // Layout 3 breaks the BKP after 22 characters, the others after 36; each second line holds up
    // to 44 more (23–66 or 37–80).
    v[QStringLiteral("BKP1")] = l == 3 ? piece(s.bkp, 1, 22) : piece(s.bkp, 1, 36);
    v[QStringLiteral("BKP2")] = l == 3 ? piece(s.bkp, 23, 66) : piece(s.bkp, 37, 80);
    // The FIK in two lines of 24 and 39 characters; only layout 3 prints these two fields.
    v[QStringLiteral("FIK1")] = piece(s.fik, 1, 24);
    v[QStringLiteral("FIK2")] = piece(s.fik, 25, 63);
    v[QStringLiteral("Paticka")] = s.paticka.isEmpty() ? kThanks : s.paticka;
    // Without a FIK the PKP label and code are filled; with a FIK these keys are not set at all.
    if (s.fik.isEmpty()) {
        v[QStringLiteral("PKPLabel")] = QStringLiteral("PKP:");
        // On the 58 mm receipt a piece of 30 characters is wider than the
        // box (about 48 mm at 8 pt): the code is printed unbroken instead,
        // its lines filled to the box, so that no line ends with a stub.
        v[QStringLiteral("PKPText")] = l == 1 ? pkpText(s.pkp, 100, 4) : l == 2 ? pkpText(s.pkp, 45, 8) : s.pkp.left(360);
    }
    // Without the VAT summary or the DIČ a receipt is not a tax document.
    v[QStringLiteral("DocLabel")] = taxDocument ? (l == 3 ? QStringLiteral("Daň. doklad č.:") : QStringLiteral("Daňový doklad č.:"))
                                                : (l == 3 ? QStringLiteral("Doklad č.:") : QStringLiteral("Doklad číslo:"));
    v[QStringLiteral("DateLabel")] = taxDocument ? QStringLiteral("Přijetí tržby / DUZP:") : QStringLiteral("Přijetí tržby:");
    // Layout 3 needs no FIK and a non-empty PKP. The other layouts need no FIK and sending not
    // suspended, even when the PKP is empty.
    m_pkpBand = l == 3 ? s.fik.isEmpty() && !s.pkp.isEmpty() : s.fik.isEmpty() && !s.sendingSuspended;
    // Only layout 3 reads this flag. Its Režim/FIK/BKP block prints for sales dated before 2023,
    // and an invalid date (year 0) counts as one of them.
    m_eetBand = l != 3 || s.datum.date().year() < 2023;
    // Layouts 2 and 3 print the text band only when the sale has a text.
    m_textBand = l == 1 || !s.text.isEmpty();
    m_vatBand = s.platceDPH && !s.rekapDPH;
    // Keys are numbered 1–3 for rates 0–2. ZakladTisk is the gross amount less its VAT, e.g. 121 −
    // 21 = 100.
    for (int n = 0; n < 3; ++n) {
        const QString r = ReceiptSale::rateText(s.rates[size_t(n)]) + QLatin1Char('%');
        v[QStringLiteral("RateBase%1").arg(n + 1)] = QStringLiteral("Základ ") + r;
        v[QStringLiteral("RateVat%1").arg(n + 1)] = QStringLiteral("DPH ") + r;
        v[QStringLiteral("ZakladTisk%1").arg(n + 1)] = s.zakladTisk(n).toDouble();
        v[QStringLiteral("DPH%1").arg(n + 1)] = s.dph[size_t(n)].toDouble();
    }
    v[QStringLiteral("Cislo")] = s.cislo;
    v[QStringLiteral("Datum")] = s.datum;
    v[QStringLiteral("Text")] = s.text;
    v[QStringLiteral("Rezim")] = s.zjednRezim ? QStringLiteral("zjednodušený") : QStringLiteral("běžný");
    v[QStringLiteral("BKP")] = s.bkp;
    v[QStringLiteral("FIK")] = s.fik;
    v[QStringLiteral("Celkem")] = s.celkem.toDouble();
    v[QStringLiteral("Osvobozeno")] = s.osvobozeno.toDouble();
    // A receipt has exactly one master row.
    m_master.append(std::move(v));

    // One row per item, in the order of s.items; Typ is already the layout's VAT text.
    for (const ReceiptItem &item : s.items) {
        MapRows::Row r;
        r[QStringLiteral("Cislo")] = item.cislo;
        r[QStringLiteral("Text")] = item.text;
        r[QStringLiteral("Mnozstvi")] = item.mnozstvi;
        r[QStringLiteral("MJ")] = item.mj;
        r[QStringLiteral("CenaJedn")] = item.cenaJedn.toDouble();
        r[QStringLiteral("Cena")] = item.cena.toDouble();
        r[QStringLiteral("Typ")] = ReceiptItemVatText(s, item.typ, m_layout);
        m_items.append(std::move(r));
    }
}

namespace {

Band pageHeader(double y, double x, double width)
{
    Band header;
    header.kind = Band::Kind::PageHeader;
    header.elements = {bold10(Field(QStringLiteral("Firma")).centred(x, y, width))};
    Band address;
    address.elements = {Field(QStringLiteral("Adresa")).centred(x, 0, width)};
    header.attached.push_back(std::move(address));
    return header;
}

Band itemBand(const Rows &items, std::vector<Element> elements, double height)
{
    Band band;
    band.kind = Band::Kind::Detail;
    // The band keeps a pointer, so the rows must outlive the report; here they are a member of
    // ReceiptReport.
    band.rows = &items;
    band.printWhenEmpty = true; // the item band of a sale without items prints once, empty
    band.height = height;
    band.elements = std::move(elements);
    return band;
}

Band when(bool print, Band band)
{
    // The row index is ignored: the band prints for every row or for none, by the flag as it was
    // at declaration.
    band.printIf = [print](int) { return print; };
    return band;
}

const Format kAmount = Format::Amount;

// Where the VAT summary of the page layouts (1 and 2) puts its columns: a
// line, then per rate the base label and base, the VAT label and VAT.
struct VatColumns
{
    // Positions in mm within the layout. Labels start at an x, amounts are right-aligned at an x,
    // so their decimals line up.
    double lineX, lineLength;
    double labelX, baseRight, vatLabelX, vatRight;
};

Band vatSummary(const VatColumns &c)
{
    Band vat;
    vat.elements = {Line(c.lineX, 0, c.lineLength)};
    // The vertical offsets of the three rate rows; the 0% base follows at 14.8.
    const double rows[3] = {2.1, 6.3, 10.6};
    for (int n = 0; n < 3; ++n) {
        const QString k = QString::number(n + 1);
        vat.elements.push_back(Field(QStringLiteral("RateBase") + k).at(c.labelX, rows[n]));
        vat.elements.push_back(Field(QStringLiteral("ZakladTisk") + k, kAmount).rightAt(c.baseRight, rows[n]));
        vat.elements.push_back(Field(QStringLiteral("RateVat") + k).at(c.vatLabelX, rows[n]));
        vat.elements.push_back(Field(QStringLiteral("DPH") + k, kAmount).rightAt(c.vatRight, rows[n]));
    }
    vat.elements.push_back(Text(QStringLiteral("Základ 0%")).at(c.labelX, 14.8));
    vat.elements.push_back(Field(QStringLiteral("Osvobozeno"), kAmount).rightAt(c.baseRight, 14.8));
    return vat;
}

} // namespace

void ReceiptReport::declareLayout1()
{
    // F makes a field from a UTF-8 key (Plain format by default); T makes a fixed text.
    auto F = [](const char *name, Format f = Format::Plain) { return Field(QString::fromUtf8(name), f); };
    auto T = [](const char *text) { return Text(QString::fromUtf8(text)); };
    m_report.bands.push_back(pageHeader(0, 4.2, 182.3));

    Band sale;
    // The sale data, then the column headings at 23.3 and a rule at 27.5, all in one band of fixed
    // height.
    sale.height = 32.8;
    sale.elements = {
        F("DocLabel").at(4.2, 0), F("Cislo").at(27.5, 0), F("DateLabel").at(112.2, 0),
        F("Datum", Format::DateTime).at(139.7, 0),
        F("DicValue").at(27.5, 4.2), F("PayerLabel").rightAt(72.2, 4.2),
        T("Provozovna:").at(4.2, 8.5), F("Provozovna").at(27.5, 8.5), T("Pokladna:").at(55.0, 8.5),
        F("Pokladna").at(69.8, 8.5), T("Režim:").at(112.2, 8.5), F("Rezim").at(139.7, 8.5),
        T("BKP:").at(4.2, 12.7), F("BKP").at(27.5, 12.7), T("FIK:").at(112.2, 12.7), F("FIK").at(118.5, 12.7),
        T("Text:").at(4.2, 16.9), F("Text").box(27.5, 16.9, 159.0),
        T("Číslo").at(4.2, 23.3), T("Text").at(19.1, 23.3), T("Množství").at(74.1, 23.3), T("MJ").at(88.9, 23.3),
        T("Cena/MJ").at(105.8, 23.3), T("Cena celkem").at(131.2, 23.3), T("Typ").at(152.4, 23.3),
        Line(2.1, 27.5, 186.5),
    };
    // The label is added only without tiskDIC; prepare also empties the DIČ value then.
    if (m_printDicLabel)
        sale.elements.push_back(T("DIČ:").at(4.2, 4.2));
    m_report.bands.push_back(std::move(sale));

    // One line of 4.2 per item, with the text wrapping in a 50 mm box.
    m_report.bands.push_back(itemBand(m_items,
                                      {F("Cislo").box(4.2, 0, 14.5), F("Text").box(19.1, 0, 50.0),
                                       F("Mnozstvi", kAmount).rightAt(85.7, 0), F("MJ").at(88.9, 0),
                                       F("CenaJedn", kAmount).rightAt(117.5, 0), F("Cena", kAmount).rightAt(147.1, 0),
                                       F("Typ").box(152.4, 0, 34.1)},
                                      4.2));

    Band total;
    total.elements = {Line(2.1, 0, 186.5), bold10(T("Celkem tržba:").at(4.2, 2.1)),
                      bold10(F("Celkem", kAmount).rightAt(147.4, 2.1)), bold10(T("Kč").at(148.7, 2.1))};
    m_report.bands.push_back(std::move(total));

    // The summary's columns across the A4 width.
    Band vat = vatSummary({2.1, 186.5, 4.2, 38.4, 44.5, 76.5});

    Band pkp;
    pkp.elements = {F("PKPLabel").at(4.2, 0), F("PKPText").box(4.2, 4.2, 182.3, 15.1)};
    Band footer;
    footer.elements = {Line(2.1, 0, 186.5), F("Paticka").centred(4.2, 2.1, 182.3)};

    // The footer hangs on the PKP band and the PKP band on the VAT band, each gated by its own
    // flag; only the VAT band is added to the report itself.
    pkp = when(m_pkpBand, std::move(pkp));
    pkp.attached.push_back(std::move(footer));
    vat = when(m_vatBand, std::move(vat));
    vat.attached.push_back(std::move(pkp));
    m_report.bands.push_back(std::move(vat));
}

void ReceiptReport::declareLayout2()
{
    auto F = [](const char *name, Format f = Format::Plain) { return Field(QString::fromUtf8(name), f); };
    auto T = [](const char *text) { return Text(QString::fromUtf8(text)); };
    m_report.bands.push_back(pageHeader(2.1, 0.8, kWidth2));

    Band sale;
    // The BKP takes two lines (29.6 and 33.9) on the narrow paper, and a rule closes the band at
    // 38.1.
    sale.height = 40.0;
    sale.elements = {
        F("DocLabel").at(0.8, 0), F("Cislo").at(26.2, 0),
        F("DateLabel").at(0.8, 4.2), F("Datum", Format::DateTime).at(26.2, 4.2),
        F("DicValue").at(26.2, 8.5), F("PayerLabel").rightAt(70.1, 8.5),
        T("Provozovna:").at(0.8, 12.7), F("Provozovna").at(26.2, 12.7),
        T("Pokladna:").at(0.8, 16.9), F("Pokladna").at(26.2, 16.9),
        T("Režim:").at(0.8, 21.2), F("Rezim").at(26.2, 21.2),
        T("FIK:").at(0.8, 25.4), F("FIK").at(8.5, 25.4),
        T("BKP:").at(0.8, 29.6), F("BKP1").at(8.5, 29.6), F("BKP2").at(8.5, 33.9),
        Line(0.8, 38.1, kWidth2),
    };
    if (m_printDicLabel)
        sale.elements.push_back(T("DIČ:").at(0.8, 8.5));
    Band text;
    text.elements = {F("Text").box(0.8, 0, kWidth2)};
    // The sale's text sits in its own attached band, gated by m_textBand.
    sale.attached.push_back(when(m_textBand, std::move(text)));
    m_report.bands.push_back(std::move(sale));

    // Two lines per item: the text and quantity first, then the unit price, the price and the VAT
    // text 4.2 lower.
    m_report.bands.push_back(itemBand(m_items,
                                      {F("Text").box(0.8, 0, 48.0), F("Mnozstvi", kAmount).rightAt(65.1, 0),
                                       F("MJ").at(66.1, 0), F("CenaJedn", kAmount).rightAt(20.1, 4.2),
                                       F("Cena", kAmount).rightAt(47.6, 4.2), F("Typ").at(50.3, 4.2)},
                                      0));

    Band total;
    total.elements = {Line(0.8, 0, kWidth2), bold10(T("Celkem tržba:").at(0.8, 2.1)),
                      bold10(F("Celkem", kAmount).rightAt(62.4, 2.1)), bold10(T("Kč").at(64.0, 2.1))};
    m_report.bands.push_back(std::move(total));

    Band vat = vatSummary({0.8, kWidth2, 0.8, 34.1, 39.7, 68.5});

    Band pkp;
    pkp.elements = {F("PKPLabel").at(0.8, 2.1), F("PKPText").box(0.8, 6.3, 78.6, 29.9)};
    Band footer;
    footer.elements = {Line(0.8, 0, kWidth2), F("Paticka").centred(0.8, 2.1, kWidth2)};

    // The same chain as in layout 1: VAT band → PKP band → footer.
    pkp = when(m_pkpBand, std::move(pkp));
    pkp.attached.push_back(std::move(footer));
    vat = when(m_vatBand, std::move(vat));
    vat.attached.push_back(std::move(pkp));
    m_report.bands.push_back(std::move(vat));
}

void ReceiptReport::declareLayout3()
{
    auto F = [](const char *name, Format f = Format::Plain) { return Field(QString::fromUtf8(name), f); };
    auto T = [](const char *text) { return Text(QString::fromUtf8(text)); };
    // Texts that wrap stay within the width the layout uses.
    const double boxWidth = kWidth3 - 0.8;
    m_report.bands.push_back(pageHeader(2.1, 0.8, 44.7));

    Band sale;
    sale.height = 25.4;
    sale.elements = {
        F("DocLabel").at(0.8, 0), F("Cislo").at(21.2, 0),
        F("DateLabel").at(0.8, 4.2), F("Datum", Format::DateTime).at(0.8, 8.5),
        F("PayerLabel").rightAt(19.3, 12.7), F("DicValue").at(21.2, 12.7),
        T("Provozovna:").at(0.8, 16.9), F("Provozovna").at(21.2, 16.9),
        T("Pokladna:").at(0.8, 21.2), F("Pokladna").at(21.2, 21.2),
    };
    if (m_printDicLabel)
        sale.elements.push_back(T("DIČ:").at(0.8, 12.7));

    Band eet;
    // The EET data for layout 3, printed only for pre-2023 sales. The separator and the text band
    // hang on this band, so they follow it.
    eet.elements = {
        T("Režim:").at(0.8, 0), F("Rezim").at(21.2, 0),
        T("FIK:").at(0.8, 4.2), F("FIK1").at(8.5, 4.2), F("FIK2").at(8.5, 8.5),
        T("BKP:").at(0.8, 12.7), F("BKP1").at(8.5, 12.7), F("BKP2").at(8.5, 16.9),
    };
    eet = when(m_eetBand, std::move(eet));
    Band separator;
    separator.elements = {Line(0.8, 0, kWidth3)};
    // The separator carries no condition of its own.
    eet.attached.push_back(std::move(separator));
    Band text;
    text.elements = {F("Text").box(0.8, 0, boxWidth)};
    eet.attached.push_back(when(m_textBand, std::move(text)));
    sale.attached.push_back(std::move(eet));
    m_report.bands.push_back(std::move(sale));

    // The item text gets a whole line; the quantity, unit, price and VAT text share the second
    // line, and layout 3 has no unit price.
    m_report.bands.push_back(itemBand(m_items,
                                      {F("Text").box(0.8, 0, boxWidth), F("Mnozstvi", kAmount).rightAt(12.4, 4.2),
                                       F("MJ").at(13.2, 4.2), F("Cena", kAmount).rightAt(34.9, 4.2),
                                       F("Typ").at(37.6, 4.2)},
                                      0));

    Band total;
    total.elements = {Line(0.8, 0, kWidth3), bold10(T("Celkem:").at(0.8, 2.1)),
                      bold10(F("Celkem", kAmount).rightAt(41.3, 2.1)), bold10(T("Kč").at(42.3, 2.1))};
    m_report.bands.push_back(std::move(total));

    Band vat;
    vat.elements = {Line(0.8, 0, kWidth3)};
    for (int n = 0; n < 3; ++n) {
        const QString k = QString::number(n + 1);
        // Each rate's VAT row sits under its base row: bases at 2.1, 10.55 and 19.0, each VAT row
        // 4.2 lower, and the 0% base at 27.5.
        const double y = 2.1 + 8.45 * n;
        vat.elements.push_back(Field(QStringLiteral("RateBase") + k).at(0.8, y));
        vat.elements.push_back(Field(QStringLiteral("ZakladTisk") + k, kAmount).rightAt(44.7, y));
        vat.elements.push_back(Field(QStringLiteral("RateVat") + k).at(0.8, y + 4.2));
        vat.elements.push_back(Field(QStringLiteral("DPH") + k, kAmount).rightAt(44.7, y + 4.2));
    }
    vat.elements.push_back(T("Základ 0%").at(0.8, 27.5));
    vat.elements.push_back(F("Osvobozeno", kAmount).rightAt(44.7, 27.5));

    Band pkp;
    // A tall box, because layout 3 prints the PKP as one unbroken text that wraps at the box.
    pkp.elements = {F("PKPLabel").at(0.8, 2.1), F("PKPText").box(0.8, 6.3, boxWidth, 40.5)};
    Band footer;
    footer.elements = {Line(0.8, 0, kWidth3), F("Paticka").centred(0.8, 2.1, 44.7)};

    pkp = when(m_pkpBand, std::move(pkp));
    pkp.attached.push_back(std::move(footer));
    vat = when(m_vatBand, std::move(vat));
    vat.attached.push_back(std::move(pkp));
    m_report.bands.push_back(std::move(vat));
}

namespace {

// The roll's width for a layout on the device, or 0 for A4.
double rollWidth(int layout, const QPagedPaintDevice &device)
{
    // Layout 1 is always laid out on A4.
    if (layout == 1)
        return 0;
    const double width = device.pageLayout().fullRect(QPageLayout::Millimeter).width();
    // The full page width in mm: an 80 mm roll gives 80, while A4 (210 ≥ 209) gives 0.
    return width < kRollBelow ? width : 0;
}

} // namespace

QSizeF ReceiptPaperSize(const ReceiptSale &sale, int tiskarna, const QPaintDevice &device)
{
    const int layout = ReceiptLayoutOfMode(tiskarna);
    // Layouts 0 and 1 report A4, 210 × 297 mm.
    if (layout < 2)
        return QSizeF(210, 297);
    const double width = std::max(layout == 2 ? kPaper2 : kPaper3,
                                  sale.levyOkraj + (layout == 2 ? kWidth2 : kWidth3) + 0.5);
    // The receipt is built on a roll of that width, and the engine measures its length on the
    // device.
    ReceiptReport receipt(sale, layout, width);
    ReportEngine engine(receipt.report());
    return engine.paperSize(device);
}

void PrintReceiptLayout(const ReceiptSale &sale, int tiskarna, QPagedPaintDevice &device)
{
    const int layout = ReceiptLayoutOfMode(tiskarna);
    // With no sale or no layout, nothing is printed.
    if (sale.id == 0 || layout == 0)
        return;
    ReceiptReport receipt(sale, layout, rollWidth(layout, device));
    ReportEngine engine(receipt.report());
    engine.print(device);
}

void PrintReceiptLayout(const ReceiptSale &sale, int tiskarna, QPrinter &printer)
{
    // QPrinter is a QPagedPaintDevice; the cast selects the device overload, so this does not call
    // itself.
    PrintReceiptLayout(sale, tiskarna, static_cast<QPagedPaintDevice &>(printer));
}

} // namespace kasolka::print
