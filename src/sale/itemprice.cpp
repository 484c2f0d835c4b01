/*
 * Multiplies a Money by a quantity exactly. The quantity becomes integer digits and a power of
 * ten, and the product is formed in 128-bit integers. It is then scaled up, or divided with
 * rounding to nearest and ties to even, and checked against the 64-bit tick range. Any overflow
 * goes through outOfRange.
 */
#include "sale/itemprice.h"

#include "core/error.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kasolka::sale {

namespace {

using Wide = __int128;

[[noreturn]] void outOfRange()
{
    throw core::Error(QStringLiteral("Cena položky je mimo rozsah."));
}

// The quantity as digits × 10^exponent, from its shortest decimal form.
bool decimalOf(double quantity, std::int64_t *digits, int *exponent)
{
    // Example: 0.333 prints as "3.33e-01", giving mantissa "3.33" and exponent -1; removing the
    // two digits after the point gives 333 × 10^-3.
    const QString text = QString::number(quantity, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf(u'e');
    if (e < 0)
        return false;
    QString mantissa = text.left(e);
    bool ok = false;
    int exp = text.mid(e + 1).toInt(&ok);
    if (!ok)
        return false;
    const qsizetype point = mantissa.indexOf(u'.');
    if (point >= 0) {
        exp -= int(mantissa.size() - point - 1);
        mantissa.remove(point, 1);
    }
    *digits = mantissa.toLongLong(&ok);
    *exponent = exp;
    return ok;
}

Wide powerOfTen(int n)
{
    Wide p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

core::Money ItemPrice(core::Money unitPrice, double quantity)
{
    if (!std::isfinite(quantity))
        outOfRange();
    std::int64_t digits = 0;
    int exponent = 0;
    if (quantity == 0 || unitPrice.isZero() || !decimalOf(quantity, &digits, &exponent))
        return core::Money();

    // Ticks of the unit price (at most 19 digits) times at most 17 digits
    // fit in 127 bits.
    Wide product = Wide(unitPrice.ticks()) * Wide(digits);
    constexpr Wide limit = std::numeric_limits<std::int64_t>::max();
    if (exponent > 0) {
        // Ticks and digits are both nonzero here, so the product is at least 1 in magnitude and
        // 10^19 already exceeds the tick range.
        if (exponent > 18)
            outOfRange();
        const Wide scale = powerOfTen(exponent);
        // Checked before multiplying, so the 128-bit product cannot overflow.
        if (product > limit / scale || product < -limit / scale)
            outOfRange();
        product *= scale;
    } else if (exponent < 0) {
        // Beyond 36 places nothing of a representable price is left.
        if (exponent < -36)
            return core::Money();
        const Wide divisor = powerOfTen(-exponent);
        Wide quotient = product / divisor;
        const Wide remainder = product % divisor;
        const Wide twice = (remainder < 0 ? -remainder : remainder) * 2;
        // Ties to even: with divisor 10, product 35 gives quotient 3; twice the remainder equals
        // the divisor and 3 is odd, so the result is 4. Product 25 stays 2, and -35 truncates to
        // -3 and goes to -4.
        if (twice > divisor || (twice == divisor && quotient % 2 != 0))
            quotient += product < 0 ? -1 : 1;
        product = quotient;
    }
    if (product > limit || product < -limit)
        outOfRange();
    return core::Money::fromTicks(std::int64_t(product));
}

} // namespace kasolka::sale
