#pragma once

#include "eet/service/schemavalidator.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kasolka::eet::service {

// What the service found in one request (Trzba in a signed SOAP envelope).
struct CheckedRequest
{
    int code = 0;               // 0: accepted; otherwise the EET error code
    QString reason;             // why it was refused, for the service's log
    QList<int> warnings;        // EET warning codes, ascending
    QString uuid;               // uuid_zpravy, when the request has a valid one
    QString bkp;                // the request's BKP, when it passed the schema
    bool verification = false;  // overeni="true": processed, not registered
    QString idPokl;             // id_pokl, when it passed the schema
    QString dicPopl;
    QString porad;              // porad_cis, for the log
};

// Checks requests as the public EET service did, in its order: size (7),
// encoding (2), XML and SOAP form and the official schema (3), the
// WS-Security signature and that its certificate was issued by a trusted
// CA and is valid at the service's time (4), the structure of dic_popl
// (6), the BKP as the SHA-1 of the PKP (5); then the warnings: dic_popl
// not the certificate's CN (1), a malformed dic_poverujiciho (2), a PKP
// that the certificate's key did not make (3), dat_trzby after the
// request's arrival (4) or more than five days before it (5).
class RequestChecker
{
public:
    static constexpr qsizetype kMaxRequestSize = 100 * 1024;

    // `trustedIssuersDer`: CA certificates that issue taxpayers'
    // certificates. Throws core::Error when the schema cannot be loaded.
    explicit RequestChecker(const QList<QByteArray> &trustedIssuersDer);

    CheckedRequest check(const QByteArray &request, const QDateTime &now) const;

private:
    // Empty when the certificate chains to a trusted issuer and is valid at
    // `at`; otherwise why not.
    QString issuerError(const QByteArray &certificateDer, const QDateTime &at) const;

    SchemaValidator m_schema;
    QList<QByteArray> m_issuers;
};

} // namespace kasolka::eet::service
