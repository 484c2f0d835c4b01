#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace kasolka::data {

class TDataEET;

// A movement of a stock card as the stock window lists it.
struct StockMovement
{
    QDateTime Datum;  // the sale's date and time, or the receipt's date
    QString Operace;  // "Výdej" (an item of a sale) or "Příjem" (a goods receipt)
    double Mnozstvi = 0;
    QString MJ;       // the item's unit, or the card's unit for a receipt
    double Cena = 0;  // the item's line price, or the receipt's price
};

// The movements of the card `idSkladEET`, newest first. Runs on the data
// module's movement query (QueryPohyb) with the card's key bound, and
// closes it again on every path. Throws core::Error with the engine's text.
QList<StockMovement> StockMovements(TDataEET &data, int idSkladEET);
// The statement StockMovements runs; its two places both take the card's
// key.
QString StockMovementsStatement();

} // namespace kasolka::data
