/*
 * Tests print::TextReceiptLines, which turns a ReceiptSale into fixed-width text lines, and
 * print::PrintTextReceipt, which prints those lines on a QPrinter. Sales are built from payerSale
 * and varied field by field. The whole output is compared with expected files, and single parts
 * are cut out around the rule line, the total and the footer. Printed PDFs are read back with
 * pdftotext to check that every word arrives in order, that pages continue at the same top line
 * and that columns stay aligned.
 */
#include "core/error.h"
#include "print/textreceipt.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <tuple>

using namespace kasolka;
using core::Money;
using print::ReceiptItem;
using print::ReceiptSale;

// Lets ReceiptSale travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(ReceiptSale)

namespace {

// Parses an amount in the receipt's own notation, such as 1164,50. A text that Money::parse
// rejects stops the whole test run through qFatal instead of giving a zero.
Money amount(const char *text)
{
    Money m;
    if (!Money::parse(QString::fromLatin1(text), &m))
        qFatal("bad amount %s", text);
    return m;
}

// Builds one item. The unit defaults to ks, which the item line prints after the quantity.
ReceiptItem item(const QString &text, const QString &typ, double mnozstvi, const char *cenaJedn, const char *cena,
                 const QString &mj = QStringLiteral("ks"))
{
    ReceiptItem i;
    i.text = text;
    i.typ = typ;
    i.mj = mj;
    i.mnozstvi = mnozstvi;
    i.cenaJedn = amount(cenaJedn);
    i.cena = amount(cena);
    return i;
}

// A VAT payer's sale of 1 234,50 Kč at the standard, the first reduced and
// the zero rate, registered (FIK set).
ReceiptSale payerSale()
{
    ReceiptSale s;
    s.id = 7;
    s.cislo = QStringLiteral("125");
    s.datum = QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9));
    s.bkp = QStringLiteral("1A2B3C4D-5E6F7A8B-9C0D1E2F-3A4B5C6D-7E8F9A0B");
    s.fik = QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9125-fa");
    s.firma = QStringLiteral("Pekařství U Vrby s.r.o.");
    s.adresa = QStringLiteral("Dlouhá 12, 110 00 Praha 1");
    s.dic = QStringLiteral("CZ12345678");
    s.provozovna = 11;
    s.pokladna = QStringLiteral("P1");
    s.paticka = QStringLiteral("Na shledanou");
    // The rates are in the order of classes A, B and C. With both reduced rates at 12, class B
    // items print DPH 12%.
    s.rates = {21, 12, 12};
    s.items = {
        item(QStringLiteral("Dort svatební"), QStringLiteral("A Základní sazba"), 1, "1164,50", "1164,50"),
        item(QStringLiteral("Rohlík"), QStringLiteral("B Snížená sazba 1"), 10, "2,50", "25,00"),
        item(QStringLiteral("Poukázka"), QStringLiteral("D Osvobozeno"), 1, "45,00", "45,00"),
    };
    // zaklad holds each rate's amount with its VAT, and the summary prints it less dph: 1164,50 −
    // 202,11 = 962,39 and 25,00 − 2,68 = 22,32. The VAT itself comes from 1164,50 × 21 / 121 =
    // 202,105, rounded to 202,11.
    s.zaklad = {amount("1164,50"), amount("25,00"), Money()};
    s.dph = {amount("202,11"), amount("2,68"), Money()};
    s.osvobozeno = amount("45,00");
    // The total is 1164,50 + 25,00 + 45,00 = 1234,50.
    s.celkem = amount("1234,50");
    return s;
}

ReceiptSale nonPayerSale()
{
    ReceiptSale s = payerSale();
    s.platceDPH = false;
    s.dic.clear();
    s.text = QStringLiteral("Objednávka na jméno Nováková, vyzvednutí v sobotu ráno u zadního vchodu");
    // The third item moves to class I, whose text a non-payer's receipt still prints, unlike the
    // VAT rates.
    s.items[2].typ = QStringLiteral("I Zálohy k následnému čerpání");
    // A non-payer's sale carries no VAT totals.
    s.zaklad = {};
    s.dph = {};
    s.osvobozeno = Money();
    return s;
}

