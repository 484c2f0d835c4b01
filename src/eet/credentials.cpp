/*
 * Reads PKCS#12 certificate files into Credentials and writes Credentials back out. A Credentials
 * holds the DER private key, the certificate, the chain, the validity times, the serial number and
 * the common name. fromPkcs12 first looks in a small cache keyed by a hash of the file's bytes and
 * password, and only on a miss calls readPkcs12, which parses the file with OpenSSL and converts
 * each part. toPkcs12 decodes the stored DER fields and builds a new file from them. OpenSSL
 * objects sit in unique_ptrs with a Deleter, so every throw frees them.
 */
#include "eet/credentials.h"

#include "core/error.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <QCryptographicHash>
#include <QTimeZone>

#include <memory>
#include <mutex>

namespace kasolka::eet {

namespace {

// Binds an OpenSSL free function into the pointer's type, so each unique_ptr frees its object on
// every exit path.
template<typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using Pkcs12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

// Frees every certificate in the stack, then the stack itself.
void freeChain(STACK_OF(X509) *chain)
{
    sk_X509_pop_free(chain, X509_free);
}
using ChainPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeChain>>;

// The first call with a null output only measures the encoding; the second one writes it. An empty
// result means the certificate could not be encoded.
QByteArray derOf(X509 *cert)
{
    const int size = i2d_X509(cert, nullptr);
    if (size <= 0)
        return {};
    QByteArray der(size, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    i2d_X509(cert, &out);
    return der;
}

// struct tm counts years from 1900 and months from 0, hence the +1900 and +1. A null or
// unconvertible time gives a null QDateTime.
QDateTime asnTime(const ASN1_TIME *time)
{
    struct tm tm = {};
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
        return {};
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

// The serial number goes through a BIGNUM to upper-case hex; empty when the conversion fails.
QString serialHex(X509 *cert)
{
    const ASN1_INTEGER *serial = X509_get0_serialNumber(cert);
    BIGNUM *bn = ASN1_INTEGER_to_BN(serial, nullptr);
    if (!bn)
        return {};
    char *hex = BN_bn2hex(bn);
    QString result = QString::fromLatin1(hex).toUpper();
    OPENSSL_free(hex);
    BN_free(bn);
    return result;
}

// Searching from -1 finds the subject's first common name entry. The result is empty when there is
// none or it does not convert to UTF-8.
QString commonName(X509 *cert)
{
    X509_NAME *name = X509_get_subject_name(cert);
    const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (index < 0)
        return {};
    unsigned char *utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (length < 0)
        return {};
    QString result = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
    OPENSSL_free(utf8);
    return result;
}

} // namespace

namespace {

// The files last read, by a hash of their bytes and password: reading one
// costs thousands of rounds of the password's key derivation, and a till
// reads the same file for every sale. The key stays in memory as it does
// in the signing key cache anyway.
struct ReadFile
{
    QByteArray id;
    Credentials credentials;
};

// The hash covers both inputs, so the same file opened with another password becomes a separate
// entry.
QByteArray fileId(const QByteArray &pkcs12, const QString &password)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(pkcs12);
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(password.toUtf8());
    return hash.result();
}

} // namespace

Credentials Credentials::fromPkcs12(const QByteArray &pkcs12, const QString &password)
{
    // The mutex and list are shared by every call. The lock is released while readPkcs12 runs, so
    // a slow read does not hold up lookups. Two calls reading the same file at once both parse it
    // and both add an entry; lookups then take the first one.
    static std::mutex mutex;
    static QList<ReadFile> read;
    const QByteArray id = fileId(pkcs12, password);
    {
        const std::lock_guard lock(mutex);
        for (const ReadFile &f : std::as_const(read)) {
            if (f.id == id)
                return f.credentials;
        }
    }
    Credentials credentials = readPkcs12(pkcs12, password);
    const std::lock_guard lock(mutex);
    // Newest entries go first, and at most four are kept. A read that throws never reaches this
    // point, so failures are not cached.
    read.prepend({id, credentials});
    while (read.size() > 4)
        read.removeLast();
    return credentials;
}

Credentials Credentials::readPkcs12(const QByteArray &pkcs12, const QString &password)
{
    // Clears errors left over from earlier OpenSSL calls before this parse starts.
    ERR_clear_error();
    const auto *in = reinterpret_cast<const unsigned char *>(pkcs12.constData());
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &in, pkcs12.size()));
    if (!p12)
        throw core::Error(QStringLiteral("Soubor certifikátu není ve formátu PKCS#12 (.p12, .pfx)."));

