#pragma once

#include "eet/credentials.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kasolka::eet {

// WS-Security of the EET messages: a BinarySecurityToken with the signer's
// certificate and an XML signature over the SOAP Body (exclusive C14N,
// SHA-256 digest, RSA-SHA256), made and checked with libxmlsec1.

// Returns the SOAP 1.1 envelope `envelope` signed: its Header gets a
// wsse:Security element with the token and the signature, its Body the Id
// the signature refers to. Throws core::Error with a Czech text when the
// XML cannot be read or signed.
QByteArray signEnvelope(const QByteArray &envelope, const Credentials &signer);

struct SignatureCheck
{
    bool valid = false;             // the signature over the Body verifies
                                    // (and the chain, when roots were given)
    QString error;                  // why not, in Czech
    QByteArray signerCertificateDer;
    QString serialNumber;           // the signer certificate's, hexadecimal
};

// Checks the signature of a signed envelope with the certificate in its
// token. With `trustRootsDer` not empty, the token's certificate must also
// chain to one of them (certificates of the chain may be among the roots
// list too) and be valid at `at`. Never throws; malformed XML gives
// valid = false with the reason.
SignatureCheck verifyEnvelope(const QByteArray &envelope, const QList<QByteArray> &trustRootsDer,
                              const QDateTime &at);

} // namespace kasolka::eet
