#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kasolka::eet::service {

// One answer of the service (Odpoved of the EET v3 schema), before it is
// signed.
struct Answer
{
    QString uuid;          // the request's uuid_zpravy; empty when unknown
    QString bkp;           // the request's BKP; empty when unknown
    QDateTime at;          // dat_prij of an accepted, dat_odmit of any other
    QString fik;           // set: accepted (Potvrzeni); empty: Chyba with `code`
    int code = 0;          // 0 without a FIK: processed in the verification mode
    bool test = false;     // the test attribute of Potvrzeni or Chyba
    QList<int> warnings;   // kod_varov of the Varovani elements, in order

    bool accepted() const { return !fik.isEmpty(); }

    // The SOAP 1.1 envelope with an empty Header and the Odpoved in its Body.
    QByteArray envelope() const;
};

// The texts the public EET service gave with its error codes (−1, 0, 2–8)
// and warning codes (1–5): ASCII, no diacritics, as the protocol defines
// them. Empty for a code without a text.
QString errorText(int code);
QString warningText(int code);

// A new FIK: a random UUID of version 4 and two hexadecimal digits, 39
// characters, lower case (e.g. "b3a09b52-7c87-4014-a496-4c7a53cf9125-ff").
QString newFik();

// A time as the schema writes it: "2019-08-11T15:36:14+02:00" in the local
// offset of the value.
QString eetDateTime(const QDateTime &at);

// A SOAP 1.1 Fault envelope.
QByteArray soapFault(const QString &faultCode, const QString &faultString);

} // namespace kasolka::eet::service
