#pragma once

#include "core/money.h"

namespace kasolka::sale {

// The price of a sale item: unit price times quantity, rounded to four
// decimal places, to nearest with ties to even. The quantity counts as the
// decimal number it is written as (its shortest form: 0.333 is 0.333, not
// the binary fraction nearest to it), so the product is exact before it is
// rounded. Throws core::Error when the price does not fit an amount.
core::Money ItemPrice(core::Money unitPrice, double quantity);

} // namespace kasolka::sale
