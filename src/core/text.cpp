/*
 * Provides case-insensitive comparison, truncation that respects grapheme boundaries, padding, and
 * a field splitter that understands quotes. cutToSize runs Qt's grapheme boundary finder over a
 * short window around the cut. padLeft and padRight build on cutToSize, so their fill can make up
 * for a character left out whole. split makes one pass with two flags: inQuotes while inside a
 * quoted field, and quotedField so that an empty "" survives skipEmpty.
 */
#include "text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace kasolka::core::text {

int compareNoCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

bool sameNoCase(const QString &a, const QString &b)
{
    return compareNoCase(a, b) == 0;
}

QStringView cutToSize(QStringView text, qsizetype size)
{
    if (text.size() <= size)
        return text;
    if (size <= 0)
        return QStringView();
    // Whether `size` is a boundary depends on the characters before it and
    // on the one character after it, which may be a surrogate pair: the
    // finder needs no more of a long text than that.
    const QStringView near = text.first(std::min(text.size(), size + 2));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, near.data(), near.size());
    graphemes.setPosition(size);
    // When `size` is not a boundary, the cut steps back to the start of the character that spans
    // it: "ab" followed by a surrogate pair, cut at size 3, gives "ab".
    qsizetype cut = graphemes.isAtBoundary() ? size : graphemes.toPreviousBoundary();
    // A first character longer than `size` leaves no boundary above 0. The cut then falls at
    // `size`, moved back one if it would split a surrogate pair; text[cut] exists because the text
    // is longer than `size`.
    if (cut <= 0) {
        cut = size;
        if (text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate())
            --cut;
    }
    return text.first(cut);
}

QString cutToSize(const QString &text, qsizetype size)
{
    if (text.size() <= size)
        return text;
    return cutToSize(QStringView(text), size).toString();
}

QString padLeft(const QString &text, int length, QChar fill)
{
    if (length <= 0)
        return QString();
    const QString cut = cutToSize(text, length);
    // The cut is never longer than `length`, so the count of fill characters is never negative.
    return QString(length - cut.size(), fill) + cut;
}

QString padRight(const QString &text, int length, QChar fill)
{
    if (length <= 0)
        return QString();
    const QString cut = cutToSize(text, length);
    return cut + QString(length - cut.size(), fill);
}

QStringList split(const QString &text, const QString &separators, SplitOptions options)
{
    QStringList fields;
    QString field;
    bool inQuotes = false;
    bool quotedField = false;

    auto finish = [&] {
        if (!(options.skipEmpty && field.isEmpty() && !quotedField))
            fields.append(field);
        field.clear();
        quotedField = false;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A quote opens a quoted field only at the field's start; anywhere else it falls through
        // as an ordinary character.
        if (options.honourQuotes && c == u'"') {
            if (inQuotes) {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
                continue;
            }
            if (field.isEmpty()) {
                inQuotes = true;
                quotedField = true;
                continue;
            }
        }
        if (!inQuotes && separators.contains(c)) {
            finish();
            continue;
        }
        field += c;
    }
    // The last field has no separator after it, so it is finished here; an empty text adds no
    // field at all.
    if (!text.isEmpty())
        finish();
    return fields;
}

} // namespace kasolka::core::text