    const QByteArray pass = password.toUtf8();
    // A file protected by an empty password may use either an empty or no
    // password at all; everything else must match the MAC exactly.
    const char *passArg = pass.constData();
    // A wrong password fails the MAC check. For an empty password the check is retried with no
    // password, and if that passes, the parse below also gets no password. A file without a MAC
    // goes straight to the parse.
    if (PKCS12_mac_present(p12.get())) {
        if (!PKCS12_verify_mac(p12.get(), passArg, pass.size())) {
            if (!pass.isEmpty() || !PKCS12_verify_mac(p12.get(), nullptr, 0))
                throw core::Error(QStringLiteral("Nesprávné heslo k certifikátu."));
            passArg = nullptr;
        }
    }

    EVP_PKEY *rawKey = nullptr;
    X509 *rawCert = nullptr;
    STACK_OF(X509) *rawChain = nullptr;
    if (!PKCS12_parse(p12.get(), passArg, &rawKey, &rawCert, &rawChain)) {
        ERR_clear_error();
        throw core::Error(QStringLiteral("Soubor certifikátu se nepodařilo přečíst (nesprávné heslo nebo poškozený soubor)."));
    }
    KeyPtr key(rawKey);
    X509Ptr cert(rawCert);
    ChainPtr chain(rawChain);

    if (!key)
        throw core::Error(QStringLiteral("Soubor certifikátu neobsahuje soukromý klíč."));
    if (!cert)
        throw core::Error(QStringLiteral("Soubor certifikátu neobsahuje certifikát k soukromému klíči."));
    if (X509_check_private_key(cert.get(), key.get()) != 1) {
        ERR_clear_error();
        throw core::Error(QStringLiteral("Soukromý klíč v souboru certifikátu nepatří k jeho certifikátu."));
    }

    Credentials result;
    // The key is stored as a PKCS#8 PrivateKeyInfo: its size is measured first, then it is written
    // into the buffer.
    const int keySize = i2d_PrivateKey(key.get(), nullptr);
    PKCS8_PRIV_KEY_INFO *p8 = EVP_PKEY2PKCS8(key.get());
    if (!p8 || keySize <= 0)
        throw core::Error(QStringLiteral("Soukromý klíč certifikátu se nepodařilo přečíst."));
    const int p8Size = i2d_PKCS8_PRIV_KEY_INFO(p8, nullptr);
    result.privateKeyDer.resize(p8Size);
    auto *out = reinterpret_cast<unsigned char *>(result.privateKeyDer.data());
    i2d_PKCS8_PRIV_KEY_INFO(p8, &out);
    PKCS8_PRIV_KEY_INFO_free(p8);

    result.certificateDer = derOf(cert.get());
    // The chain may be null when the file holds no extra certificates; otherwise its certificates
    // keep the file's order.
    for (int i = 0; chain && i < sk_X509_num(chain.get()); ++i)
        result.chainDer.append(derOf(sk_X509_value(chain.get(), i)));
    result.notBefore = asnTime(X509_get0_notBefore(cert.get()));
    result.notAfter = asnTime(X509_get0_notAfter(cert.get()));
    result.serialNumber = serialHex(cert.get());
    result.subjectCommonName = commonName(cert.get());
    return result;
}

QByteArray Credentials::toPkcs12(const QString &password) const
{
    const auto *keyIn = reinterpret_cast<const unsigned char *>(privateKeyDer.constData());
    // d2i_AutoPrivateKey detects the key type from the DER, which holds the PKCS#8 form readPkcs12
    // stores.
    KeyPtr key(d2i_AutoPrivateKey(nullptr, &keyIn, privateKeyDer.size()));
    const auto *certIn = reinterpret_cast<const unsigned char *>(certificateDer.constData());
    X509Ptr cert(d2i_X509(nullptr, &certIn, certificateDer.size()));
    if (!key || !cert)
        throw core::Error(QStringLiteral("Certifikát se soukromým klíčem se nepodařilo uložit."));

    ChainPtr chain(sk_X509_new_null());
    // Chain entries that fail to decode are left out of the file without an error.
    for (const QByteArray &der : chainDer) {
        const auto *in = reinterpret_cast<const unsigned char *>(der.constData());
        if (X509 *extra = d2i_X509(nullptr, &in, der.size()))
            sk_X509_push(chain.get(), extra);
    }

    const QByteArray pass = password.toUtf8();
    const QByteArray name = subjectCommonName.toUtf8();
    // Defaults of OpenSSL 3: PBES2 with AES-256-CBC and a SHA-256 MAC.
    Pkcs12Ptr p12(PKCS12_create(pass.constData(), name.isEmpty() ? nullptr : name.constData(), key.get(),
                                cert.get(), chain.get(), 0, 0, 0, 0, 0));
    if (!p12)
        throw core::Error(QStringLiteral("Certifikát se soukromým klíčem se nepodařilo uložit."));
    // Measures, then writes, in the same two calls as derOf.
    const int size = i2d_PKCS12(p12.get(), nullptr);
    QByteArray result(size, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(result.data());
    i2d_PKCS12(p12.get(), &out);
    return result;
}

} // namespace kasolka::eet
