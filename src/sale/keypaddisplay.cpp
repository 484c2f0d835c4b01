/*
 * Keeps the keypad text valid by testing each candidate text before accepting it, and converts
 * between that text and Money. value parses the text, show formats an amount back into it, and
 * keyFor maps typed characters to keys.
 */
#include "sale/keypaddisplay.h"

namespace kasolka::sale {

bool KeypadDisplay::isValid(const QString &text)
{
    int whole = 0;
    int decimals = 0;
    bool comma = false;
    // The empty text, "-" and "," pass too. For example, "12345678,99" passes, but a ninth whole
    // digit or a third decimal fails.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'-') {
            if (i != 0)
                return false;
        } else if (c == u',') {
            if (comma)
                return false;
            comma = true;
        } else if (c >= u'0' && c <= u'9') {
            if (comma ? ++decimals > kMaxDecimals : ++whole > kMaxDigits)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

void KeypadDisplay::input(QChar key, bool &replace)
{
    const QString candidate = replace ? QString(key) : m_text + key;
    // Cleared even when the key is dropped, so the next key appends to the kept text.
    replace = false;
    if (isValid(candidate))
        m_text = candidate;
}

void KeypadDisplay::clear()
{
    m_text.clear();
}

void KeypadDisplay::backspace()
{
    m_text.chop(1);
}

core::Money KeypadDisplay::value() const
{
    QString number = m_text;
    if (number.endsWith(u','))
        number.chop(1);
    const bool negative = number.startsWith(u'-');
    if (negative)
        number.remove(0, 1);
    // Example: "-,5" loses its minus, becomes "0,5" and is parsed, then negated; a text
    // Money::parse rejects gives 0.
    if (number.startsWith(u','))
        number.prepend(u'0');
    core::Money amount;
    if (number.isEmpty() || !core::Money::parse(number, &amount))
        return core::Money();
    return negative ? -amount : amount;
}

void KeypadDisplay::show(core::Money amount)
{
    const core::Money shown = amount.rounded(2);
    if (shown.isZero()) {
        m_text.clear();
        return;
    }
    const std::int64_t cents = shown.ticks() / (core::Money::kScale / 100);
    // The digits come from the magnitude so the sign is written once: -5 cents gives "-0,05",
    // whereas cents / 100 alone would be 0 and lose the sign.
    const std::int64_t magnitude = cents < 0 ? -cents : cents;
    m_text = QStringLiteral("%1%2,%3")
                 .arg(cents < 0 ? QStringLiteral("-") : QString())
                 .arg(magnitude / 100)
                 .arg(magnitude % 100, 2, 10, QChar(u'0'));
}

QChar KeypadDisplay::keyFor(QChar typed)
{
    if ((typed >= u'0' && typed <= u'9') || typed == u',' || typed == u'-')
        return typed;
    if (typed == u'+' || !typed.isPrint())
        return QChar();
    // Example: a typed "." becomes the comma key.
    return u',';
}

} // namespace kasolka::sale
