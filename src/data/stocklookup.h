#pragma once

#include "data/pickerrecords.h"

#include <QString>

namespace kasolka::data {

class TDataEET;

// Look-ups of single stock cards for the sale entry, by the indexed columns
// (key, bar code) only, so their cost does not grow with the stock. They run
// on the data module's shared Query and close it on every path; a failing
// statement throws core::Error with the engine's text.

// The cards whose EAN is exactly `code` (letter case counts): `found` is 0,
// 1, or 2 for "more than one"; `card` is the first card found, read as the
// stock picker hands it back.
struct EanLookup
{
    int found = 0;
    tSkladRec card;
};
EanLookup FindByEAN(TDataEET &dm, const QString &code);

// NaSkl of the card; 0 for a card that no longer exists.
double StockOnCard(TDataEET &dm, int idSkladEET);

} // namespace kasolka::data
