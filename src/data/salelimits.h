#pragma once

#include "core/error.h"
#include "core/money.h"

#include <QString>
#include <QStringView>

#include <cmath>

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

// The limits of one item, as the item dialog and every other way into
// the tables (a stock card picked into a sale, the stock import) apply
// them: a quantity below a million in magnitude (a bar code scanned into
// the quantity field is no quantity), a price within kMaxSaleAmount.
// NaN is out of range.
inline constexpr double kMaxItemQuantity = 1'000'000; // not reached
inline constexpr QStringView kItemQuantityOutOfRange = u"Množství musí být menší než 1 000 000.";
inline constexpr QStringView kItemPriceOutOfRange = u"Cena nesmí přesáhnout 99 999 999,99.";

inline bool itemQuantityInRange(double quantity)
{
    return std::fabs(quantity) < kMaxItemQuantity;
}

inline bool itemPriceInRange(double price)
{
    return std::fabs(price) <= kMaxSaleAmount.toDouble();
}

} // namespace kasolka::data
