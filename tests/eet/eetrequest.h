/*
 * Holds one sale's Data attributes as an ordered list that tests read with value and change with
 * set. envelope then builds the SOAP message from them. It signs the PKP from six of the
 * attributes with the taxpayer's private key, takes the BKP from the PKP actually sent, and signs
 * the whole envelope with the taxpayer's credentials.
 */
#pragma once

#include "eet/credentials.h"
#include "eet/service/answer.h"
#include "eet/service/controlcodes.h"
#include "eet/wssecurity.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>

#include <optional>

// A Trzba request for the service's tests, signed by a taxpayer: PKP and
// BKP computed from the data unless a test sets them on purpose.
namespace eetservicetest {

struct TrzbaRequest
{
    // Each object gets a new random id, sent as uuid_zpravy in the header.
    QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Written as text into the header's overeni attribute.
    QString overeni = QStringLiteral("false");
    // The attributes in the order they are written into Data; rezim stays last so that set can
    // insert before it. The sale time lies a minute before now, so it comes before dat_odesl.
    QList<QPair<QString, QString>> data = {
        {QStringLiteral("dic_popl"), QStringLiteral("CZ00000019")},
        {QStringLiteral("id_provoz"), QStringLiteral("141")},
        {QStringLiteral("id_pokl"), QStringLiteral("Pokladna 1")},
        {QStringLiteral("porad_cis"), QStringLiteral("2026/1")},
        {QStringLiteral("dat_trzby"), kasolka::eet::service::eetDateTime(QDateTime::currentDateTime().addSecs(-60))},
        {QStringLiteral("celk_trzba"), QStringLiteral("121.00")},
        {QStringLiteral("zakl_dan1"), QStringLiteral("100.00")},
        {QStringLiteral("dan1"), QStringLiteral("21.00")},
        {QStringLiteral("rezim"), QStringLiteral("0")},
    };
    std::optional<QByteArray> pkp;   // the PKP bytes sent instead of the right one
    std::optional<QString> bkp;      // the BKP sent instead of the right one

    // A linear search that returns a null QString for an absent attribute; that empty value then
    // goes into the PKP plaintext.
    QString value(const QString &name) const
    {
        for (const auto &attribute : data) {
            if (attribute.first == name)
                return attribute.second;
        }
        return {};
    }

    // Sets an attribute of Data (empty value: removes it); a new one is put
    // before rezim, which the schema does not order.
    void set(const QString &name, const QString &value)
    {
        // An existing attribute is changed in place, or removed for an empty value, so the other
        // attributes keep their order.
        for (qsizetype i = 0; i < data.size(); ++i) {
            if (data[i].first == name) {
                if (value.isEmpty())
                    data.removeAt(i);
                else
                    data[i].second = value;
                return;
            }
        }
        // data.size() - 1 is the position of the last entry, which is rezim in the default list.
        if (!value.isEmpty())
            data.insert(data.size() - 1, {name, value});
    }

    QByteArray envelope(const kasolka::eet::Credentials &taxpayer) const
    {
        using namespace kasolka::eet::service;
        // The PKP is computed from the current attributes each time, so a changed porad_cis or
        // celk_trzba yields a PKP that matches it.
        const QByteArray rightPkp =
            signPkp(pkpPlaintext(value(QStringLiteral("dic_popl")), value(QStringLiteral("id_provoz")),
                                 value(QStringLiteral("id_pokl")), value(QStringLiteral("porad_cis")),
                                 value(QStringLiteral("dat_trzby")), value(QStringLiteral("celk_trzba"))),
                    taxpayer.privateKeyDer);
        // With pkp set, the BKP below is still taken from the PKP that is sent, so the two codes
        // agree unless bkp is set as well.
        const QByteArray sentPkp = pkp.value_or(rightPkp);
        QString attributes;
        // Each attribute value is HTML-escaped, so a quote or ampersand set by a test cannot break
        // out of its attribute.
        for (const auto &attribute : data)
            attributes += QStringLiteral(" %1=\"%2\"").arg(attribute.first, attribute.second.toHtmlEscaped());
        const QString xml =
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                "<Trzba xmlns=\"http://fs.mfcr.cz/eet/schema/v3\">"
                "<Hlavicka uuid_zpravy=\"%1\" dat_odesl=\"%2\" prvni_zaslani=\"true\" overeni=\"%3\"/>"
                "<Data%4/>"
                "<KontrolniKody><pkp digest=\"SHA256\" cipher=\"RSA2048\" encoding=\"base64\">%5</pkp>"
                "<bkp digest=\"SHA1\" encoding=\"base16\">%6</bkp></KontrolniKody>"
                "</Trzba></soap:Body></soap:Envelope>")
                .arg(uuid, eetDateTime(QDateTime::currentDateTime()), overeni, attributes,
                     QString::fromLatin1(sentPkp.toBase64()), bkp.value_or(bkpOf(sentPkp)));
        return kasolka::eet::signEnvelope(xml.toUtf8(), taxpayer);
    }
};

} // namespace eetservicetest
