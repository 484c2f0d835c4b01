/*
 * Creates and keeps the local service's certificate hierarchy with OpenSSL. open() loads or makes
 * the CA, then the TLS and signer certificates, which issue() signs with the CA's key, so m_ca
 * must be set before any end certificate is issued. save() writes PEM files, the key first with
 * owner-only permissions. The accessors re-encode the held pairs, and signer() packages the signer
 * as DER credentials with the CA as its chain. issueTaxpayer() makes a fresh CA-signed certificate
 * inside a PKCS#12 file. Each failure throws core::Error through fail().
 */
#include "eet/service/certificateauthority.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

namespace kasolka::eet::service {

namespace {

const char kCaName[] = "Kasolka EET – místní služba EET, CA";
const char kTlsName[] = "localhost";
const char kSignerName[] = "Kasolka EET – místní služba EET";

// This is the one throwing point of the file. Because it is [[noreturn]], callers can use it in an
// if-branch and go on as if the check passed.
[[noreturn]] void fail(const QString &text)
{
    throw core::Error(text);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return file.readAll();
}

// QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed write
// leaves the earlier file in place. A short write also counts as a failure. Secret files are set
// to owner read and write after the commit.
void writeFile(const QString &path, const QByteArray &bytes, bool secret)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (secret)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Builds the extension from OpenSSL's configuration syntax. The context names the issuer, so
// "keyid:always" can find the issuer's key identifier and "hash" can use the subject's public key.
// X509_add_ext adds a copy, so the extension is freed on both paths.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext || !X509_add_ext(cert, ext, -1)) {
        X509_EXTENSION_free(ext);
        fail(QStringLiteral("Certifikát nelze vytvořit (rozšíření %1).").arg(QString::fromLatin1(OBJ_nid2sn(nid))));
    }
    X509_EXTENSION_free(ext);
}

void setTime(ASN1_TIME *field, const QDateTime &at)
{
    if (!ASN1_TIME_set(field, static_cast<time_t>(at.toSecsSinceEpoch())))
        fail(QStringLiteral("Certifikát nelze vytvořit (platnost)."));
}

// 16 random bytes give a 128-bit serial. Clearing the top bit keeps the DER integer positive with
// no leading zero byte. Setting the low bit makes the first byte non-zero, so the number keeps all
// 16 bytes.
void setRandomSerial(X509 *cert)
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        fail(QStringLiteral("Certifikát nelze vytvořit (náhodné číslo)."));
    bytes[0] &= 0x7f; // a positive serial number
    bytes[0] |= 0x01; // of full length
    BIGNUM *number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    const bool ok = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
    BN_free(number);
    if (!ok)
        fail(QStringLiteral("Certifikát nelze vytvořit (sériové číslo)."));
}

// The key is written as unencrypted PKCS#8 PEM: no cipher and no passphrase.
QByteArray keyPem(EVP_PKEY *key)
{
    ossl::BioPtr bio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr))
        fail(QStringLiteral("Klíč nelze zapsat."));
    return ossl::bioBytes(bio.get());
}

QByteArray certPem(X509 *cert)
{
    ossl::BioPtr bio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_X509(bio.get(), cert))
        fail(QStringLiteral("Certifikát nelze zapsat."));
    return ossl::bioBytes(bio.get());
}

// Returns the serial as upper-case hex, or an empty string when a conversion fails.
QString serialText(X509 *cert)
{
    BIGNUM *number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    char *hex = number ? BN_bn2hex(number) : nullptr;
    const QString text = hex ? QString::fromLatin1(hex).toUpper() : QString();
    OPENSSL_free(hex);
    BN_free(number);
    return text;
}

// struct tm counts years from 1900 and months from 0, hence the offsets. A time that cannot be
// parsed gives an invalid QDateTime.
QDateTime asnTime(const ASN1_TIME *time)
{
    struct tm parts = {};
    if (!ASN1_TIME_to_tm(time, &parts))
        return {};
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
}

} // namespace

