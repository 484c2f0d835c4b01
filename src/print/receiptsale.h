#pragma once

#include "core/money.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::print {

// One item of a receipt, as stored.
struct ReceiptItem
{
    QString cislo;
    QString text;
    QString typ;
    QString mj;
    double mnozstvi = 0;
    core::Money cenaJedn;
    core::Money cena;
};

// What a receipt prints, read once from the data module: the current sale,
// its items in their order, and the settings a receipt shows. Every
// receipt (the text receipt and the page layouts) is made from this, so
// the receipts need no tables and the tests build one by hand.
struct ReceiptSale
{
    // The sale (PokladnaEET).
    int id = 0; // 0: there is no sale to print
    QString cislo;
    QDateTime datum;
    QString text;
    bool zjednRezim = false;
    QString bkp;
    QString pkp;
    QString fik;
    std::array<core::Money, 3> zaklad{}; // gross amounts at the three rates (Zaklad1–3)
    std::array<core::Money, 3> dph{};    // their VAT (DPH1–3)
    core::Money cestSluzba;
    std::array<core::Money, 3> pouzZbozi{};
    core::Money osvobozeno;
    core::Money kNaslCerpani;
    core::Money naslCerpani;
    core::Money celkem;
    QList<ReceiptItem> items;

    // The settings of the company.
    QString firma;
    QString adresa;
    QString dic;
    int provozovna = 0;
    QString pokladna;
    QString paticka;
    bool platceDPH = true;
    bool rekapDPH = false; // true: no VAT summary
    bool tiskDIC = false;  // true: no DIČ
    int levyOkraj = 3;     // mm, the graphic receipt printers' left margin
    bool vybratTiskarnu = false;
    bool sendingSuspended = true;
    // The VAT rates in percent the sale's VAT was computed at: the
    // company's rates for a sale of the present rate period, the rates in
    // force on the sale's day for an older one (a reprint of a sale of
    // 2023 reads 15 %, not today's 12 %).
    std::array<double, 3> rates{21, 12, 12};

    // The tax base of rate n (0–2): the gross amount less its VAT.
    core::Money zakladTisk(int n) const { return zaklad[size_t(n)] - dph[size_t(n)]; }
    // The rate's percent as a receipt writes it: 21, 12,5.
    static QString rateText(double percent);

    // The current sale of the data module (TableEET), its items and the
    // company's settings. A data module without a current sale gives id 0.
    // Database errors are thrown as core::Error.
    static ReceiptSale fromCurrentSale(data::TDataEET &dm);
};

} // namespace kasolka::print
