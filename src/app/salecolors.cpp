/*
 * Picks a sale's text colour from its BKP, FIK and DatumPrijeti fields. The BKP-without-FIK test
 * comes first, so a sale that meets both tests is red.
 */
#include "salecolors.h"

#include "data/row.h"

namespace kasolka::app {

const QColor SaleColors::kAccepted(0x00, 0x80, 0x00);
const QColor SaleColors::kNoFik(0xFF, 0x00, 0x00);

QColor SaleColors::foreground(const data::Row &sale)
{
    if (!sale.asString(QStringLiteral("BKP")).isEmpty() && sale.asString(QStringLiteral("FIK")).isEmpty())
        return kNoFik;
    if (!sale.isNull(QStringLiteral("DatumPrijeti")))
        return kAccepted;
    return QColor();
}

} // namespace kasolka::app
