#include "pickerrecords.h"

#include "data/table.h"

namespace kasolka::data {

tCenikRec readCenikRec(const Table &t)
{
    tCenikRec r;
    r.Cislo = t.asString(QStringLiteral("Cislo"));
    r.Text = t.asString(QStringLiteral("Text"));
    r.Cena = t.asMoney(QStringLiteral("Cena")).toDouble();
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
        r.ProdCena[i] = t.asMoney(QStringLiteral("ProdCena%1").arg(i + 1)).toDouble();
    r.Typ = t.asString(QStringLiteral("Typ"));
    r.MJ = t.asString(QStringLiteral("MJ"));
    r.EAN = t.asString(QStringLiteral("EAN"));
    return r;
}

} // namespace kasolka::data
