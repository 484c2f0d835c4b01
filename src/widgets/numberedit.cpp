#include "widgets/numberedit.h"

#include "core/money.h"

#include <QLocale>

#include <cmath>

namespace kasolka::widgets {

namespace {

// The text without blanks (thousands may be grouped by spaces, also the
// non-breaking ones the program shows), its decimal point as ".".
QString plainNumber(const QString &text)
{
    QString plain;
    for (const QChar c : text) {
        if (!c.isSpace() && c != QChar(0x00A0) && c != QChar(0x202F))
            plain += c;
    }
    return plain;
}

// An optional sign, digits with at most one decimal point, at least one
// digit: the numbers a cashier types. Returns the number of decimals, or
// -1 when the text is not such a number.
int decimalsOf(const QString &plain)
{
    int pos = plain.startsWith(u'-') || plain.startsWith(u'+') ? 1 : 0;
    int decimals = -1;
    bool digits = false;
    for (; pos < plain.size(); ++pos) {
        const QChar c = plain[pos];
        if (c >= u'0' && c <= u'9') {
            digits = true;
            if (decimals >= 0)
                ++decimals;
        } else if ((c == u',' || c == u'.') && decimals < 0) {
            decimals = 0;
        } else {
            return -1;
        }
    }
    return digits ? std::max(decimals, 0) : -1;
}

QString czechLimit(double limit)
{
    QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    // Grouped by ordinary spaces, as a cashier writes it.
    return czech.toString(limit, 'f', 2).replace(czech.groupSeparator(), QStringLiteral(" "));
}

} // namespace

NumberEdit::NumberEdit(Kind kind, QWidget *parent)
    : QLineEdit(parent)
    , m_kind(kind)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void NumberEdit::setValue(double v)
{
    setText(format(v, m_kind));
}

bool NumberEdit::value(double *result) const
{
    return parse(text(), m_kind, result);
}

QString NumberEdit::invalidMessage() const
{
    double ignored = 0;
    return message(text(), read(text(), m_kind, &ignored));
}

NumberEdit::Reading NumberEdit::read(const QString &text, Kind kind, double *result, double largest)
{
    QString plain = plainNumber(text);
    if (plain.isEmpty()) {
        *result = 0;
        return Reading::Number;
    }
    const int decimals = decimalsOf(plain);
    if (decimals < 0)
        return Reading::NotANumber;
    plain.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(plain, &ok);
    // A number of hundreds of digits does not fit a double: it is a number,
    // and far too large.
    const bool negative = plain.startsWith(u'-');
    if (!ok || !std::isfinite(v) || std::abs(v) > largest)
        return negative ? Reading::TooSmall : Reading::TooLarge;
    if (kind == Kind::Money) {
        if (decimals > 4)
            return Reading::TooManyDecimals;
        core::Money m;
        if (!core::Money::parse(plain, &m))
            return Reading::NotANumber;
        *result = m.toDouble();
        return Reading::Number;
    }
    *result = v;
    return Reading::Number;
}

bool NumberEdit::parse(const QString &text, Kind kind, double *result)
{
    double v = 0;
    if (read(text, kind, &v) != Reading::Number)
        return false;
    *result = v;
    return true;
}

QString NumberEdit::message(const QString &text, Reading reading, double allowed)
{
    const QString shown = text.trimmed();
    switch (reading) {
    case Reading::Number:
        return QString();
    case Reading::TooManyDecimals:
        return QStringLiteral("„%1“ má příliš mnoho desetinných míst, částka smí mít nejvýše 4.").arg(shown);
    case Reading::TooLarge:
        if (allowed <= 0)
            return QStringLiteral("Číslo „%1“ je příliš velké.").arg(shown);
        return QStringLiteral("Číslo „%1“ je příliš velké, největší povolená hodnota je %2.")
            .arg(shown, czechLimit(allowed));
    case Reading::TooSmall:
        if (allowed <= 0)
            return QStringLiteral("Číslo „%1“ je příliš malé.").arg(shown);
        return QStringLiteral("Číslo „%1“ je příliš malé, nejmenší povolená hodnota je %2.")
            .arg(shown, czechLimit(-allowed));
    case Reading::NotANumber:
        break;
    }
    return QStringLiteral("„%1“ není platné číslo.").arg(shown);
}

QString NumberEdit::format(double v, Kind kind)
{
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    // An amount beyond the money type (stored by an older version) shows
    // as the number it is, for the user to correct.
    const std::optional<core::Money> money = kind == Kind::Money ? core::Money::tryFromDouble(v) : std::nullopt;
    if (money) {
        const core::Money m = *money;
        // Two decimals, more only where the amount has them.
        const int decimals = m.rounded(2) == m ? 2 : 4;
        QString s = czech.toString(m.toDouble(), 'f', decimals);
        s.remove(czech.groupSeparator());
        return s;
    }
    QString s = czech.toString(v, 'g', 15);
    s.remove(czech.groupSeparator());
    return s;
}

} // namespace kasolka::widgets
