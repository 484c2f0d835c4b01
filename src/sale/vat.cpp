/*
 * Implements the VAT rounding and extraction declared in the header. RoundDecimal does all the
 * decimal rounding, and RoundDPH maps a rounding mode onto one call of it. ComputeDPH takes the
 * VAT out of a gross amount by the rule of the given day and rounds it through RoundDPH. The Money
 * overload goes through double both ways.
 */
#include "sale/vat.h"

#include "core/error.h"

#include <cmath>

namespace kasolka::sale {

namespace {

double powerOfTen(int digits)
{
    // Scales within ±5 places come from literals, so 100 or 0.01 is the nearest double; outside
    // that range exp and log may be off in the last bits.
    static constexpr double exact[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5};
    if (digits >= -5 && digits <= 5)
        return exact[digits + 5];
    return std::exp(digits * std::log(10.0));
}

// Round to nearest, a tie to the even neighbour: the default rounding mode.
double roundEven(double x)
{
    // nearbyint rounds by the current floating-point mode and, unlike rint, raises no inexact
    // exception.
    return std::nearbyint(x);
}

} // namespace

double RoundDecimal(double x, int digits, int direction, int half)
{
    // Besides keeping tiny values, this avoids taking a sign from zero, which the line below would
    // make -1.
    if (std::fabs(x) < 0.000001)
        return x;
    const double f = powerOfTen(digits);
    const double sign = x > 0 ? 1.0 : -1.0;

    // Example: 2.345 at two places is 234.49999999999997 scaled; half away adds 0.50001 and
    // truncates to 235, giving 2.35; half towards adds 0.49999 and truncates to 234, giving 2.34.
    if (direction == 0 && half != 0) {
        const double slack = half > 0 ? 0.50001 : 0.49999;
        return std::trunc(x * f + sign * slack) / f;
    }

    // e pushes the value towards the chosen direction before nearest rounding. For 1.23, one
    // place, away from zero: 2.3 + 0.49999 rounds to 3, giving 1.3.
    double e = 0;
    if (direction > 0)
        e = sign * 0.49999;
    else if (direction < 0)
        e = -sign * 0.49999;

    if (digits > 0) {
        // The whole units stay apart, so that a large amount keeps all of
        // its decimals while the fraction is scaled.
        const double whole = std::trunc(x);
        return whole + roundEven((x - whole) * f + e) / f;
    }
    if (digits == 0)
        return roundEven(x + e);
    // Negative places: 1234 with two places gives f 0.01, so 12.34 rounds to 12 and gives 1200.
    return roundEven(x * f + e) / f;
}

double RoundDPH(int mode, double x)
{
    switch (mode & 127) {
    case 0:
        return RoundDecimal(x, 1, 0, 1);
    case 1:
        return RoundDecimal(x, 2, 0, 1);
    case 2:
        return RoundDecimal(2 * x, 0, 0, 1) / 2;
    case 3:
        return RoundDecimal(x, 1, 1, 0);
    case 4:
        return RoundDecimal(x, 0, 0, 1);
    default:
        throw core::Error(QStringLiteral("unknown DPH rounding"));
    }
}

double ComputeDPH(double gross, double rate, QDate date, int mode)
{
    if (!date.isValid())
        date = QDate::currentDate();
    double vat;
    if (date >= QDate(2019, 4, 1)) {
        vat = gross * rate / (1 + rate);
    } else {
        const double coefficient = RoundDecimal(rate / (1 + rate), 4, 0, 0);
        vat = gross * coefficient;
    }
    return RoundDPH(mode, vat);
}

core::Money ComputeDPH(core::Money gross, double rate, QDate date, int mode)
{
    return core::Money::fromDouble(ComputeDPH(gross.toDouble(), rate, date, mode));
}

} // namespace kasolka::sale
