/*
 * Turns a search prefix into index ranges and checks rows against it. caseInsensitivePrefixRanges
 * expands the prefix's leading code points into every mix of their case spellings, sorts those
 * heads and pairs each with its successor as the exclusive upper bound. czechPrefixRanges instead
 * gives one lower-case range ending in U+FFFF, plus a range for "ch" after a final "c".
 * startsWithNoCase is the whole-prefix check callers apply to the rows the ranges return.
 */
#include "textprefix.h"

#include <QChar>

#include <algorithm>

namespace kasolka::data {

namespace {

using CodePoints = QList<char32_t>;

// The code point itself first, then each of its lower, upper and title case forms not yet listed:
// 'a' gives {a, A}, because its upper and title case are both 'A'.
QList<char32_t> spellings(char32_t c)
{
    QList<char32_t> all{c};
    for (const char32_t v : {QChar::toLower(c), QChar::toUpper(c), QChar::toTitleCase(c)}) {
        if (!all.contains(v))
            all << v;
    }
    return all;
}

QString fromCodePoints(const CodePoints &points)
{
    return QString::fromUcs4(points.constData(), points.size());
}

// The first text after every text that begins with `head`: the head with its
// last code point counted up, dropping code points that cannot be counted
// up. Null when there is none.
QString successor(CodePoints head)
{
    while (!head.isEmpty()) {
        char32_t &last = head.last();
        // Counting up the last code point gives the first text past every extension of the head:
        // "ab" gives "ac". A last code point of 0x10FFFF cannot grow, so it is dropped and the one
        // before it counted up instead.
        if (last < 0x10FFFF) {
            ++last;
            // 0xD7FF counted up lands on 0xD800 and moves on to 0xE000.
            if (last >= 0xD800 && last <= 0xDFFF) // no code points, never stored
                last = 0xE000;
            return fromCodePoints(head);
        }
        head.removeLast();
    }
    return QString();
}

} // namespace

QList<TextRange> caseInsensitivePrefixRanges(const QString &prefix, int maxRanges)
{
    const QList<uint> ucs4 = prefix.toUcs4();
    const CodePoints points(ucs4.begin(), ucs4.end());
    if (points.isEmpty())
        return {};

    QList<CodePoints> heads{CodePoints{}};
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QList<char32_t> variants = spellings(points[i]);
        // The test is skipped for the first code point, so it always enters even when its
        // spellings alone exceed maxRanges. For "abcd" with 8: "a" gives 2 heads, "b" 4, "c" 8;
        // then "d" would give 16, so the loop stops there.
        if (i > 0 && heads.size() * variants.size() > maxRanges)
            break;
        QList<CodePoints> longer;
        for (const CodePoints &head : std::as_const(heads)) {
            for (const char32_t v : variants)
                longer << (CodePoints(head) << v);
        }
        heads = std::move(longer);
    }
    // Sorting makes the ranges ascend; heads of equal length that differ somewhere cover separate
    // extensions, so the ranges do not overlap.
    std::sort(heads.begin(), heads.end());

    QList<TextRange> ranges;
    for (const CodePoints &head : std::as_const(heads))
        ranges << TextRange{fromCodePoints(head), successor(head)};
    return ranges;
}

QList<TextRange> czechPrefixRanges(const QString &prefix)
{
    if (prefix.isEmpty())
        return {};
    const QString lower = prefix.toLower();
    const QString last = QStringLiteral("\uFFFF");
    QList<TextRange> ranges{{lower, lower + last}};
    if (lower.endsWith(u'c'))
        ranges << TextRange{lower + u'h', lower + u'h' + last};
    return ranges;
}

bool startsWithNoCase(const QString &text, const QString &prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace kasolka::data