QString pkp()
{
    // Fills 256 bytes from their index, so every run gives the same text. Its Base64 form has 344
    // characters, far wider than a receipt line.
    QByteArray signature(256, 0);
    for (int i = 0; i < signature.size(); ++i)
        signature[i] = char(i * 7 + 3);
    return QString::fromLatin1(signature.toBase64());
}

// An unregistered sale has no FIK but does have a PKP, and is in simplified mode. Its total line
// reads Tržba celkem.
ReceiptSale pendingSale()
{
    ReceiptSale s = payerSale();
    s.fik.clear();
    s.pkp = pkp();
    s.zjednRezim = true;
    return s;
}

// Neither a FIK nor a BKP is present: the BKP is the text "-", and the footer text is empty.
ReceiptSale suspendedSale()
{
    ReceiptSale s = payerSale();
    s.fik.clear();
    s.bkp = QStringLiteral("-");
    s.paticka.clear();
    return s;
}

// The index of the line `text`, of the first line starting with it.
qsizetype indexOf(const QStringList &lines, const QString &start)
{
    // Returns −1 when no line starts with the text.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i;
    return -1;
}

const QString kRule = QString(42, u'=');

// The lines between the total and the rule below it.
QStringList afterTotal(const QStringList &lines)
{
    // Takes the first line starting with "Celkem: ", or else one starting with "Tržba celkem: ".
    // If neither is present, total stays −1 and collection starts from the first line.
    qsizetype total = indexOf(lines, QStringLiteral("Celkem: "));
    if (total < 0)
        total = indexOf(lines, QStringLiteral("Tržba celkem: "));
    QStringList out;
    // Stops at the end, at an empty line or at the rule, so only the VAT lines directly under the
    // total are collected.
    for (qsizetype i = total + 1; i < lines.size() && !lines[i].isEmpty() && lines[i] != kRule; ++i)
        out.append(lines[i]);
    return out;
}

QString wordsOf(const QStringList &lines)
{
    // Joining all lines with spaces and splitting them again drops the padding, leaving the single
    // words that pdftotext reports.
    return lines.join(u' ').split(u' ', Qt::SkipEmptyParts).join(u' ');
}

} // namespace

// The lines of the text receipt: the header, two lines an item, the footer
// of a registered or an unregistered sale; its faults mended: nothing is
// cut or lost, the VAT is stated, the title fits the document.
class TstTextReceipt : public QObject
{
    Q_OBJECT

private slots:
    void receiptLines_data();
    void receiptLines();
    void noSaleNoLines();
    void title_data();
    void title();
    void dicAndMode_data();
    void dicAndMode();
    void itemClassText_data();
    void itemClassText();
    void everyItemPrints();
    void vatSummary_data();
    void vatSummary();
    void footerText_data();
    void footerText();
    void nothingCutOff();
    void longItemTextWraps();
    void longReceiptContinuesOnNextPage();
    void narrowRollGetsWholeLines();
};

