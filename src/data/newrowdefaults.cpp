/*
 * Builds the values a new stock card starts with: every price and quantity column 0, the default
 * unit, and the VAT class chosen by the company's payer flag.
 */
#include "data/newrowdefaults.h"

#include "data/tdataeet.h"
#include "data/vatclass.h"

namespace kasolka::data {

QList<ColumnValue> newStockCardValues(bool platceDPH)
{
    QList<ColumnValue> values;
    for (const char *c : {"ProdCena1", "ProdCena2", "ProdCena3", "ProdCena4", "ProdCena5", "NaSkl", "MinMnoz",
                          "MaxMnoz", "Inventura"})
        values.append({QString::fromLatin1(c), 0.0});
    values.append({QStringLiteral("MJ"), TDataEET::kUnitDefault});
    values.append({QStringLiteral("Typ"), defaultVatClass(platceDPH)});
    return values;
}

} // namespace kasolka::data
