/*
 * Compares stock quantities at six decimals, both in C++ and in SQL conditions, by turning each
 * quantity into whole millionths before comparing or subtracting.
 */
#include "data/stockreportconditions.h"

#include "core/error.h"
#include "data/schema.h"

#include <cmath>

namespace kasolka::data {

namespace {

constexpr double kMillion = 1'000'000;

QString millionths(const QString &column)
{
    const TableDef &def = schema::skladEET();
    const int i = def.columnIndex(column);
    if (i < 0)
        throw core::Error(QStringLiteral("Sklad nemá sloupec %1.").arg(column));
    // The name as declared, so the condition never carries a caller's text.
    return QStringLiteral("round(coalesce(\"%1\", 0) * 1000000)").arg(def.columns[i].name);
}

} // namespace

qint64 quantityMillionths(double quantity)
{
    // NaN and infinities count as 0.
    if (!std::isfinite(quantity))
        return 0;
    return std::llround(quantity * kMillion);
}

double quantityDifference(double a, double b)
{
    const qint64 d = quantityMillionths(a) - quantityMillionths(b);
    // 1.7999999999999998 gives 1800000 millionths, and so does 1.8; their difference is 0,
    // returned as +0.0, never -0.0.
    return d == 0 ? 0.0 : double(d) / kMillion;
}

QString stockQuantityBelow(const QString &column, const QString &limitColumn)
{
    return millionths(column) + QStringLiteral(" < ") + millionths(limitColumn);
}

} // namespace kasolka::data
