/*
 * Compares VAT rate triples, prints them in Czech form, and decides whether an opened company is
 * asked to take the rates in force. VatRateCheck::of compares the company's settings with
 * vatRatesInForce and the day of the last question. question() words the offer. rememberAsked
 * records the day, and takeRatesInForce writes the rates into the company's key in the user store.
 */
#include "sale/vatrates.h"

#include "settings/companysettings.h"
#include "settings/userstore.h"

#include <QLocale>

#include <cmath>

namespace kasolka::sale {

namespace {

qint64 hundredths(double rate)
{
    // 12.5 gives 1250 and 12.000000001 gives 1200; rates compare and print by this integer.
    return std::llround(rate * 100);
}

QString rateText(double rate)
{
    // Whole rates print without decimals and others with two in the Czech form: 21 gives "21 %"
    // and 12.5 gives "12,50 %".
    return QLocale(QLocale::Czech, QLocale::Czechia).toString(rate, 'f', hundredths(rate) % 100 == 0 ? 0 : 2)
        + QStringLiteral(" %");
}

} // namespace

bool VatRates::sameAs(const VatRates &other) const
{
    return hundredths(zakladni) == hundredths(other.zakladni) && hundredths(snizena1) == hundredths(other.snizena1)
        && hundredths(snizena2) == hundredths(other.snizena2);
}

QString VatRates::text() const
{
    return rateText(zakladni) + QStringLiteral(" / ") + rateText(snizena1) + QStringLiteral(" / ")
        + rateText(snizena2);
}

QString VatRateCheck::lastAskedValue()
{
    return QStringLiteral("DotazSazbyDPH");
}

VatRateCheck VatRateCheck::of(const settings::CompanySettings &s, QDate today, QDate lastAsked)
{
    VatRateCheck check;
    check.company = {s.DPHZakladni, s.DPHSnizena1, s.DPHSnizena2};
    check.inForce = vatRatesInForce(today);
    // A null lastAsked never equals a valid today, so a company never asked before is asked
    // whenever it pays VAT and its rates differ.
    check.ask = s.PlatceDPH && !check.company.sameAs(check.inForce) && lastAsked != today;
    return check;
}

VatRateCheck VatRateCheck::of(const settings::CompanySettings &s, QDate today, settings::UserStore &store)
{
    const QString key = settings::companyKey(s.DataBase);
    QDate lastAsked;
    // With no company name, or with no key, lastAsked stays null. A missing value reads as empty
    // text, which parses to an invalid date and likewise never matches today.
    if (!s.DataBase.isEmpty() && store.keyExists(key))
        lastAsked = QDate::fromString(store.readStringDef(key, lastAskedValue(), QString()), Qt::ISODate);
    return of(s, today, lastAsked);
}

QString VatRateCheck::question() const
{
    return QStringLiteral("Firma má nastaveny sazby DPH %1, ale dnes platí sazby %2. "
                          "Mám nastavit sazby %2?")
        .arg(company.text(), inForce.text());
}

void VatRateCheck::rememberAsked(settings::UserStore &store, const QString &company, QDate today)
{
    const QString key = settings::companyKey(company);
    // ISO form, the same form that the store overload of of() parses back.
    store.writeString(key, lastAskedValue(), today.toString(Qt::ISODate));
}

void VatRateCheck::takeRatesInForce(settings::UserStore &store, const QString &company) const
{
    const QString key = settings::companyKey(company);
    // The three rates go into one batch, which is committed only after all three writes.
    settings::UserStore::Batch batch(store);
    store.writeFloat(key, QStringLiteral("DPHZakladni"), inForce.zakladni);
    store.writeFloat(key, QStringLiteral("DPHSnizena1"), inForce.snizena1);
    store.writeFloat(key, QStringLiteral("DPHSnizena2"), inForce.snizena2);
    batch.commit();
}

} // namespace kasolka::sale