// mkpath also succeeds when the folder already exists, and the owner-only mode is set again on
// each open. The CA is loaded only when both of its files exist; otherwise a new CA overwrites any
// single leftover file. The CA's validity runs from a day before now for ten years.
CertificateAuthority CertificateAuthority::open(const QString &dir, const QDateTime &now)
{
    if (!QDir().mkpath(dir))
        fail(QStringLiteral("Složku %1 nelze vytvořit.").arg(QDir::toNativeSeparators(dir)));
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QDir folder(dir);
    auto path = [&](const char *name) { return folder.filePath(QString::fromLatin1(name)); };

    CertificateAuthority authority;
    bool newCa = false;
    if (QFileInfo::exists(path("ca.pem")) && QFileInfo::exists(path("ca.key.pem"))) {
        authority.m_ca = std::make_shared<KeyPair>(load(path("ca.pem"), path("ca.key.pem")));
    } else {
        authority.m_ca = std::make_shared<KeyPair>(
            authority.issue(Kind::Ca, QString::fromUtf8(kCaName), now.addDays(-1), now.addYears(10)));
        save(*authority.m_ca, path("ca.pem"), path("ca.key.pem"));
        newCa = true;
    }
    // A new CA forces both end certificates to be issued again even when their files exist, so
    // both are signed by the CA now in use. Each issued certificate runs from a day before now for
    // five years.
    auto endCertificate = [&](Kind kind, const char *name, const char *certFile, const char *keyFile) {
        if (!newCa && QFileInfo::exists(path(certFile)) && QFileInfo::exists(path(keyFile)))
            return std::make_shared<KeyPair>(load(path(certFile), path(keyFile)));
        auto pair = std::make_shared<KeyPair>(
            authority.issue(kind, QString::fromUtf8(name), now.addDays(-1), now.addYears(5)));
        save(*pair, path(certFile), path(keyFile));
        return pair;
    };
    // The TLS certificate is made before the signer. Both need m_ca, which is set above.
    authority.m_tls = endCertificate(Kind::Tls, kTlsName, "tls.pem", "tls.key.pem");
    authority.m_signer = endCertificate(Kind::Signer, kSignerName, "signer.pem", "signer.key.pem");
    return authority;
}

