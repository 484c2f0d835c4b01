#pragma once

#include <QLocale>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

namespace kasolka::core {

// An exact amount of money: a 64-bit count of ten-thousandths (four decimal
// places), like the currency type the fiscal arithmetic was designed for.
// Addition and subtraction are exact; the tables keep amounts as doubles,
// so fromDouble()/toDouble() sit at the border between the two.
class Money
{
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Money() = default;

    static constexpr Money fromTicks(std::int64_t ticks)
    {
        Money m;
        m.m_ticks = ticks;
        return m;
    }
    static constexpr Money fromUnits(std::int64_t units) { return fromTicks(units * kScale); }

    // Rounds the exact value of the double to the nearest ten-thousandth, as
    // the original extended-precision currency conversion did: 0.00125 is
    // stored a little above the half and gives 0.0013; only an exact tie
    // (0.03125) goes to the even tick. NaN, infinities and values outside
    // the range (about ±9.22 × 10^14) throw core::Error with a Czech text:
    // an amount the type cannot hold is never taken as zero.
    static Money fromDouble(double value);
    // The same without the error: nothing for NaN, infinities and values
    // outside the range.
    static std::optional<Money> tryFromDouble(double value);

    // Parses "1234,5", "1 234,50", "12.5", "-3,33". Blanks, the non-breaking
    // spaces that group thousands included, are skipped; "," or "." is the
    // decimal point, and only one may appear ("1.234,50" is rejected).
    // Returns false and leaves *result alone for anything else, more than
    // four decimals or an amount outside the range.
    static bool parse(const QString &text, Money *result);

    constexpr std::int64_t ticks() const { return m_ticks; }
    double toDouble() const { return double(m_ticks) / double(kScale); }
    constexpr bool isZero() const { return m_ticks == 0; }

    // Rounds to the given number of decimals (0 to 4), half away from zero.
    // Within half a step of the ends of the range, where the rounded amount
    // would not fit, it is rounded toward zero instead.
    Money rounded(int decimals) const;

    // "###,##0.00": thousands grouped, two decimals rounded half away from
    // zero, with the separators of the given locale (Czech by default: a
    // non-breaking space and a decimal comma).
    QString format(const QLocale &locale = QLocale(QLocale::Czech, QLocale::CzechRepublic)) const;
    // A stored double as format() shows it; one the type cannot hold (NaN,
    // infinite, beyond the range) is shown as the number it is, "1E+15",
    // so that a list shows the odd value instead of failing or showing 0.
    // Never throws: for lists and bound controls.
    static QString formatDouble(double value,
                                const QLocale &locale = QLocale(QLocale::Czech, QLocale::CzechRepublic));

    constexpr Money operator-() const { return fromTicks(-m_ticks); }
    constexpr Money operator+(Money other) const { return fromTicks(m_ticks + other.m_ticks); }
    constexpr Money operator-(Money other) const { return fromTicks(m_ticks - other.m_ticks); }
    constexpr Money &operator+=(Money other)
    {
        m_ticks += other.m_ticks;
        return *this;
    }
    constexpr Money &operator-=(Money other)
    {
        m_ticks -= other.m_ticks;
        return *this;
    }
    constexpr auto operator<=>(const Money &) const = default;

private:
    std::int64_t m_ticks = 0;
};

} // namespace kasolka::core
