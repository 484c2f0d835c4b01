/*
 * Decodes private-key DER into OpenSSL keys through a process-wide cache of the last four keys
 * decoded, guarded by one mutex.
 */
#include "eet/privatekeycache.h"

#include <openssl/err.h>

#include <QList>
#include <QMutex>
#include <QPair>

namespace kasolka::eet {

EvpKeyPtr privateKeyOf(const QByteArray &der)
{
    // A till signs with one key; the local service with one or two more.
    constexpr qsizetype kKept = 4;
    static QMutex mutex;
    static QList<QPair<QByteArray, EVP_PKEY *>> kept;

    const QMutexLocker lock(&mutex);
    for (const auto &[bytes, key] : kept) {
        if (bytes == der) {
            // The cache keeps its own reference and each caller gets another, so evicting a key
            // never frees one still in use.
            EVP_PKEY_up_ref(key);
            return EvpKeyPtr(key);
        }
    }
    const auto *in = reinterpret_cast<const unsigned char *>(der.constData());
    EVP_PKEY *key = d2i_AutoPrivateKey(nullptr, &in, long(der.size()));
    if (!key) {
        ERR_clear_error();
        return nullptr;
    }
    // When the cache is full the oldest entry goes first, and only the cache's reference to it is
    // released.
    if (kept.size() == kKept) {
        EVP_PKEY_free(kept.first().second);
        kept.removeFirst();
    }
    kept.append({der, key});
    EVP_PKEY_up_ref(key);
    return EvpKeyPtr(key);
}

} // namespace kasolka::eet
