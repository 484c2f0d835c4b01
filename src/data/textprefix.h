#pragma once

#include <QList>
#include <QString>

namespace kasolka::data {

// The texts t with from <= t < to, compared code point by code point, as
// the engine's binary collation and its indexes order them. A null `to`
// leaves the range open upwards.
struct TextRange
{
    QString from;
    QString to;
};

// Index ranges that hold every text beginning with `prefix` without regard
// to letter case: one range for each spelling (lower, upper and title case)
// of the prefix's first characters, taking as many characters as keep the
// number of ranges at most `maxRanges` (at least the first character).
// Ascending and disjoint. A text inside them may still differ from the
// prefix further on, so the caller checks it against the whole prefix.
// Empty for an empty prefix.
QList<TextRange> caseInsensitivePrefixRanges(const QString &prefix, int maxRanges = 8);

// The same for a column kept in Czech order (data/czechorder.h), where
// letter case and accents count only between texts of equal letters: the
// texts whose letters begin with the prefix's letters lie from the prefix
// in lower case up to it followed by U+FFFF, which Unicode's collation
// places after every letter. A prefix ending in "c" also begins the texts
// whose next letter is the Czech "ch", which sorts after "h": a second
// range for them. Empty for an empty prefix.
QList<TextRange> czechPrefixRanges(const QString &prefix);

// `text` begins with `prefix`, letters compared by their case folding.
bool startsWithNoCase(const QString &text, const QString &prefix);

} // namespace kasolka::data
