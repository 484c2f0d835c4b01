/*
 * Reads single stock cards for the sale entry through the data module's shared Query, which a
 * QueryCloser closes on every path. FindByEAN fetches at most two cards with the code, converts
 * only the first through readCard and counts the rows to tell one match from several. StockOnCard
 * takes the stock the data module reports through KnownStock when it has it, and only otherwise
 * reads NaSkl from the table.
 */
#include "data/stocklookup.h"

#include "core/money.h"
#include "data/tdataeet.h"

namespace kasolka::data {

namespace {

// See readSkladRec: a price beyond the money type is handed on as stored.
double money(const data::Query &q, const QString &column)
{
    const double stored = q.value(column).toDouble();
    const std::optional<core::Money> m = core::Money::tryFromDouble(stored);
    // A stored price that Money accepts is sent through Money and back, so it comes out at Money's
    // precision; one it rejects is returned unchanged.
    return m ? m->toDouble() : stored;
}

tSkladRec readCard(const data::Query &q)
{
    tSkladRec r;
    r.IdSkladEET = q.value(QStringLiteral("IdSkladEET")).toInt();
    r.Cislo = q.value(QStringLiteral("Cislo")).toString();
    r.Nazev = q.value(QStringLiteral("Nazev")).toString();
    r.NaSkl = q.value(QStringLiteral("NaSkl")).toDouble();
    r.MinMnoz = q.value(QStringLiteral("MinMnoz")).toDouble();
    r.MaxMnoz = q.value(QStringLiteral("MaxMnoz")).toDouble();
    r.Inventura = q.value(QStringLiteral("Inventura")).toDouble();
    for (int i = 0; i < 5; ++i)
        r.ProdCena[i] = money(q, QStringLiteral("ProdCena%1").arg(i + 1));
    r.Typ = q.value(QStringLiteral("Typ")).toString();
    r.MJ = q.value(QStringLiteral("MJ")).toString();
    r.EAN = q.value(QStringLiteral("EAN")).toString();
    return r;
}

} // namespace

EanLookup FindByEAN(TDataEET &dm, const QString &code)
{
    EanLookup result;
    data::Query &q = dm.Query;
    QueryCloser closer(q);
    // Two rows tell "one" from "several" without reading every duplicate.
    q.setSql(QStringLiteral("select * from SkladEET where EAN = ? limit 2"), {code});
    for (q.open(); !q.eof(); q.next()) {
        // `found` counts every row read, and since the statement returns at most two, it ends at
        // 0, 1 or 2; only the first row is converted.
        if (result.found++ == 0)
            result.card = readCard(q);
    }
    return result;
}

double StockOnCard(TDataEET &dm, int idSkladEET)
{
    double known = 0;
    // When KnownStock reports the card's stock, no statement runs.
    if (dm.KnownStock(idSkladEET, known))
        return known;
    data::Query &q = dm.Query;
    QueryCloser closer(q);
    q.setSql(QStringLiteral("select NaSkl from SkladEET where IdSkladEET = ?"), {idSkladEET});
    q.open();
    // A key with no row gives 0 rather than throwing.
    return q.eof() ? 0.0 : q.value(0).toDouble();
}

} // namespace kasolka::data
