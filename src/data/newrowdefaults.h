#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace kasolka::data {

struct ColumnValue
{
    QString column;
    QVariant value;
};

// What a new stock card starts with: the five prices, the quantities
// (stocktaking included) 0, the unit "ks" and the default VAT class of the
// company ("PlatceDPH"). Read both by the new-row rule of TableSkladEET and
// by the bulk writer of the stock import, so the two never disagree.
QList<ColumnValue> newStockCardValues(bool platceDPH);

} // namespace kasolka::data
