#pragma once

#include "core/money.h"

#include <QChar>
#include <QString>

namespace kasolka::sale {

// The display of the sale entry keypad: the amount being typed, with a
// decimal comma. It only ever holds a valid number: digits, at most one
// comma, a minus only as the first character. A till takes whole hellers
// (two decimal places) and a sale's amounts stay below 100 000 000 (the
// most a registered sale may carry), so a digit beyond either is refused
// too: what the display shows is always what Enter adds.
class KeypadDisplay
{
public:
    static constexpr int kMaxDigits = 8;
    static constexpr int kMaxDecimals = 2;

    const QString &text() const { return m_text; }

    // One keypad key ("0" to "9", "," or "-"). With `replace` set the key
    // replaces the text, otherwise it is appended; a key that would not
    // leave a valid number is dropped. `replace` is cleared either way.
    void input(QChar key, bool &replace);

    void clear();     // "C"
    void backspace(); // "CE": the last character goes

    // The amount shown; an empty or incomplete text ("", "-", ",") is 0.
    core::Money value() const;

    // Shows an amount with two decimals (rounded half away from zero) and
    // no thousands separator; zero shows as an empty display.
    void show(core::Money amount);

    static bool isValid(const QString &text);

    // The keypad key that a character typed on the display stands for:
    // digits, "," and "-" themselves; any other printable character the
    // display refuses ("." or a letter) the comma; a null QChar for "+",
    // which the display accepts without a key of its own, and for
    // characters that are not printable.
    static QChar keyFor(QChar typed);

private:
    QString m_text;
};

} // namespace kasolka::sale
