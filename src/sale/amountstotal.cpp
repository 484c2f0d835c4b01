/*
 * Sums eight amount columns of the current sale row into one Money, starting from a
 * default-constructed zero total.
 */
#include "sale/amountstotal.h"

#include "data/table.h"

#include <QStringList>

namespace kasolka::sale {

core::Money AmountsTotal(const data::Table &sale)
{
    // Built once on first call; the order does not matter, since the sum is exact.
    static const QStringList counted{
        QStringLiteral("Zaklad1"),    QStringLiteral("Zaklad2"),    QStringLiteral("Zaklad3"),
        QStringLiteral("CestSluzba"), QStringLiteral("PouzZbozi1"), QStringLiteral("PouzZbozi2"),
        QStringLiteral("PouzZbozi3"), QStringLiteral("Osvobozeno"),
    };
    core::Money total;
    for (const QString &column : counted)
        total += sale.asMoney(column);
    return total;
}

} // namespace kasolka::sale
