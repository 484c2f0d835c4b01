#pragma once

#include "data/pickerrecords.h"

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::sale {

// The item operations of the sale entry that need no window, on the data
// module's current sale (TableEET) and its items (TablePolEET). The record
// rules do the rest: storing or deleting an item recomputes the sale's
// amounts from its items and moves the stock of its card, in the same
// transaction as the item. None of them reads more than the current sale's
// items and the one card concerned. Errors of the tables are thrown on as
// core::Error. GUI thread only, like the data module.

// Posts the sale if it is being edited or inserted; a new sale thereby
// gets its id and its number. A sale in edit whose values are all stored
// already (its items' rules store the amounts) just goes back to browse.
void PostSale(data::TDataEET &dm);

// The item dialog's preparation: for a new item posts the sale and appends
// an item (quantity 1, unit "ks", prices 0, the default class); otherwise
// posts the sale and puts the current item into edit.
void BeginSaleItem(data::TDataEET &dm, bool isNew);

// The same for an item a pick has just added: an appended item stays as it
// is, a stored one goes into edit. The sale is not posted.
void BeginPickedItem(data::TDataEET &dm);

// After the item dialog: `ok` posts the item, then the sale (each only when
// pending; an item left as its edit read it just goes back to browse,
// without a transaction or its rules); otherwise the item's pending changes are cancelled, so an
// appended item is not stored and a stored one keeps its stored values.
void FinishSaleItem(data::TDataEET &dm, bool ok);

// The current item row is a stored item (it has an id).
bool ItemExists(const data::TDataEET &dm);

// Cena of the current item, being edited or inserted, from its CenaJedn
// and Mnozstvi (ItemPrice); does nothing in browse state.
void RecalcItemPrice(data::TDataEET &dm);

// The current item is tied to a stock card and its quantity, raised from
// `openingQuantity`, takes more than the card holds now:
// Mnozstvi − openingQuantity − NaSkl > 0.00001. What the card already gave
// up for the stored quantity is not counted twice.
bool NotEnoughStock(data::TDataEET &dm, double openingQuantity);

// Refuses a current item whose quantity or prices no till sale can have: a
// quantity of a million or more (a bar code scanned into the quantity
// field), or a price beyond the 99 999 999,99 that a sale's amounts may
// reach. Throws core::Error with the text for the cashier.
void CheckItemRange(const data::TDataEET &dm);
// The column CheckItemRange refuses: "Mnozstvi", "CenaJedn" or "Cena",
// the first of them out of range; empty when the item is in range.
QString ItemColumnOutOfRange(const data::TDataEET &dm);

// The price-list pick without its dialog: posts the sale and appends an
// item with the row's Cislo, Text, Typ and MJ and CenaJedn from its Cena
// (four decimals); the rest keeps the defaults of a new item (quantity 1,
// Cena 0 until the dialog prices it). The item is left appended, unstored.
void AppendPriceListItem(data::TDataEET &dm, const data::tCenikRec &row);

// AddStockItem without its dialog: posts the sale, appends an item of the
// card (IdSkladEET, Cislo, Nazev as Text, Typ, MJ), priced at the card's
// selling price of `level` (1 to 5: ProdCena1 to ProdCena5; others are
// taken as the nearest level) for quantity 1, and stores it, which takes
// one unit off the card. A price CheckItemRange would refuse throws its
// error first: nothing is posted, appended or stored, so no cancel of the
// dialog that follows can leave such an item behind. When storing fails
// nothing is stored and the appended item is dropped.
void AppendStockItem(data::TDataEET &dm, const data::tSkladRec &card, int level);

// Deletes the current item; its quantity goes back to its card. Throws the
// table's error when the sale has no item.
void DeleteSaleItem(data::TDataEET &dm);

} // namespace kasolka::sale