// Each certificate gets a new RSA-2048 key. A Ca certificate is self-signed: it is its own issuer
// and signs with its own new key. Every other kind takes its issuer name and signing key from
// m_ca.
CertificateAuthority::KeyPair CertificateAuthority::issue(Kind kind, const QString &commonName,
                                                          const QDateTime &from, const QDateTime &until) const
{
    KeyPair pair;
    pair.key.reset(EVP_RSA_gen(2048));
    pair.cert.reset(X509_new());
    if (!pair.key || !pair.cert)
        fail(QStringLiteral("Klíč RSA nelze vytvořit."));
    X509 *cert = pair.cert.get();
    X509 *issuer = kind == Kind::Ca ? cert : m_ca->cert.get();
    EVP_PKEY *issuerKey = kind == Kind::Ca ? pair.key.get() : m_ca->key.get();

    // The value 2 means X.509 version 3, which the extensions below require.
    X509_set_version(cert, 2);
    setRandomSerial(cert);
    setTime(X509_getm_notBefore(cert), from);
    setTime(X509_getm_notAfter(cert), until);
    X509_NAME *name = X509_get_subject_name(cert);
    // Only Taxpayer certificates get a DC=CZ entry, placed before the CN.
    if (kind == Kind::Taxpayer)
        X509_NAME_add_entry_by_txt(name, "DC", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("CZ"), -1, -1, 0);
    const QByteArray cn = commonName.toUtf8();
    if (!X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()),
                                    -1, -1, 0))
        fail(QStringLiteral("Certifikát nelze vytvořit (jméno)."));
    X509_set_issuer_name(cert, X509_get_subject_name(issuer));
    X509_set_pubkey(cert, pair.key.get());

    addExtension(cert, issuer, NID_subject_key_identifier, "hash");
    if (kind == Kind::Ca) {
        addExtension(cert, issuer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, issuer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
        if (kind == Kind::Tls) {
            addExtension(cert, issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
            addExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
            addExtension(cert, issuer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
        } else {
            addExtension(cert, issuer, NID_key_usage, "critical,digitalSignature,nonRepudiation");
        }
    }
    if (!X509_sign(cert, issuerKey, EVP_sha256()))
        fail(QStringLiteral("Certifikát nelze podepsat."));
    return pair;
}

// Both files are read before parsing, so a missing key file fails even when the certificate is
// good. A key that does not match the certificate's public key is rejected.
CertificateAuthority::KeyPair CertificateAuthority::load(const QString &certFile, const QString &keyFile)
{
    KeyPair pair;
    const QByteArray certBytes = readFile(certFile);
    const QByteArray keyBytes = readFile(keyFile);
    ossl::BioPtr certBio = ossl::memoryBio(certBytes);
    ossl::BioPtr keyBio = ossl::memoryBio(keyBytes);
    pair.cert.reset(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    pair.key.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    if (!pair.cert)
        fail(QStringLiteral("Soubor %1 není certifikát PEM.").arg(QDir::toNativeSeparators(certFile)));
    if (!pair.key || X509_check_private_key(pair.cert.get(), pair.key.get()) != 1)
        fail(QStringLiteral("Soubor %1 není klíč certifikátu %2.")
                 .arg(QDir::toNativeSeparators(keyFile), QDir::toNativeSeparators(certFile)));
    return pair;
}

// The key is written before the certificate. open() uses a pair only when both files exist, so a
// stop between the two writes leaves a pair that is made again.
void CertificateAuthority::save(const KeyPair &pair, const QString &certFile, const QString &keyFile)
{
    writeFile(keyFile, keyPem(pair.key.get()), true);
    writeFile(certFile, certPem(pair.cert.get()), false);
}

QByteArray CertificateAuthority::caCertificatePem() const
{
    return certPem(m_ca->cert.get());
}

QByteArray CertificateAuthority::caCertificateDer() const
{
    return ossl::certificateDer(m_ca->cert.get());
}

QByteArray CertificateAuthority::tlsCertificatePem() const
{
    return certPem(m_tls->cert.get());
}

QByteArray CertificateAuthority::tlsKeyPem() const
{
    return keyPem(m_tls->key.get());
}

// The private key goes out as unencrypted PKCS#8 DER. The chain holds only the CA certificate. The
// validity times are read from the certificate, and the common name is the constant used when
// issuing.
Credentials CertificateAuthority::signer() const
{
    Credentials credentials;
    ossl::BioPtr bio(BIO_new(BIO_s_mem()));
    if (!i2d_PKCS8PrivateKey_bio(bio.get(), m_signer->key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        fail(QStringLiteral("Klíč nelze zapsat."));
    credentials.privateKeyDer = ossl::bioBytes(bio.get());
    credentials.certificateDer = ossl::certificateDer(m_signer->cert.get());
    credentials.chainDer = {caCertificateDer()};
    credentials.notBefore = asnTime(X509_get0_notBefore(m_signer->cert.get()));
    credentials.notAfter = asnTime(X509_get0_notAfter(m_signer->cert.get()));
    credentials.serialNumber = serialText(m_signer->cert.get());
    credentials.subjectCommonName = QString::fromUtf8(kSignerName);
    return credentials;
}

// Validity starts at midnight UTC of now's day. With now at 15:00 UTC and validDays 3, it ends at
// 15:00 three days later; without validDays, it ends a year after that midnight. The stack only
// points at the CA certificate, so sk_X509_free frees the stack alone. The zero arguments of
// PKCS12_create select OpenSSL's default algorithms and counts.
QByteArray CertificateAuthority::issueTaxpayer(const QString &dic, const QString &password,
                                               const QDateTime &now, std::optional<int> validDays) const
{
    const QDateTime from(now.toUTC().date(), QTime(0, 0), Qt::UTC);
    const QDateTime until = validDays ? now.toUTC().addDays(*validDays) : from.addYears(1);
    const KeyPair pair = issue(Kind::Taxpayer, dic, from, until);
    STACK_OF(X509) *chain = sk_X509_new_null();
    sk_X509_push(chain, m_ca->cert.get());
    const QByteArray pass = password.toUtf8();
    const QByteArray friendlyName = dic.toUtf8();
    PKCS12 *p12 = PKCS12_create(pass.constData(), friendlyName.constData(), pair.key.get(), pair.cert.get(),
                                chain, 0, 0, 0, 0, 0);
    sk_X509_free(chain);
    if (!p12)
        fail(QStringLiteral("Soubor PKCS#12 nelze vytvořit."));
    ossl::BioPtr bio(BIO_new(BIO_s_mem()));
    const bool written = i2d_PKCS12_bio(bio.get(), p12);
    PKCS12_free(p12);
    if (!written)
        fail(QStringLiteral("Soubor PKCS#12 nelze zapsat."));
    return ossl::bioBytes(bio.get());
}

} // namespace kasolka::eet::service
