#pragma once

#include <QDate>
#include <QString>

namespace kasolka::settings {
struct CompanySettings;
class UserStore;
}

namespace kasolka::sale {

// The three VAT rates of the Czech VAT act, in percent: the standard rate
// and the two reduced ones, as the settings "DPHZakladni", "DPHSnizena1"
// and "DPHSnizena2" hold them.
struct VatRates
{
    double zakladni = 0;
    double snizena1 = 0;
    double snizena2 = 0;

    // Rates are compared to a hundredth of a percent: a rate read back
    // from an ini file as 12.000000001 is still 12.
    bool sameAs(const VatRates &other) const;
    // "21 % / 12 % / 12 %" in the Czech number format.
    QString text() const;
};

// The rates in force from a day on, oldest first. A change of the law is
// one more line here; new companies and the check of an opened company
// follow it. Header only and free of any library, so that the settings'
// defaults take the same line.
struct VatRatesFrom
{
    int year;
    int month;
    int day;
    VatRates rates;
};

inline constexpr VatRatesFrom kVatRatesInForce[] = {
    {2015, 1, 1, {21, 15, 10}},
    {2024, 1, 1, {21, 12, 12}}, // the consolidation package: 10 % and 15 % become 12 %
};

// The rates in force on `day`; before the first line, the first line's.
inline VatRates vatRatesInForce(QDate day)
{
    VatRates rates = kVatRatesInForce[0].rates;
    for (const VatRatesFrom &from : kVatRatesInForce) {
        if (day >= QDate(from.year, from.month, from.day))
            rates = from.rates;
    }
    return rates;
}

// Whether an opened company is asked to take today's rates. A VAT payer
// whose rates differ from those in force is asked once a day: the day of
// the last question is kept under the company's key as "DotazSazbyDPH"
// (yyyy-MM-dd). A non-payer charges no VAT and is never asked.
class VatRateCheck
{
public:
    VatRates company;  // the rates the company has
    VatRates inForce;  // the rates in force today
    bool ask = false;

    static VatRateCheck of(const settings::CompanySettings &s, QDate today, QDate lastAsked);
    // The same with the day of the last question read from the company's
    // key (none when the key or the value is missing).
    static VatRateCheck of(const settings::CompanySettings &s, QDate today, settings::UserStore &store);

    // The question for the cashier, naming both sets of rates.
    QString question() const;

    // Keeps `today` as the day of the last question under the company's key.
    static void rememberAsked(settings::UserStore &store, const QString &company, QDate today);
    // Writes the rates in force into the company's key, in one write; the
    // caller reloads the company's settings.
    void takeRatesInForce(settings::UserStore &store, const QString &company) const;

    static QString lastAskedValue();
};

} // namespace kasolka::sale
