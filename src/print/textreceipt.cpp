#include "print/textreceipt.h"

#include "core/error.h"
#include "core/text.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kasolka::print {

namespace {

using core::Money;
using core::text::padRight;

const QString kRule = QString(kTextReceiptWidth, u'=');
const QString kDefaultFooter = QStringLiteral("Děkujeme Vám za Vaši návštěvu");
// Above this total a simplified tax document is not allowed (VAT act, § 30a).
constexpr Money kSimplifiedDocumentLimit = Money::fromUnits(10000);

QLocale czech()
{
    QLocale locale(QLocale::Czech, QLocale::CzechRepublic);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// Ordinary spaces group the thousands of the total: every code page of a
// receipt printer has them, not every one the non-breaking space.
QString withPlainSpaces(QString text)
{
    text.replace(QChar(0x00A0), u' ');
    text.replace(QChar(0x202F), u' ');
    return text;
}

// Two decimals, a decimal comma, no grouping: 1234,50.
QString amountText(Money amount)
{
    return withPlainSpaces(amount.format()).remove(u' ');
}

QString quantityText(double quantity)
{
    return czech().toString(quantity, 'f', 2);
}

// The total as a currency: 1 234,50 Kč.
QString currencyText(Money amount)
{
    return withPlainSpaces(amount.format()) + QStringLiteral(" Kč");
}

QString dateText(const QDateTime &datum)
{
    return datum.isValid() ? datum.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}

// Spaces before a number up to `width`; a longer number is kept whole.
QString padNumber(const QString &number, int width)
{
    return number.size() >= width ? number : QString(width - number.size(), u' ') + number;
}

// Word-wraps one paragraph at `width` characters. A paragraph within the
// width is kept as it is; a word longer than the width is broken.
QStringList wrapParagraph(const QString &text, int width)
{
    if (text.size() <= width)
        return {text};
    QStringList lines;
    QString line;
    for (QString word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + u' ' + word;
        if (joined.size() <= width) {
            line = joined;
            continue;
        }
        if (!line.isEmpty())
            lines.append(line);
        while (word.size() > width) {
            const QString head = core::text::cutToSize(word, width);
            lines.append(head);
            word = word.mid(head.size());
        }
        line = word;
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines.append(line);
    return lines;
}

// Every line of the text, its own line breaks kept, wrapped at `width`.
QStringList wrap(QString text, int width)
{
    text.replace(u'\t', u' ');
    QStringList lines;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &paragraph : text.split(lineBreak))
        lines += wrapParagraph(paragraph, width);
    return lines;
}

// The pieces of a code: the first `firstWidth` characters, then pieces of
// `width`; at least `minimum` pieces, empty ones where the code is short.
QStringList pieces(const QString &code, int firstWidth, int width, int minimum)
{
    QStringList out{code.left(firstWidth)};
    for (qsizetype from = firstWidth; from < code.size() || out.size() < minimum; from += width)
        out.append(code.mid(from, width));
    return out;
}

bool taxDocument(const ReceiptSale &sale)
{
    return sale.platceDPH && !sale.rekapDPH && !sale.tiskDIC;
}

QString title(const ReceiptSale &sale)
{
    if (!taxDocument(sale))
        return QStringLiteral("Doklad č.: ") + sale.cislo;
    if (sale.celkem > kSimplifiedDocumentLimit)
        return QStringLiteral("Daňový doklad č.: ") + sale.cislo;
    return QStringLiteral("Zjednodušený daňový doklad č.: ") + sale.cislo;
}

// The VAT class text of an item, by the first letter of its Typ.
QString classSuffix(const ReceiptSale &sale, const QString &typ)
{
    const QChar letter = typ.isEmpty() ? QChar() : typ.at(0).toUpper();
    if (!sale.platceDPH) {
        // A non-payer charges no VAT: no rate is named.
        if (letter == u'I')
            return QStringLiteral("   k násl.čerpání");
        if (letter == u'J')
            return QStringLiteral("   následné čerpání");
        return QStringLiteral("   BEZ DPH");
    }
    auto rate = [&](int n) { return ReceiptSale::rateText(sale.rates[size_t(n)]) + u'%'; };
    switch (letter.unicode()) {
    case u'A': return QStringLiteral("   DPH ") + rate(0);
    case u'B': return QStringLiteral("   DPH ") + rate(1);
    case u'C': return QStringLiteral("   DPH ") + rate(2);
    case u'D': return QStringLiteral("   DPH 0%");
    case u'E': return QStringLiteral("   cestovní služba");
    case u'F': return QStringLiteral("   použ.zb. ") + rate(0);
    case u'G': return QStringLiteral("   použ.zb. ") + rate(1);
    case u'H': return QStringLiteral("   použ.zb. ") + rate(2);
    case u'I': return QStringLiteral("   k násl.čerpání");
    case u'J': return QStringLiteral("   následné čerpání");
    default: return QString(); // an empty or unknown class names no VAT
    }
}

void appendHeader(QStringList &lines, const ReceiptSale &sale)
{
    lines.append(title(sale));
    lines.append(QStringLiteral("Přijetí tržby / DUZP: ") + dateText(sale.datum));
    lines += wrap(sale.firma, kTextReceiptWidth);
    lines += wrap(sale.adresa, kTextReceiptWidth);
    const QString mode = sale.zjednRezim ? QStringLiteral("zjednodušený") : QStringLiteral("běžný");
    if (sale.tiskDIC || sale.dic.isEmpty())
        lines.append(QStringLiteral("Režim: ") + mode);
    else
        lines.append(QStringLiteral("DIČ: ") + sale.dic + QStringLiteral("     Režim: ") + mode);
    lines.append(QStringLiteral("Provozovna: ") + QString::number(sale.provozovna) + QStringLiteral("    Pokladna: ")
                 + sale.pokladna);
    lines.append(QStringLiteral("BKP:"));
    lines += pieces(sale.bkp, 36, 44, 2);
    lines.append(QStringLiteral("FIK:"));
    lines.append(sale.fik);
    QStringList text = sale.text.isEmpty() ? QStringList() : wrap(sale.text, 40);
    while (text.size() < 3)
        text.append(QString());
    lines += text;
    lines.append(kRule);
}

void appendItem(QStringList &lines, const ReceiptSale &sale, const ReceiptItem &item)
{
    const QString quantity = quantityText(item.mnozstvi);
    const int textWidth = 30 - std::max(0, int(quantity.size()) - 8);
    const QStringList text = wrap(item.text, textWidth);
    lines.append(padRight(text.first(), textWidth) + padNumber(quantity, 8) + u' ' + item.mj);
    lines += text.mid(1);
    lines.append(u' ' + padNumber(amountText(item.cenaJedn), 14) + QStringLiteral("  ")
                 + padNumber(amountText(item.cena), 14) + classSuffix(sale, item.typ));
}

// A VAT payer's receipt names the base and the VAT of every rate it sold at.
void appendVatSummary(QStringList &lines, const ReceiptSale &sale)
{
    if (!sale.platceDPH || sale.rekapDPH)
        return;
    for (int n = 0; n < 3; ++n) {
        if (sale.zaklad[size_t(n)].isZero() && sale.dph[size_t(n)].isZero())
            continue;
        const QString rate = ReceiptSale::rateText(sale.rates[size_t(n)]) + u'%';
        lines.append(padRight(QStringLiteral("Základ ") + rate, 13) + padNumber(amountText(sale.zakladTisk(n)), 10)
                     + QStringLiteral("  ") + padRight(QStringLiteral("DPH ") + rate, 9)
                     + padNumber(amountText(sale.dph[size_t(n)]), 8));
    }
    if (!sale.osvobozeno.isZero())
        lines.append(padRight(QStringLiteral("Základ 0%"), 13) + padNumber(amountText(sale.osvobozeno), 10));
}

QStringList footerText(const ReceiptSale &sale)
{
    return wrap(sale.paticka.isEmpty() ? kDefaultFooter : sale.paticka, kTextReceiptWidth);
}

void appendFooter(QStringList &lines, const ReceiptSale &sale)
{
    lines.append(kRule);
    if (sale.fik.isEmpty()) {
        lines.append(QStringLiteral("Tržba celkem: ") + padNumber(currencyText(sale.celkem), 19));
        appendVatSummary(lines, sale);
        lines.append(QString());
        lines.append(QStringLiteral(" "));
        // A sale printed while sending is suspended has no PKP: no empty
        // label and eight blank lines of paper for it.
        if (!sale.pkp.isEmpty()) {
            QStringList pkp = pieces(sale.pkp, 36, 40, 9);
            pkp.first().prepend(QStringLiteral("PKP: "));
            lines += pkp;
        }
        lines.append(kRule);
    } else {
        lines.append(QStringLiteral("Celkem: ") + padNumber(currencyText(sale.celkem), 19));
        appendVatSummary(lines, sale);
        lines.append(kRule);
    }
    lines.append(QStringLiteral(" "));
    lines += footerText(sale);
    lines.append(QStringLiteral(" "));
}

// DejaVu Sans Mono, or the system's fixed-pitch font where it is missing:
// the padding lines up only when every character is as wide as the next.
QFont receiptFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setBold(false);
    return font;
}

} // namespace

