#pragma once

#include <QByteArray>

#include <openssl/evp.h>

#include <memory>

namespace kasolka::eet {

struct EvpKeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using EvpKeyPtr = std::unique_ptr<EVP_PKEY, EvpKeyFree>;

// The OpenSSL key of a private key's DER bytes (PKCS#8 or traditional),
// or null when they are none. Decoding a key with OpenSSL 3 costs more than
// the signature made with it, so the keys last decoded are kept and shared
// (each caller gets its own reference). Thread-safe.
EvpKeyPtr privateKeyOf(const QByteArray &der);

} // namespace kasolka::eet
