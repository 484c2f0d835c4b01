#pragma once

#include <QString>
#include <QtGlobal>

namespace kasolka::data {

// Stock quantities are real columns; the stock reports compare and
// subtract them at six decimals, as whole millionths, so that a card at 2
// after two sales of 0,1 (stored as 1.7999999999999998) holds 1,8 exactly:
// not below a minimum of 1,80, and its difference to it 0, never "-0,00".

// The quantity in millionths, rounded half away from zero; an empty
// column is 0.
qint64 quantityMillionths(double quantity);

// a − b at six decimals, as the real number nearest to it (0 is +0).
double quantityDifference(double a, double b);

// The condition of a stock card whose `column` is below its `limitColumn`
// at six decimals (an empty column counts as 0), for Table::setFilter on
// SkladEET. Both are columns of SkladEET; another name throws core::Error.
QString stockQuantityBelow(const QString &column, const QString &limitColumn);

} // namespace kasolka::data
