#pragma once

#include "eet/credentials.h"
#include "eet/eetclient.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kasolka::eet {

// The EET v3 request (namespace http://fs.mfcr.cz/eet/schema/v3): its
// forms, the security codes and the SOAP 1.1 envelope, before and after the
// WS-Security signature. Functions without state; the ones that can fail
// throw core::Error with a Czech text.
class V3Message
{
public:
    // "YYYY-MM-DDThh:mm:ss±hh:mm" in Europe/Prague, seconds cut.
    static QString formatDate(const QDateTime &instant);
    // A date of the protocol's form as a QDateTime in Europe/Prague; null
    // when the text is not one.
    static QDateTime parseDate(const QString &text);
    // Two decimals, "." as point, no grouping: "-172.39", "0.00".
    static QString formatAmount(core::Money amount);

    // Why the data do not fit the schema, naming the field, or empty.
    static QString checkSaleData(const SaleData &data);
    // Why the header does not fit the schema, or empty.
    static QString checkHeader(const Header &header);
    // The taxpayer's key must be RSA-2048 (the PKP's cipher) and the
    // certificate valid at `now`; why not, or empty.
    static QString checkCredentials(const Credentials &signer, const QDateTime &now);

    // dic_popl|id_provoz|id_pokl|porad_cis|dat_trzby|celk_trzba
    static QString pkpPlaintext(const SaleData &data);
    // RSA-2048 PKCS#1 v1.5 over SHA-256 of the plaintext's UTF-8 bytes
    // (256 bytes).
    static QByteArray pkp(const QString &plaintext, const Credentials &signer);
    // SHA-1 of the PKP bytes: 40 upper-case hexadecimal digits in five
    // groups of 8 joined by "-".
    static QString bkp(const QByteArray &pkp);

    // The unsigned envelope: Body (wsu:Id "_1") with Trzba (Hlavicka, Data,
    // KontrolniKody), an empty Header.
    static QByteArray envelope(const Header &header, const SaleData &data, const QByteArray &pkp,
                               const QString &bkp);

    // A stored request under a new header: the stored Data's attributes and
    // KontrolniKody as they are. Throws when the stored text is no request
    // of this protocol or its BKP does not belong to its PKP.
    struct Stored
    {
        QByteArray envelope;
        QString pkp;          // Base64, as stored
        QString bkp;
    };
    static Stored restamp(const Header &header, const QByteArray &storedRequest);
};

} // namespace kasolka::eet
