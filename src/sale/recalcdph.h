#pragma once

#include <QDate>

#include <array>

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::sale {

// One flag per VAT rate: index 0 for rate 1 ("DPHZakladni", Zaklad1/DPH1),
// 1 for rate 2, 2 for rate 3. A set flag makes the next RecalcDPH compute
// that rate's VAT again even over an amount typed by hand. The sale entry
// window owns the flags: it sets all three when it opens and the one of a
// rate whenever the user types into that rate's gross amount.
using DPHDirtyFlags = std::array<bool, 3>;

// The VAT step of the current sale of dm.TableEET, run when the sale entry
// window confirms the sale (force false) and by its VAT action (force true).
//
// Does nothing when the sale is not editable (TDataEET::SaleEditable) or the
// seller is not a VAT payer (Settings.PlatceDPH). Otherwise it puts the sale
// into edit state unless it is already being edited or inserted, and for
// each rate n whose DPHn is below 0.10 in absolute value, or whose flag is
// set, or when `force` holds: DPHn becomes the VAT contained in Zaklad n
// (ComputeDPH at the rate's percentage from Settings, rounded to 0.01, by
// the law of the day `day`: the sale's own date when `day` is not given),
// or 0 when |Zaklad n| is 0.10 or less; the flag is cleared. Any other
// DPHn, one typed by hand, is kept. Last, a sale without items gets as
// Celkem the exact sum of Zaklad1–3, CestSluzba, PouzZbozi1–3 and
// Osvobozeno (KNaslCerpani and NaslCerpani are not part of it); the total
// of a sale with items stays the sum of its items.
//
// The sale is left in edit state; the caller posts it. Errors of the table
// (no current sale, the row deleted meanwhile) are thrown on as core::Error.
void RecalcDPH(data::TDataEET &dm, bool force, DPHDirtyFlags &DPHDirty, QDate day = QDate());

} // namespace kasolka::sale
