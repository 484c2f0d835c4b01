#pragma once

#include <QString>

namespace kasolka::data {

class Table;

// A price-list row as a pick hands it back.
struct tCenikRec
{
    QString Cislo;
    QString Text;
    double Cena = 0;
    QString Typ;
    QString MJ;
};

// A stock card as a pick hands it back; money values as real numbers.
struct tSkladRec
{
    int IdSkladEET = 0;
    QString Cislo;
    QString Nazev;
    double NaSkl = 0;
    double MinMnoz = 0;
    double MaxMnoz = 0;
    double Inventura = 0;
    double ProdCena[5] = {0, 0, 0, 0, 0}; // ProdCena1 … ProdCena5
    QString Typ;
    QString MJ;
    QString EAN;
};

// The current row of a CenikEET / SkladEET table object as a record.
tCenikRec readCenikRec(const Table &table);
tSkladRec readSkladRec(const Table &table);

} // namespace kasolka::data