void TstTextReceipt::receiptLines_data()
{
    QTest::addColumn<ReceiptSale>("sale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("VAT payer, registered") << payerSale() << "text-payer-registered.txt";
    QTest::newRow("non-payer, registered") << nonPayerSale() << "text-nonpayer-registered.txt";
    QTest::newRow("VAT payer, pending") << pendingSale() << "text-payer-pending.txt";
    QTest::newRow("sending suspended") << suspendedSale() << "text-suspended.txt";
}

void TstTextReceipt::receiptLines()
{
    QFETCH(ReceiptSale, sale);
    QFETCH(QString, expected);

    const QStringList lines = print::TextReceiptLines(sale);
    // KASOLKA_EXPECTED_DIR must be a string-literal macro, since it is joined to "/" at compile
    // time.
    QFile file(QStringLiteral(KASOLKA_EXPECTED_DIR "/") + expected);
    const bool found = file.open(QIODevice::ReadOnly);
    QStringList wanted = QString::fromUtf8(file.readAll()).split(u'\n');
    // Splitting a file that ends in a line break leaves one empty string last, which this
    // comparison leaves out. The .actual file is written before the checks below, so it exists
    // even when the expected file could not be opened.
    if (lines != wanted.mid(0, wanted.size() - 1)) {
        // Beside the test, for a look at the whole receipt.
        QFile actual(expected + QStringLiteral(".actual"));
        if (actual.open(QIODevice::WriteOnly))
            actual.write((lines.join(u'\n') + u'\n').toUtf8());
    }
    QVERIFY2(found, qPrintable(file.fileName()));
    // takeLast both checks the final line break and removes the empty string it leaves, so the
    // remaining lines can be compared one to one.
    QCOMPARE(wanted.takeLast(), QString()); // the file ends with a line break
    QCOMPARE(lines, wanted);
}

void TstTextReceipt::noSaleNoLines()
{
    ReceiptSale sale = payerSale();
    sale.id = 0;
    // id 0 marks no sale: every other field of payerSale is still set, yet no line comes out.
    QCOMPARE(print::TextReceiptLines(sale), QStringList());

    // Nothing is printed, and the printer is not even opened.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/receipt.pdf"));
    print::PrintTextReceipt(sale, printer);
}

void TstTextReceipt::title_data()
{
    QTest::addColumn<bool>("platceDPH");
    QTest::addColumn<bool>("rekapDPH");
    QTest::addColumn<bool>("tiskDIC");
    QTest::addColumn<QString>("celkem");
    QTest::addColumn<QString>("title");

    // A payer's title depends on the total: the simplified title up to and including 10000,00, and
    // the full one from 10000,01. Setting rekapDPH or tiskDIC to true, or being a non-payer, gives
    // the plain Doklad title whatever the total.
    QTest::newRow("payer") << true << false << false << "1234,50" << "Zjednodušený daňový doklad č.: 125";
    QTest::newRow("payer at the limit") << true << false << false << "10000,00" << "Zjednodušený daňový doklad č.: 125";
    QTest::newRow("payer above the limit") << true << false << false << "10000,01" << "Daňový doklad č.: 125";
    QTest::newRow("without VAT summary") << true << true << false << "1234,50" << "Doklad č.: 125";
    QTest::newRow("without DIČ") << true << false << true << "1234,50" << "Doklad č.: 125";
    QTest::newRow("without DIČ above the limit") << true << false << true << "20000,00" << "Doklad č.: 125";
    QTest::newRow("non-payer") << false << false << false << "1234,50" << "Doklad č.: 125";
    QTest::newRow("non-payer above the limit") << false << false << false << "20000,00" << "Doklad č.: 125";
}

void TstTextReceipt::title()
{
    QFETCH(bool, platceDPH);
    QFETCH(bool, rekapDPH);
    QFETCH(bool, tiskDIC);
    QFETCH(QString, celkem);
    QFETCH(QString, title);

    ReceiptSale sale = payerSale();
    sale.platceDPH = platceDPH;
    sale.rekapDPH = rekapDPH;
    sale.tiskDIC = tiskDIC;
    // The amounts in the data rows are ASCII, so toLatin1 loses nothing.
    sale.celkem = amount(celkem.toLatin1());
    QCOMPARE(print::TextReceiptLines(sale).first(), title);
}

void TstTextReceipt::dicAndMode_data()
{
    QTest::addColumn<bool>("tiskDIC");
    QTest::addColumn<QString>("dic");
    QTest::addColumn<bool>("zjednRezim");
    QTest::addColumn<QString>("line");

    QTest::newRow("DIČ") << false << "CZ12345678" << false << "DIČ: CZ12345678     Režim: běžný";
    QTest::newRow("simplified mode") << false << "CZ12345678" << true << "DIČ: CZ12345678     Režim: zjednodušený";
    QTest::newRow("not printed") << true << "CZ12345678" << false << "Režim: běžný";
    QTest::newRow("none to print") << false << "" << false << "Režim: běžný";
}

void TstTextReceipt::dicAndMode()
{
    QFETCH(bool, tiskDIC);
    QFETCH(QString, dic);
    QFETCH(bool, zjednRezim);
    QFETCH(QString, line);

    ReceiptSale sale = payerSale();
    sale.tiskDIC = tiskDIC;
    sale.dic = dic;
    sale.zjednRezim = zjednRezim;
    const QStringList lines = print::TextReceiptLines(sale);
    // In payerSale, firma starts on the third line and adresa follows, each taking one line, so
    // the DIČ and mode line is the fifth.
    QCOMPARE(lines[4], line);
    // DIČ may appear on that one line only. With tiskDIC true or an empty dic, it appears nowhere.
    QCOMPARE(lines.filter(QStringLiteral("DIČ")).size(), line.contains(u"DIČ") ? 1 : 0);
}

void TstTextReceipt::itemClassText_data()
{
    QTest::addColumn<bool>("platceDPH");
    QTest::addColumn<QString>("typ");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("payer A") << true << "A Základní sazba" << "   DPH 21%";
    QTest::newRow("payer B") << true << "B Snížená sazba 1" << "   DPH 15%";
    QTest::newRow("payer C") << true << "C Snížená sazba 2" << "   DPH 10%";
    QTest::newRow("payer D") << true << "D Osvobozeno" << "   DPH 0%";
    QTest::newRow("payer E") << true << "E Cestovní služba" << "   cestovní služba";
    QTest::newRow("payer F") << true << "F" << "   použ.zb. 21%";
    QTest::newRow("payer G") << true << "G" << "   použ.zb. 15%";
    QTest::newRow("payer H") << true << "H" << "   použ.zb. 10%";
    QTest::newRow("payer I") << true << "I" << "   k násl.čerpání";
    QTest::newRow("payer J") << true << "J" << "   následné čerpání";
    QTest::newRow("payer empty") << true << "" << "";
    // A class outside A to J, or no class at all, gives a payer's item no suffix.
    QTest::newRow("payer outside A-J") << true << "K Jiná" << "";
    QTest::newRow("non-payer A") << false << "A Základní sazba" << "   BEZ DPH";
    QTest::newRow("non-payer D") << false << "D Osvobozeno" << "   BEZ DPH";
    QTest::newRow("non-payer F") << false << "F" << "   BEZ DPH";
    QTest::newRow("non-payer I") << false << "I" << "   k násl.čerpání";
    QTest::newRow("non-payer J") << false << "J" << "   následné čerpání";
    QTest::newRow("non-payer empty") << false << "" << "   BEZ DPH";
}

// The rates printed are the ones the sale was computed at (here those of
// 2023), not the company's present ones.
void TstTextReceipt::itemClassText()
{
    QFETCH(bool, platceDPH);
    QFETCH(QString, typ);
    QFETCH(QString, suffix);

    ReceiptSale sale = payerSale();
    sale.platceDPH = platceDPH;
    sale.rates = {21, 15, 10};
    sale.items = {item(QStringLiteral("Zboží"), typ, 2, "60,00", "120,00")};
    const QStringList lines = print::TextReceiptLines(sale);
    const qsizetype first = lines.indexOf(kRule) + 1;
    // The item's first line holds its text on the left and the quantity, with two decimals and the
    // unit, on the right. The second line holds the unit price and the price in fixed
    // right-aligned columns, followed by the class suffix.
    QCOMPARE(lines[first], QStringLiteral("Zboží                             2,00 ks"));
    QCOMPARE(lines[first + 1], QStringLiteral("          60,00          120,00") + suffix);
}

// An item without a class, or with a class the receipt does not know, names
// no VAT; it neither takes the previous item's nor ends the receipt.
void TstTextReceipt::everyItemPrints()
{
    ReceiptSale sale = payerSale();
    // 12.5 is printed as 12,5 in the suffix of class B.
    sale.rates = {21, 12.5, 10};
    sale.items = {
        item(QStringLiteral("První"), QStringLiteral("A"), 1, "10,00", "10,00"),
        item(QStringLiteral("Bez třídy"), QString(), 1, "20,00", "20,00"),
        item(QStringLiteral("Neznámá třída"), QStringLiteral("X"), 1, "30,00", "30,00"),
        item(QStringLiteral("Poslední"), QStringLiteral("B"), 1, "40,00", "40,00"),
    };
    const QStringList lines = print::TextReceiptLines(sale);
    const qsizetype first = lines.indexOf(kRule) + 1;
    // Nine lines are expected: four items of two lines each, then the rule that closes the item
    // list.
    QCOMPARE(lines.mid(first, 9), (QStringList{
                                      "První                             1,00 ks",
                                      "          10,00           10,00   DPH 21%",
                                      "Bez třídy                         1,00 ks",
                                      "          20,00           20,00",
                                      "Neznámá třída                     1,00 ks",
                                      "          30,00           30,00",
                                      "Poslední                          1,00 ks",
                                      "          40,00           40,00   DPH 12,5%",
                                      kRule,
                                  }));
}

void TstTextReceipt::vatSummary_data()
{
    QTest::addColumn<ReceiptSale>("sale");
    QTest::addColumn<QStringList>("summary");

    // The summary expected for payerSale is the total, then one line per rate that has an amount,
    // showing the base less VAT, and finally the zero-rate line for osvobozeno.
    const QStringList payer{
        "Celkem:         1 234,50 Kč",
        "Základ 21%       962,39  DPH 21%    202,11",
        "Základ 12%        22,32  DPH 12%      2,68",
        "Základ 0%         45,00",
    };
    QTest::newRow("payer") << payerSale() << payer;
    QStringList pending = payer;
    // An unregistered sale names its total Tržba celkem and keeps the same VAT lines.
    pending[0] = QStringLiteral("Tržba celkem:         1 234,50 Kč");
    QTest::newRow("payer, pending") << pendingSale() << pending;

    ReceiptSale rekap = payerSale();
    rekap.rekapDPH = true;
    // With rekapDPH true, the total stands alone with no VAT lines.
    QTest::newRow("without VAT summary") << rekap << payer.mid(0, 1);

    // Only the rates the sale was sold at; the rates of the sale's own day.
    ReceiptSale keypad = payerSale();
    keypad.rates = {21, 15, 10};
    keypad.items = {item(QStringLiteral("Prodej"), QStringLiteral("C"), 1, "110,00", "110,00")};
    // Only class C is used, at the third rate of 10. zaklad 110,00 less dph 10,00 prints a base of
    // 100,00, and rates without an amount print no line.
    keypad.zaklad = {Money(), Money(), amount("110,00")};
    keypad.dph = {Money(), Money(), amount("10,00")};
    keypad.osvobozeno = Money();
    keypad.celkem = amount("110,00");
    QTest::newRow("one rate of 2023")
        << keypad << QStringList{"Celkem:           110,00 Kč", "Základ 10%       100,00  DPH 10%     10,00"};

    ReceiptSale nonPayer = nonPayerSale();
    nonPayer.zaklad = payerSale().zaklad; // a non-payer's sale states no VAT whatever it holds
    nonPayer.dph = payerSale().dph;
    QTest::newRow("non-payer") << nonPayer << payer.mid(0, 1);
}

void TstTextReceipt::vatSummary()
{
    QFETCH(ReceiptSale, sale);
    QFETCH(QStringList, summary);

    const QStringList lines = print::TextReceiptLines(sale);
    const QString total = summary.first();
    // The total must be found, and it must not be the first line.
    const qsizetype at = lines.indexOf(total);
    QVERIFY2(at > 0, qPrintable(lines.join(u'\n')));
    // The lines under the total, up to an empty line or the rule, must be exactly the expected VAT
    // lines.
    QCOMPARE(QStringList(total) + afterTotal(lines), summary);
}

void TstTextReceipt::footerText_data()
{
    QTest::addColumn<ReceiptSale>("sale");
    QTest::addColumn<QStringList>("footer");

    ReceiptSale registered = payerSale();
    // An empty footer text is replaced by a fixed thank-you line.
    QTest::newRow("registered") << registered << QStringList{"Na shledanou"};
    registered.paticka.clear();
    QTest::newRow("registered, no footer") << registered << QStringList{"Děkujeme Vám za Vaši návštěvu"};
    ReceiptSale pending = pendingSale();
    QTest::newRow("pending") << pending << QStringList{"Na shledanou"};
    pending.paticka.clear();
    QTest::newRow("pending, no footer") << pending << QStringList{"Děkujeme Vám za Vaši návštěvu"};
    // The line break in the footer text starts a new line, and the second, longer part is wrapped
    // at a word boundary.
    pending.paticka = QStringLiteral("Otevřeno Po–Pá 7–18, So 8–12\nReklamace do 14 dnů s účtenkou u pokladny, "
                                     "děkujeme za nákup");
    QTest::newRow("two lines, one long")
        << pending
        << QStringList{"Otevřeno Po–Pá 7–18, So 8–12", "Reklamace do 14 dnů s účtenkou u pokladny,",
                       "děkujeme za nákup"};
}

void TstTextReceipt::footerText()
{
    QFETCH(ReceiptSale, sale);
    QFETCH(QStringList, footer);

    const QStringList lines = print::TextReceiptLines(sale);
    // The footer ends the receipt and is framed above and below by lines holding one space.
    QCOMPARE(lines.mid(lines.size() - footer.size() - 2), QStringList{" "} + footer + QStringList{" "});
    // The rule comes just before that framed block.
    QCOMPARE(lines[lines.size() - footer.size() - 3], kRule);
}

// Long names, addresses, texts and numbers are wrapped or widen their line;
// no character of them is left out.
void TstTextReceipt::nothingCutOff()
{
    ReceiptSale sale = payerSale();
    sale.firma = QStringLiteral("Pekařství a cukrářství U Staré vrby, Novák & Nováková s.r.o.");
    // A line break in the address starts a new line, and each part then wraps on its own.
    sale.adresa = QStringLiteral("Dlouhá 1234/56a\nPraha 1 – Staré Město, 110 00, Česká republika");
    sale.text = QStringLiteral("Objednávka 2024/118: dort na svatbu, vyzvednutí v sobotu ráno u zadního vchodu do "
                               "dílny, zaplaceno předem převodem");
    // A quantity of 123456,75 and amounts of 17 characters check that numbers are never shortened.
    sale.items = {item(QStringLiteral("Mouka hladká"), QStringLiteral("B"), 123456.75, "12,00", "1481481,00"),
                  item(QStringLiteral("Zlato"), QStringLiteral("A"), 1, "12345678901234,50", "12345678901234,50")};

    const QStringList lines = print::TextReceiptLines(sale);
    QCOMPARE(lines.mid(2, 5), (QStringList{"Pekařství a cukrářství U Staré vrby, Novák",
                                           "& Nováková s.r.o.",
                                           "Dlouhá 1234/56a",
                                           "Praha 1 – Staré Město, 110 00, Česká",
                                           "republika"}));
    // The sale's text starts two lines below the line "FIK:" and wraps at word boundaries.
    const qsizetype text = lines.indexOf(QStringLiteral("FIK:")) + 2;
    QCOMPARE(lines.mid(text, 4), (QStringList{"Objednávka 2024/118: dort na svatbu,",
                                              "vyzvednutí v sobotu ráno u zadního",
                                              "vchodu do dílny, zaplaceno předem",
                                              "převodem"}));
    QCOMPARE(lines[text + 4], kRule);
    // The quantity takes its room from the text; the line keeps its width.
    QCOMPARE(lines[text + 5], QStringLiteral("Mouka hladká                 123456,75 ks"));
    // Mouka hladká is class B, so it prints DPH 12% from payerSale's rates.
    QCOMPARE(lines[text + 6], QStringLiteral("          12,00      1481481,00   DPH 12%"));
    // The gold item's price line cannot fit in the width, so it grows instead of cutting digits.
    // That is why the width check below stops before this item.
    QCOMPARE(lines[text + 8], QStringLiteral(" 12345678901234,50  12345678901234,50   DPH 21%"));
    // kTextReceiptWidth bounds every line from the top through the flour item's price line.
    for (qsizetype i = 0; i < text + 6; ++i)
        QVERIFY2(lines[i].size() <= print::kTextReceiptWidth, qPrintable(lines[i]));
}

void TstTextReceipt::longItemTextWraps()
{
    ReceiptSale sale = payerSale();
    const QString text = QStringLiteral("Chléb kváskový žitnopšeničný se slunečnicí a lněným semínkem, krájený");
    sale.items = {item(text, QStringLiteral("B"), 1, "89,00", "89,00"),
                  item(QStringLiteral("Superkalifragilistikexpialidociózní-dort"), QStringLiteral("A"), 1, "5,00",
                       "5,00")};
    const QStringList lines = print::TextReceiptLines(sale);
    // The first line shares its width with the quantity and holds at most 30 characters of text,
    // and the continuation lines wrap within the same 30. A single word longer than that is split
    // after 30 characters.
    const qsizetype first = lines.indexOf(kRule) + 1;
    QCOMPARE(lines.mid(first, 8), (QStringList{
                                      "Chléb kváskový žitnopšeničný      1,00 ks",
                                      "se slunečnicí a lněným",
                                      "semínkem, krájený",
                                      "          89,00           89,00   DPH 12%",
                                      "Superkalifragilistikexpialidoc    1,00 ks",
                                      "iózní-dort",
                                      "           5,00            5,00   DPH 21%",
                                      kRule,
                                  }));
}

namespace {

// This file's own word record keeps positions in points, as pdftotext gives them.
struct PdfWord
{
    int page;
    double xMin, yMin, xMax;
    QString text;
};

// The words of a PDF with their boxes in points, read by pdftotext -bbox,
// page by page, line by line, left to right.
QList<PdfWord> pdfWords(const QString &pdf)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // waitForFinished uses its default timeout. A failure gives an empty list, which every caller
    // here then fails on.
    if (!pdftotext.waitForFinished() || pdftotext.exitCode() != 0)
        return {};
    const QString xhtml = QString::fromUtf8(pdftotext.readAllStandardOutput());
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    QList<PdfWord> words;
    // Starts at −1 so that the first page tag makes it 0.
    int page = -1;
    for (const QRegularExpressionMatch &m : tag.globalMatch(xhtml)) {
        if (m.captured(0) == u"<page ") {
            ++page;
            continue;
        }
        QString text = m.captured(4);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        words.append({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), text});
    }
    // In reading order: pdftotext may take columns of words for blocks.
    std::stable_sort(words.begin(), words.end(), [](const PdfWord &a, const PdfWord &b) {
        // Rounding yMin to a tenth of a point gives words of one printed line the same key, so
        // they sort by x. stable_sort keeps pdftotext's order for exact ties.
        return std::tuple(a.page, qRound(a.yMin * 10), a.xMin) < std::tuple(b.page, qRound(b.yMin * 10), b.xMin);
    });
    return words;
}

