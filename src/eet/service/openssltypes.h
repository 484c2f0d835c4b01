/*
 * Supplies unique_ptr aliases whose single Deleter picks the matching OpenSSL free function by
 * overload on the pointer type. It also has helpers that read a memory BIO's contents, wrap bytes
 * in a read-only BIO, and convert certificates between DER bytes and X509 objects.
 */
#pragma once

#include <QByteArray>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

// Owning pointers of the OpenSSL objects the service uses, and the step
// from a memory BIO to bytes.
namespace kasolka::eet::service::ossl {

struct Deleter
{
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(X509_STORE *p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX *p) const { X509_STORE_CTX_free(p); }
    void operator()(X509_NAME *p) const { X509_NAME_free(p); }
    // sk_X509_free frees only the stack, not the certificates it holds.
    void operator()(STACK_OF(X509) *p) const { sk_X509_free(p); }
};

using X509Ptr = std::unique_ptr<X509, Deleter>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter>;
using BioPtr = std::unique_ptr<BIO, Deleter>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter>;

inline QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    // The data is copied into the QByteArray, and the BIO keeps ownership of its own buffer.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

// The BIO reads `bytes` in place: they must outlive it.
inline BioPtr memoryBio(const QByteArray &bytes)
{
    // The length is narrowed to int, as BIO_new_mem_buf requires.
    return BioPtr(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

inline X509Ptr certificateFromDer(const QByteArray &der)
{
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    // An unreadable DER yields a null pointer.
    return X509Ptr(d2i_X509(nullptr, &p, der.size()));
}

inline QByteArray certificateDer(X509 *cert)
{
    unsigned char *out = nullptr;
    // With a null out, i2d_X509 allocates the buffer; it is copied and then released with
    // OPENSSL_free.
    const int size = i2d_X509(cert, &out);
    if (size <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char *>(out), size);
    OPENSSL_free(out);
    return der;
}

} // namespace kasolka::eet::service::ossl
