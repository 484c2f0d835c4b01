// Prints a receipt of 100 items in the A4 layout into a PDF in memory:
// preparing the values, laying the bands out and painting, beside
// QTextDocument printing the same texts into a PDF. Prints both times and
// the ratio, held to ≤ 1.5.
//
// Usage: bench_receipt [ROUNDS]  (default 50; run with QT_QPA_PLATFORM=offscreen)

#include "print/receiptlayouts.h"
#include "print/report/reportengine.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

using namespace kasolka;

namespace {

// Builds one sale of 100 items. Quantities cycle through 1 to 7 (i % 7 + 1), and the unit price is
// 12.5 + i; for example, item 1 is 2 × 13.50 = 27.00. Every item has the same type, so the whole
// running total goes into zaklad[0] alone.
print::ReceiptSale receipt()
{
    print::ReceiptSale r;
    r.id = 1;
    r.cislo = QStringLiteral("2024000001");
    r.datum = QDateTime(QDate(2024, 3, 1), QTime(9, 30, 0));
    r.firma = QStringLiteral("Pekařství U Vrby s.r.o.");
    r.adresa = QStringLiteral("Hlavní 12, 110 00 Praha 1");
    r.dic = QStringLiteral("CZ12345678");
    r.provozovna = 11;
    r.pokladna = QStringLiteral("P1");
    r.bkp = QStringLiteral("03ec1d0e-6d9f77fb-1d798ccb-f4739666-a4069bc3");
    r.fik = QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9125-ff");
    for (int i = 1; i <= 100; ++i) {
        print::ReceiptItem item;
        item.cislo = QString::number(1000 + i);
        item.text = QStringLiteral("Zboží číslo %1 z pekárny").arg(i);
        item.typ = QStringLiteral("A Základní sazba");
        item.mj = QStringLiteral("ks");
        item.mnozstvi = i % 7 + 1;
        item.cenaJedn = core::Money::fromDouble(12.5 + i);
        // The line price is computed in double before converting to Money, so celkem is the sum of
        // these rounded line prices.
        item.cena = core::Money::fromDouble((12.5 + i) * (i % 7 + 1));
        r.celkem += item.cena;
        r.items.append(item);
    }
    r.zaklad[0] = r.celkem;
    return r;
}

// The receipt's texts as lines of a plain document.
QString plainText(const print::ReceiptSale &r)
{
    QStringList lines{r.firma, r.adresa, QStringLiteral("Daňový doklad č.: ") + r.cislo,
                      QStringLiteral("DIČ: ") + r.dic, QStringLiteral("BKP: ") + r.bkp, QStringLiteral("FIK: ") + r.fik};
    // Writes one line per item with seven fields separated by two spaces. Quantity and unit are
    // joined by a single space, for example "1001  Zboží číslo 1 z pekárny  2 ks …".
    for (const print::ReceiptItem &i : r.items)
        lines.append(QStringLiteral("%1  %2  %3 %4  %5  %6  %7")
                         .arg(i.cislo, i.text, core::Money::formatDouble(i.mnozstvi), i.mj, i.cenaJedn.format(),
                              i.cena.format(), i.typ));
    lines.append(QStringLiteral("Celkem tržba: ") + r.celkem.format() + QStringLiteral(" Kč"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Clamps rounds to at least 1, so a zero, negative or non-numeric argument (atoi gives 0)
    // cannot divide by zero in the averages below.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const print::ReceiptSale sale = receipt();
    qint64 bytesOurs = 0, bytesDoc = 0;
    int pagesOurs = 0;

    QElapsedTimer t;
    t.start();
    // Each round builds a new buffer and writer, so writer setup is timed too. bytesOurs keeps
    // only the last round's PDF size.
    for (int n = 0; n < rounds; ++n) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        print::PrintReceiptLayout(sale, 0, writer);
        bytesOurs = buffer.size();
    }
    // Gives the average milliseconds per round.
    const double ours = double(t.nsecsElapsed()) / 1e6 / rounds;
    {
        // Lays the receipt out once more, outside the timed loop, just to count its pages.
        print::ReceiptReport prepared(sale, 1);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        print::report::ReportEngine engine(prepared.report());
        pagesOurs = int(engine.layout(writer).size());
    }

    // The text is built before the timer restarts, so string assembly does not count against
    // QTextDocument.
    const QString text = plainText(sale);
    t.restart();
    for (int n = 0; n < rounds; ++n) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Page size, font and document are set up inside every round, just as the report side pays
        // for its own setup.
        writer.setPageSize(QPageSize(QPageSize::A4));
        QTextDocument doc;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(8);
        doc.setDefaultFont(font);
        doc.setPlainText(text);
        doc.print(&writer);
        bytesDoc = buffer.size();
    }
    const double doc = double(t.nsecsElapsed()) / 1e6 / rounds;

    std::printf("100-item receipt, layout 1, into a PDF (%d rounds)\n", rounds);
    std::printf("  report layer:  %8.2f ms  (%d pages, %lld bytes)\n", ours, pagesOurs, static_cast<long long>(bytesOurs));
    std::printf("  QTextDocument: %8.2f ms  (%lld bytes)\n", doc, static_cast<long long>(bytesDoc));
    // A ratio above 1 means the report layer is slower than QTextDocument.
    std::printf("  ratio %.2f (target <= 1.5)\n", ours / doc);
    return 0;
}
