#pragma once

#include <QByteArray>
#include <QString>

namespace kasolka::eet::service {

// The taxpayer's control codes of an EET v3 message and the form of a DIČ,
// as the service checks them.

// The text the PKP signs: dic_popl|id_provoz|id_pokl|porad_cis|dat_trzby|
// celk_trzba, each value exactly as written in the message.
QByteArray pkpPlaintext(const QString &dicPopl, const QString &idProvoz, const QString &idPokl,
                        const QString &poradCis, const QString &datTrzby, const QString &celkTrzba);

// True when `pkp` (the raw signature bytes) is an RSA-SHA256 PKCS#1 v1.5
// signature of `plaintext` by the key of the DER certificate. False for
// anything else, an unreadable certificate included.
bool verifyPkp(const QByteArray &pkp, const QByteArray &plaintext, const QByteArray &certificateDer);

// The PKP made with an unencrypted PKCS#8 DER private key. Throws
// core::Error when the key cannot be read or used.
QByteArray signPkp(const QByteArray &plaintext, const QByteArray &privateKeyDer);

// SHA-1 of the PKP bytes as 40 upper-case hexadecimal digits in five groups
// of eight joined by "-".
QString bkpOf(const QByteArray &pkp);

// Whether a DIČ of the form CZ + 8 to 10 digits is also built as a Czech
// DIČ is: eight digits of a legal person with their check digit (not
// starting with 9), nine digits starting with 6 with theirs, or a birth
// number (nine digits before 1954, ten divisible by 11) with a possible
// month and day.
bool isValidDic(const QString &dic);

} // namespace kasolka::eet::service
