#include "eet/xmlsecinit.h"

#include "core/error.h"

#include <libxml/parser.h>
#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmlsec.h>

#include <mutex>

namespace kasolka::eet {

namespace {

// xmlsec prints every failure to stderr by default; the callers turn
// failures into Czech texts themselves.
void silentErrors(const char *, int, const char *, const char *, const char *, int, const char *)
{
}

bool initialise()
{
    xmlInitParser();
    if (xmlSecInit() < 0)
        return false;
    if (xmlSecCheckVersion() != 1)
        return false;
    if (xmlSecCryptoAppInit(nullptr) < 0)
        return false;
    if (xmlSecCryptoInit() < 0)
        return false;
    xmlSecErrorsSetCallback(silentErrors);
    // One line of Base64 for digests and signature values, as the EET
    // service's own messages and the official samples write them.
    xmlSecBase64SetDefaultLineSize(0);
    return true;
}

} // namespace

void ensureXmlSec()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = initialise(); });
    if (!ok)
        throw core::Error(QStringLiteral("Knihovnu pro podpis zpráv XML (xmlsec) se nepodařilo spustit."));
}

} // namespace kasolka::eet
