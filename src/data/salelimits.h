#pragma once

#include "core/error.h"
#include "core/money.h"

#include <QString>

namespace kasolka::data {

// The largest amount a sale may carry: 99 999 999,99 Kč, the most a
// registered sale's message can hold. Every amount of a sale and its total
// stay within it, refunds likewise below zero.
inline constexpr core::Money kMaxSaleAmount = core::Money::fromTicks(999'999'999'900);

inline bool saleAmountInRange(core::Money amount)
{
    return amount <= kMaxSaleAmount && -amount <= kMaxSaleAmount;
}

// Refuses a sale's total beyond kMaxSaleAmount with the text for the
// cashier.
inline void checkSaleTotal(core::Money total)
{
    if (!saleAmountInRange(total))
        throw core::Error(QStringLiteral("Tržba celkem nesmí přesáhnout 99 999 999,99 Kč."));
}

} // namespace kasolka::data