QStringList TextReceiptLines(const ReceiptSale &sale)
{
    if (sale.id == 0)
        return {};
    QStringList lines;
    appendHeader(lines, sale);
    for (const ReceiptItem &item : sale.items)
        appendItem(lines, sale, item);
    appendFooter(lines, sale);
    return lines;
}

void PrintTextReceipt(const ReceiptSale &sale, QPrinter &printer)
{
    const QStringList lines = TextReceiptLines(sale);
    if (lines.isEmpty())
        return;

    QPainter painter;
    if (!painter.begin(&printer))
        throw core::Error(QStringLiteral("Tiskárnu %1 se nepodařilo otevřít pro tisk účtenky.")
                              .arg(printer.printerName().isEmpty() ? printer.outputFileName()
                                                                   : printer.printerName()));

    // 10 pt, or smaller where the longest line would not fit the page.
    constexpr double x = 10;
    QFont font = receiptFont();
    font.setPointSizeF(10);
    qsizetype longest = kTextReceiptWidth;
    for (const QString &line : lines)
        longest = std::max(longest, line.size());
    const double width = QFontMetricsF(font, &printer).horizontalAdvance(QString(longest, u'0'));
    const double room = printer.width() - 2 * x;
    if (width > room)
        font.setPointSizeF(std::floor(10 * room / width * 10) / 10);
    painter.setFont(font);

    const QFontMetricsF metrics(font, &printer);
    const int lineHeight = int(std::lround(metrics.height() * 1.1));
    const int pageHeight = printer.height();
    int remaining = pageHeight - lineHeight;
    int counter = 0;
    for (const QString &line : lines) {
        if (remaining < lineHeight) {
            if (!printer.newPage())
                throw core::Error(QStringLiteral("Tiskárna nepřijala další stránku účtenky."));
            remaining = pageHeight - lineHeight;
            counter = 0;
        }
        // Line n's top lies n + 1 line heights below the top of the page.
        painter.drawText(QPointF(x, (counter + 1) * lineHeight + metrics.ascent()), line);
        ++counter;
        remaining -= lineHeight;
    }
    if (!painter.end())
        throw core::Error(QStringLiteral("Tisk účtenky se nepodařilo dokončit."));
}

} // namespace kasolka::print