// About 2.835 points to a millimetre.
constexpr double kPointsPerMm = 72 / 25.4;

} // namespace

// A receipt longer than a page goes on on the next, its first line one line
// height below the top as on the first page; no line is lost, and the
// columns line up.
void TstTextReceipt::longReceiptContinuesOnNextPage()
{
    ReceiptSale sale = payerSale();
    sale.items.clear();
    // Sixty items at class A, item i with quantity i and a price that grows with i. The formatted
    // price loses its no-break spaces so that amount() can parse it.
    for (int i = 1; i <= 60; ++i)
        sale.items.append(item(QStringLiteral("Položka %1").arg(i), QStringLiteral("A"), i, "1,50",
                               qPrintable(Money::fromTicks(15000 * i).format().remove(QChar(0xA0)))));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // KASOLKA_KEEP_OUTPUT keeps the PDF for a look at its pages.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("KASOLKA_KEEP_OUTPUT"));
    const QString pdf = dir.filePath(QStringLiteral("receipt.pdf"));
    if (!dir.autoRemove())
        qInfo("%s", qPrintable(pdf));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    constexpr double margin = 10;
    // With 10 mm margins, each page's first line should sit 28.35 pt plus one line height from the
    // top.
    printer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
    print::PrintTextReceipt(sale, printer);

    const QList<PdfWord> words = pdfWords(pdf);
    QVERIFY2(!words.isEmpty(), "pdftotext read nothing");

    // Every word of every line, in order, across the pages.
    QStringList read;
    for (const PdfWord &w : words)
        read.append(w.text);
    // The PDF words must equal the words of the text lines one for one, so no line is lost,
    // doubled or reordered at a page break.
    QCOMPARE(read, wordsOf(print::TextReceiptLines(sale)).split(u' '));

    // The line height, from the first two lines.
    const double firstTop = words.first().yMin;
    // The next line is the first word more than 1 pt lower than the first one. The gap between
    // them must lie between 3 and 6 mm.
    auto nextLine = std::find_if(words.begin(), words.end(), [&](const PdfWord &w) { return w.yMin > firstTop + 1; });
    const double lineHeight = nextLine->yMin - firstTop;
    QVERIFY(lineHeight > 3 * kPointsPerMm && lineHeight < 6 * kPointsPerMm);

    // Words are sorted by page, so the last one gives the page count.
    const int pages = words.last().page + 1;
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    // Every page from the first to the last must hold a word. Its first word, which after sorting
    // is on the top line, must start one line height below the top margin.
    for (int page = 0; page < pages; ++page) {
        const auto first = std::find_if(words.begin(), words.end(), [&](const PdfWord &w) { return w.page == page; });
        QVERIFY(first != words.end());
        // Within half a millimetre: one line height below the top margin.
        QVERIFY2(qAbs(first->yMin - margin * kPointsPerMm - lineHeight) < 0.5 * kPointsPerMm,
                 qPrintable(QStringLiteral("page %1: %2 pt").arg(page + 1).arg(first->yMin)));
    }

    // The quantities end in one column: the padding lines up in a fixed pitch.
    QList<double> ends;
    // The word before each ks is the quantity, and its right edge is collected, one for each of
    // the 60 items.
    for (qsizetype i = 1; i < words.size(); ++i)
        if (words[i].text == u"ks")
            ends.append(words[i - 1].xMax);
    QCOMPARE(ends.size(), 60);
    for (double end : ends)
        QVERIFY2(qAbs(end - ends.first()) < 0.1, qPrintable(QString::number(end)));
}

