#pragma once

#include "core/money.h"

#include <QDate>

namespace kasolka::sale {

// The VAT (DPH) arithmetic of the program. Every amount is VAT-inclusive,
// so VAT is always taken out of a gross amount. Pure functions; any thread.

// Rounds x to `digits` decimal places (0: whole units; negative: tens,
// hundreds …).
//
// - direction 0, half > 0: to nearest, a half away from zero;
// - direction 0, half < 0: to nearest, a half towards zero;
// - direction 0, half 0: to nearest, a half to the even neighbour;
// - direction > 0: away from zero; direction < 0: towards zero (half unused).
//
// The rounding works with a slack of 0.00001 of the last kept place, which
// absorbs the representation error of amounts that should end in exactly
// 5: half away from zero rounds up from a remainder of 0.49999, half towards
// zero only from 0.50001, and rounding away from zero leaves a value whose
// remainder is at most 0.00001. |x| < 0.000001 is returned unchanged.
double RoundDecimal(double x, int digits, int direction, int half);

// Rounds a VAT amount by the rounding mode; only the low seven bits of
// `mode` count (mode & 127):
//   0  to 0.1, half away from zero
//   1  to 0.01, half away from zero (the mode of the sale entry)
//   2  to 0.5, quarters away from zero
//   3  to 0.1, away from zero
//   4  to whole units, half away from zero
// Throws core::Error("unknown DPH rounding") for any other mode.
double RoundDPH(int mode, double x);

// The VAT contained in a gross amount at `rate`, a fraction (0.21 for 21 %),
// rounded by RoundDPH(mode, …), which may throw. `date` is the day the
// computation applies to; a null or invalid date means today. From 1 April
// 2019 the VAT is gross · rate / (1 + rate); before that day the VAT act
// prescribed the coefficient rate / (1 + rate) rounded to four decimals
// (0.1736 for 21 %), times the gross amount.
double ComputeDPH(double gross, double rate, QDate date, int mode);

// ComputeDPH on an exact amount; the rounded VAT is converted back to the
// nearest ten-thousandth.
core::Money ComputeDPH(core::Money gross, double rate, QDate date, int mode);

} // namespace kasolka::sale
