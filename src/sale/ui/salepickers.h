#pragma once

#include "data/pickerrecords.h"

#include <functional>

class QWidget;

namespace kasolka::sale {

// The pickers the sale entry window calls, filled in by its owner: the
// price list in pick mode and the stock cards in pick mode. Each shows its
// window over `parent`, returns true and fills the record when a row was
// chosen. Without a picker its action stays disabled.
struct SalePickers
{
    std::function<bool(QWidget *parent, data::tCenikRec &row)> priceList;
    std::function<bool(QWidget *parent, data::tSkladRec &card)> stock;
};

} // namespace kasolka::sale
