#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Text functions shared by several subsystems.
namespace kasolka::core::text {

// Compares without regard to letter case (Unicode case folding):
// negative, zero or positive like QString::compare.
int compareNoCase(const QString &a, const QString &b);
bool sameNoCase(const QString &a, const QString &b);

// The start of `text` that fits `size` UTF-16 code units (the unit in
// which QString and the text columns count their size), cut between two
// characters as a reader sees them: a character outside the Basic
// Multilingual Plane (an emoji: a surrogate pair) or a letter with its
// combining accents is left out whole rather than split, so the result
// may be shorter than `size`. Only a first character that alone exceeds
// `size` (a letter with more accents than fit) is cut between its code
// points, never inside a surrogate pair. A text within `size` comes back
// as it is.
QStringView cutToSize(QStringView text, qsizetype size);
QString cutToSize(const QString &text, qsizetype size);

// Fills the text up with `fill` on the left (padLeft) or the right
// (padRight) to exactly `length` characters; a longer text is cut to its
// first `length` characters in both cases, by cutToSize, and filled up
// again where the cut left out a whole character.
QString padLeft(const QString &text, int length, QChar fill = u' ');
QString padRight(const QString &text, int length, QChar fill = u' ');

struct SplitOptions
{
    // A field that starts with a double quote runs to the next lone double
    // quote, or to the end of the text when there is none; separators inside
    // it are kept, a doubled quote stands for one, the quotes are removed.
    // A quote later in a field is an ordinary character.
    bool honourQuotes = false;
    // Empty fields are left out of the result. A quoted empty field ("")
    // was written on purpose and is kept.
    bool skipEmpty = false;
};

// Splits at every character of `separators`. Each separator ends a field,
// so without skipEmpty "a;" gives "a" and an empty last field, ";" gives two
// empty fields; an empty text gives no fields at all.
QStringList split(const QString &text, const QString &separators, SplitOptions options = {});

} // namespace kasolka::core::text
