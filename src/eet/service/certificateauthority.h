#pragma once

#include "eet/credentials.h"
#include "eet/service/openssltypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kasolka::eet::service {

// The local EET service's own certificates, kept in its state folder:
//   ca.pem, ca.key.pem          the service's CA (RSA-2048, ten years);
//   tls.pem, tls.key.pem        the HTTPS server's certificate for
//                               localhost, 127.0.0.1 and ::1;
//   signer.pem, signer.key.pem  the certificate that signs the answers.
// The two end certificates are issued by the CA. Whatever is missing is
// made when the folder is opened (a new CA issues both again); what is
// there is kept, so a till that trusts the exported CA keeps trusting the
// service over restarts. The folder is made with mode 700, key files 600.
class CertificateAuthority
{
public:
    // Opens the folder, making what is missing. Throws core::Error with a
    // Czech text when the folder or a file cannot be written or read.
    static CertificateAuthority open(const QString &dir, const QDateTime &now);

    QByteArray caCertificatePem() const;
    QByteArray caCertificateDer() const;
    QByteArray tlsCertificatePem() const;
    QByteArray tlsKeyPem() const;
    // The answers' signer, as wssecurity signs with it.
    Credentials signer() const;

    // A taxpayer's certificate: CN = dic, RSA-2048, valid from the start of
    // the day of `now` (UTC) for a year, or until `validDays` days after
    // `now` when given (a certificate about to expire), with the CA's
    // certificate, as a PKCS#12 file protected by `password`. Throws
    // core::Error.
    QByteArray issueTaxpayer(const QString &dic, const QString &password, const QDateTime &now,
                             std::optional<int> validDays = std::nullopt) const;

private:
    struct KeyPair
    {
        ossl::PkeyPtr key;
        ossl::X509Ptr cert;
    };
    enum class Kind { Ca, Tls, Signer, Taxpayer };

    KeyPair issue(Kind kind, const QString &commonName, const QDateTime &from, const QDateTime &until) const;
    static KeyPair load(const QString &certFile, const QString &keyFile);
    static void save(const KeyPair &pair, const QString &certFile, const QString &keyFile);

    std::shared_ptr<KeyPair> m_ca;
    std::shared_ptr<KeyPair> m_tls;
    std::shared_ptr<KeyPair> m_signer;
};

} // namespace kasolka::eet::service
