/*
 * Collects everything a receipt prints from the data module. The company settings are copied first
 * and stay filled even when there is no current sale. The current EET sale's columns follow, then
 * the VAT rates that applied on its date, then its items read in id order.
 */
#include "print/receiptsale.h"

#include "data/query.h"
#include "data/tdataeet.h"
#include "sale/vatrates.h"

#include <QLocale>

namespace kasolka::print {

QString ReceiptSale::rateText(double percent)
{
    // 'g' with 15 significant digits drops trailing zeros: 21.0 prints as "21" and 12.5 as "12,5"
    // with the Czech decimal comma.
    return QLocale(QLocale::Czech, QLocale::CzechRepublic).toString(percent, 'g', 15);
}

ReceiptSale ReceiptSale::fromCurrentSale(data::TDataEET &dm)
{
    ReceiptSale r;
    const settings::CompanySettings &s = dm.Settings;
    r.firma = s.Firma;
    r.adresa = s.Adresa;
    r.dic = s.DIC;
    r.provozovna = s.Provozovna;
    r.pokladna = s.Pokladna;
    r.paticka = s.Paticka;
    r.platceDPH = s.PlatceDPH;
    r.rekapDPH = s.RekapDPH;
    r.tiskDIC = s.TiskDIC;
    r.levyOkraj = s.LevyOkraj;
    r.vybratTiskarnu = s.VybratTiskarnu;
    r.sendingSuspended = dm.SendingSuspended;

    const data::Table &sale = *dm.TableEET;
    // Without an open, non-empty table and a key, the sale stays at id 0 with only the settings
    // filled.
    if (!sale.isOpen() || sale.isEmpty() || sale.key().isNull())
        return r;
    r.id = sale.key().toInt();
    r.cislo = sale.asString(QStringLiteral("Cislo"));
    r.datum = sale.asDateTime(QStringLiteral("Datum"));
    r.text = sale.asString(QStringLiteral("Text"));
    r.zjednRezim = sale.asBoolean(QStringLiteral("ZjednRezim"));
    r.bkp = sale.asString(QStringLiteral("BKP"));
    r.pkp = sale.asString(QStringLiteral("PKP"));
    r.fik = sale.asString(QStringLiteral("FIK"));
    for (int n = 0; n < 3; ++n) {
        r.zaklad[size_t(n)] = sale.asMoney(QStringLiteral("Zaklad%1").arg(n + 1));
        r.dph[size_t(n)] = sale.asMoney(QStringLiteral("DPH%1").arg(n + 1));
        r.pouzZbozi[size_t(n)] = sale.asMoney(QStringLiteral("PouzZbozi%1").arg(n + 1));
    }
    r.cestSluzba = sale.asMoney(QStringLiteral("CestSluzba"));
    r.osvobozeno = sale.asMoney(QStringLiteral("Osvobozeno"));
    r.kNaslCerpani = sale.asMoney(QStringLiteral("KNaslCerpani"));
    r.naslCerpani = sale.asMoney(QStringLiteral("NaslCerpani"));
    r.celkem = sale.asMoney(QStringLiteral("Celkem"));

    // The rates the sale's VAT was computed at.
    const QDate day = r.datum.isValid() ? r.datum.date() : QDate::currentDate();
    const sale::VatRates then = sale::vatRatesInForce(day);
    // When the sale's day has the same statutory rates as today, the company's configured rates
    // are used; otherwise the rates of that day.
    if (then.sameAs(sale::vatRatesInForce(QDate::currentDate())))
        r.rates = {s.DPHZakladni, s.DPHSnizena1, s.DPHSnizena2};
    else
        r.rates = {then.zakladni, then.snizena1, then.snizena2};

    data::Query q(dm.ConnectionEET);
    data::QueryCloser closer(q);
    // The items are read in the order of their ids.
    q.setSql(QStringLiteral("select Cislo, Text, Typ, MJ, Mnozstvi, CenaJedn, Cena from PolPokladnaEET "
                            "where IdPokladnaEET = ? order by IdPolPokladnaEET"),
             {r.id});
    for (q.open(); !q.eof(); q.next()) {
        ReceiptItem item;
        item.cislo = q.value(0).toString();
        item.text = q.value(1).toString();
        item.typ = q.value(2).toString();
        item.mj = q.value(3).toString();
        item.mnozstvi = q.value(4).toDouble();
        // Prices are read as doubles and converted to Money.
        item.cenaJedn = core::Money::fromDouble(q.value(5).toDouble());
        item.cena = core::Money::fromDouble(q.value(6).toDouble());
        r.items.append(item);
    }
    return r;
}

} // namespace kasolka::print
