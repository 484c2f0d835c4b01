#include "pickerrecords.h"

#include "data/table.h"

namespace kasolka::data {

namespace {

// The price to four decimals; one the money type cannot hold is handed on
// as stored, for the item's range check to refuse with its message.
double price(const Table &t, const QString &column)
{
    const double stored = t.asFloat(column);
    const std::optional<core::Money> m = core::Money::tryFromDouble(stored);
    return m ? m->toDouble() : stored;
}

} // namespace

tCenikRec readCenikRec(const Table &t)
{
    tCenikRec r;
    r.Cislo = t.asString(QStringLiteral("Cislo"));
    r.Text = t.asString(QStringLiteral("Text"));
    r.Cena = price(t, QStringLiteral("Cena"));
    r.Typ = t.asString(QStringLiteral("Typ"));
    r.MJ = t.asString(QStringLiteral("MJ"));
    return r;
}

tSkladRec readSkladRec(const Table &t)
{
    tSkladRec r;
    r.IdSkladEET = t.asInteger(QStringLiteral("IdSkladEET"));
    r.Cislo = t.asString(QStringLiteral("Cislo"));
    r.Nazev = t.asString(QStringLiteral("Nazev"));
    r.NaSkl = t.asFloat(QStringLiteral("NaSkl"));
    r.MinMnoz = t.asFloat(QStringLiteral("MinMnoz"));
    r.MaxMnoz = t.asFloat(QStringLiteral("MaxMnoz"));
    r.Inventura = t.asFloat(QStringLiteral("Inventura"));
    for (int i = 0; i < 5; ++i)
        r.ProdCena[i] = price(t, QStringLiteral("ProdCena%1").arg(i + 1));
    r.Typ = t.asString(QStringLiteral("Typ"));
    r.MJ = t.asString(QStringLiteral("MJ"));
    r.EAN = t.asString(QStringLiteral("EAN"));
    return r;
}

} // namespace kasolka::data
