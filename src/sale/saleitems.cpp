#include "sale/saleitems.h"

#include "core/error.h"
#include "core/money.h"
#include "data/salelimits.h"
#include "data/stocklookup.h"
#include "data/tdataeet.h"
#include "sale/itemprice.h"

#include <algorithm>

namespace kasolka::sale {

namespace {

data::Table &items(data::TDataEET &dm)
{
    return *dm.TablePolEET;
}

// A picked price the item dialog would refuse is refused before anything
// is appended or stored.
void checkPickedPrice(double price)
{
    if (!data::itemPriceInRange(price))
        throw core::Error(data::kItemPriceOutOfRange.toString());
}

} // namespace

void PostSale(data::TDataEET &dm)
{
    data::Table &sale = *dm.TableEET;
    // The sale's post rule acts on a new sale only (its number). A stored
    // sale that its items' rules left in edit with the amounts they stored
    // has nothing left to write.
    if (sale.endEditAsStored())
        return;
    if (sale.isEditing())
        sale.post();
}

void BeginSaleItem(data::TDataEET &dm, bool isNew)
{
    PostSale(dm);
    if (isNew)
        items(dm).append();
    else
        items(dm).edit();
}

void BeginPickedItem(data::TDataEET &dm)
{
    if (!items(dm).isEditing())
        items(dm).edit();
}

void FinishSaleItem(data::TDataEET &dm, bool ok)
{
    if (!ok) {
        items(dm).cancel();
        return;
    }
    // An item confirmed without a change needs none of its post's rules:
    // its stock moves by nothing, and the sale's amounts its edit computed
    // are stored by the sale's post that follows.
    data::Table &t = items(dm);
    if (t.isEditing() && !t.endUnmodifiedEdit())
        t.post();
    PostSale(dm);
}

bool ItemExists(const data::TDataEET &dm)
{
    const data::Table &t = *dm.TablePolEET;
    return t.isOpen() && !t.isEmpty() && !t.isNull(QStringLiteral("IdPolPokladnaEET"));
}

void RecalcItemPrice(data::TDataEET &dm)
{
    data::Table &t = items(dm);
    if (!t.isEditing())
        return;
    t.setMoney(QStringLiteral("Cena"),
               ItemPrice(t.asMoney(QStringLiteral("CenaJedn")), t.asFloat(QStringLiteral("Mnozstvi"))));
}

bool NotEnoughStock(data::TDataEET &dm, double openingQuantity)
{
    const data::Table &t = items(dm);
    const int card = t.asInteger(QStringLiteral("IdSkladEET"));
    if (card <= 0)
        return false;
    const double onCard = data::StockOnCard(dm, card);
    return t.asFloat(QStringLiteral("Mnozstvi")) - openingQuantity - onCard > 0.00001;
}

QString ItemColumnOutOfRange(const data::TDataEET &dm)
{
    const data::Table &t = *dm.TablePolEET;
    if (!data::itemQuantityInRange(t.asFloat(QStringLiteral("Mnozstvi"))))
        return QStringLiteral("Mnozstvi");
    for (const QString &column : {QStringLiteral("CenaJedn"), QStringLiteral("Cena")}) {
        if (!data::itemPriceInRange(t.asFloat(column)))
            return column;
    }
    return QString();
}

void CheckItemRange(const data::TDataEET &dm)
{
    const QString column = ItemColumnOutOfRange(dm);
    if (column == QLatin1String("Mnozstvi"))
        throw core::Error(data::kItemQuantityOutOfRange.toString());
    if (!column.isEmpty())
        throw core::Error(data::kItemPriceOutOfRange.toString());
}

void AppendPriceListItem(data::TDataEET &dm, const data::tCenikRec &row)
{
    PostSale(dm);
    data::Table &t = items(dm);
    t.append();
    t.setValue(QStringLiteral("Cislo"), row.Cislo);
    t.setValue(QStringLiteral("Text"), row.Text);
    t.setValue(QStringLiteral("Typ"), row.Typ);
    t.setValue(QStringLiteral("MJ"), row.MJ);
    t.setMoney(QStringLiteral("CenaJedn"), core::Money::fromDouble(row.Cena));
}

void AppendStockItem(data::TDataEET &dm, const data::tSkladRec &card, int level)
{
    const double price = card.ProdCena[std::clamp(level, 1, 5) - 1];
    checkPickedPrice(price);
    PostSale(dm);
    data::Table &t = items(dm);
    t.append();
    try {
        t.setValue(QStringLiteral("IdSkladEET"), card.IdSkladEET);
        t.setValue(QStringLiteral("Cislo"), card.Cislo);
        t.setValue(QStringLiteral("Text"), card.Nazev);
        t.setValue(QStringLiteral("Typ"), card.Typ);
        t.setValue(QStringLiteral("MJ"), card.MJ);
        dm.RememberedCard = card.IdSkladEET;
        t.setMoney(QStringLiteral("CenaJedn"), core::Money::fromDouble(price));
        t.setMoney(QStringLiteral("Cena"), core::Money::fromDouble(price));
        t.post();
    } catch (...) {
        t.cancel();
        throw;
    }
}

void DeleteSaleItem(data::TDataEET &dm)
{
    items(dm).remove();
}

} // namespace kasolka::sale
