/*
 * Fills DPH1 to DPH3 of the current sale from its gross amounts and, for a sale without items,
 * sets Celkem from AmountsTotal, editing the sale row in place.
 */
#include "sale/recalcdph.h"

#include "core/money.h"
#include "data/tdataeet.h"
#include "sale/amountstotal.h"
#include "sale/vat.h"
#include "data/vatclass.h"

namespace kasolka::sale {

namespace {

using core::Money;

constexpr Money kVatThreshold = Money::fromTicks(Money::kScale / 10); // 0.10
constexpr int kSaleRounding = 1;                                      // to 0.01

Money magnitude(Money m)
{
    return m < Money() ? -m : m;
}

} // namespace

void RecalcDPH(data::TDataEET &dm, bool force, DPHDirtyFlags &DPHDirty, QDate day)
{
    if (!dm.SaleEditable() || !dm.Settings.PlatceDPH)
        return;
    data::Table &sale = *dm.TableEET;
    const bool hasItems = dm.SaleHasItems();
    if (!sale.isEditing())
        sale.edit();
    // The day falls back to the sale's Datum, then to today when that is not valid either.
    if (!day.isValid())
        day = sale.asDateTime(QStringLiteral("Datum")).date();
    if (!day.isValid())
        day = QDate::currentDate();

    for (int n = 1; n <= 3; ++n) {
        const QString dphColumn = QStringLiteral("DPH%1").arg(n);
        bool &dirty = DPHDirty[n - 1];
        // A hand-typed DPHn of 0.10 or more survives unless the call is forced or flagged; a
        // smaller one is treated as not yet computed.
        if (!force && !dirty && magnitude(sale.asMoney(dphColumn)) >= kVatThreshold)
            continue;
        const Money gross = sale.asMoney(QStringLiteral("Zaklad%1").arg(n));
        Money vat;
        // Example: a Zaklad1 of 0.10 gives DPH1 0, while 0.11 goes to ComputeDPH.
        if (magnitude(gross) > kVatThreshold)
            vat = ComputeDPH(gross, data::vatRatePercent(dm.Settings, n) / 100, day, kSaleRounding);
        sale.setMoney(dphColumn, vat);
        dirty = false;
    }

    if (!hasItems)
        sale.setMoney(QStringLiteral("Celkem"), AmountsTotal(sale));
}

} // namespace kasolka::sale