// On a 58 mm roll the font gets smaller until the longest line fits.
void TstTextReceipt::narrowRollGetsWholeLines()
{
    ReceiptSale sale = pendingSale();
    // Adds amounts of 17 characters, which widen their line beyond the normal receipt width.
    sale.items.append(item(QStringLiteral("Zlato"), QStringLiteral("A"), 1, "12345678901234,50", "12345678901234,50"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("roll.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    constexpr double width = 58;
    constexpr double margin = 2;
    // A page 58 mm wide with 2 mm margins leaves 54 mm for text. The 300 mm length is only the
    // page height.
    printer.setPageSize(QPageSize(QSizeF(width, 300), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
    print::PrintTextReceipt(sale, printer);

    const QList<PdfWord> words = pdfWords(pdf);
    QStringList read;
    double right = 0;
    for (const PdfWord &w : words) {
        read.append(w.text);
        right = std::max(right, w.xMax);
    }
    // Every word must still be present, so the font has shrunk rather than any line being cut.
    QCOMPARE(read, wordsOf(print::TextReceiptLines(sale)).split(u' '));
    // Nothing may pass the right margin at 58 − 2 = 56 mm, about 158.7 pt from the page's left
    // edge.
    QVERIFY2(right <= (width - margin) * kPointsPerMm, qPrintable(QString::number(right / kPointsPerMm)));
}

QTEST_MAIN(TstTextReceipt)
#include "tst_textreceipt.moc"
