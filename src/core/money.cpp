#include "money.h"

#include "error.h"

#include <algorithm>
#include <cmath>

namespace kasolka::core {

Money Money::fromDouble(double value)
{
    if (const std::optional<Money> m = tryFromDouble(value))
        return *m;
    if (std::isnan(value))
        throw Error(QStringLiteral("Částka není číslo."));
    throw Error(QStringLiteral("Částka %1 je mimo rozsah, s nímž program počítá.").arg(value));
}

std::optional<Money> Money::tryFromDouble(double value)
{
    const double scaled = value * double(kScale);
    // NaN fails the test too. Doubles near the limit are whole numbers, so
    // the rounding below cannot step over it.
    if (!(std::fabs(scaled) < 0x1p63))
        return std::nullopt;
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    double ticks = std::nearbyint(scaled);
    // The product is rounded too, so a value just off a half can land on
    // one. What the multiplication lost (exact through fma) tells on which
    // side the value lies; only a true tie keeps the even tick.
    if (std::fabs(scaled - ticks) == 0.5) {
        const double lost = std::fma(value, double(kScale), -scaled);
        if (lost != 0)
            ticks = std::floor(scaled) + (lost > 0 ? 1 : 0);
    }
    return fromTicks(static_cast<std::int64_t>(ticks));
}

bool Money::parse(const QString &text, Money *result)
{
    QString t;
    t.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F))
            continue;
        t.append(c);
    }
    if (t.isEmpty())
        return false;

    bool negative = false;
    int pos = 0;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        pos = 1;
    }
    // Unsigned, so that the most negative amount, one tick further from
    // zero than the most positive one, can be read too.
    const std::uint64_t limit = std::uint64_t(INT64_MAX) + (negative ? 1 : 0);
    const std::uint64_t scale = kScale;
    std::uint64_t units = 0;
    std::uint64_t fraction = 0;
    int decimals = -1;
    bool digits = false;
    for (; pos < t.size(); ++pos) {
        const QChar c = t[pos];
        if (c.isDigit()) {
            digits = true;
            const unsigned d = c.digitValue();
            if (decimals < 0) {
                if (units > (limit / scale - d) / 10)
                    return false;
                units = units * 10 + d;
            } else {
                if (++decimals > 4)
                    return false;
                fraction = fraction * 10 + d;
            }
        } else if ((c == u',' || c == u'.') && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    for (int d = std::max(decimals, 0); d < 4; ++d)
        fraction *= 10;
    const std::uint64_t ticks = units * scale + fraction;
    if (ticks > limit)
        return false;
    *result = fromTicks(negative ? std::int64_t(0 - ticks) : std::int64_t(ticks));
    return true;
}

Money Money::rounded(int decimals) const
{
    if (decimals >= 4)
        return *this;
    std::int64_t step = 1;
    for (int i = std::max(decimals, 0); i < 4; ++i)
        step *= 10;
    // Division truncates toward zero, so a remainder of half a step or more,
    // of either sign, means one more step away from zero, when it fits.
    std::int64_t steps = m_ticks / step;
    const std::int64_t rest = m_ticks % step;
    if (rest >= step / 2 && steps < INT64_MAX / step)
        ++steps;
    else if (rest <= -step / 2 && steps > INT64_MIN / step)
        --steps;
    return fromTicks(steps * step);
}

QString Money::formatDouble(double value, const QLocale &locale)
{
    if (const std::optional<Money> m = tryFromDouble(value))
        return m->format(locale);
    return locale.toString(value, 'G', 6);
}

QString Money::format(const QLocale &locale) const
{
    const std::int64_t cents = rounded(2).ticks() / 100;
    const std::int64_t magnitude = cents < 0 ? -cents : cents;
    const QString units = QString::number(magnitude / 100);
    const QString group = locale.groupSeparator();

    QString grouped;
    grouped.reserve(units.size() + units.size() / 3 * group.size());
    for (int i = 0; i < units.size(); ++i) {
        if (i > 0 && (units.size() - i) % 3 == 0)
            grouped += group;
        grouped += units[i];
    }
    QString out;
    if (cents < 0)
        out += locale.negativeSign();
    out += grouped;
    out += locale.decimalPoint();
    out += QStringLiteral("%1").arg(magnitude % 100, 2, 10, QChar(u'0'));
    return out;
}

} // namespace kasolka::core
