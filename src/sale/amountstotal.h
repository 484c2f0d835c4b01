#pragma once

#include "core/money.h"

namespace kasolka::data {
class Table;
}

namespace kasolka::sale {

// The total of the amounts tab of a sale: Zaklad1 + Zaklad2 + Zaklad3 +
// CestSluzba + PouzZbozi1 + PouzZbozi2 + PouzZbozi3 + Osvobozeno, exact.
// KNaslCerpani and NaslCerpani are not part of it.
core::Money AmountsTotal(const data::Table &sale);

} // namespace kasolka::sale
