/*
 * Signs a SOAP envelope with a WS-Security X.509 token and checks the signature of an envelope
 * that was received. signEnvelope parses the envelope and makes sure the Body has a wsu:Id
 * registered as an XML ID. It then adds a Security header holding the certificate as a
 * BinarySecurityToken and a signature template with one Reference to the Body, and lets xmlsec
 * fill in the digest and the signature value. verifyEnvelope walks the same structure: it demands
 * exactly one Reference naming the Body, finds the token that KeyInfo points to, and verifies with
 * that token's public key. When roots are given, it also chains the certificate to them at the
 * given time.
 */
#include "eet/wssecurity.h"

#include "core/error.h"
#include "eet/privatekeycache.h"
#include "eet/xmlsecinit.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <xmlsec/keys.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>

#include <memory>

namespace kasolka::eet {

namespace {

const xmlChar kSoapNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
const xmlChar kWsuNs[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
const xmlChar kWsseNs[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const xmlChar kDsigNs[] = "http://www.w3.org/2000/09/xmldsig#";
const char kBase64Encoding[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
const char kX509v3[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3";
const char kExcC14n[] = "http://www.w3.org/2001/10/xml-exc-c14n#";
const char kRsaSha256[] = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
const char kSha256[] = "http://www.w3.org/2001/04/xmlenc#sha256";
// The ids of the Body and of the token, as the official sample requests
// name them.
const char kBodyId[] = "_1";
// KeyInfo refers to the token as "#BinaryToken1".
const char kTokenId[] = "BinaryToken1";

const xmlChar *x(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

// Deleters, so the libxml, xmlsec and OpenSSL objects are freed on every early return and every
// throw.
struct DocFree
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

struct DsigCtxFree
{
    void operator()(xmlSecDSigCtx *ctx) const { xmlSecDSigCtxDestroy(ctx); }
};
using DsigCtxPtr = std::unique_ptr<xmlSecDSigCtx, DsigCtxFree>;

struct X509Free
{
    void operator()(X509 *cert) const { X509_free(cert); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Null-safe; it compares the local name and the namespace URI, never the prefix.
bool isElement(const xmlNode *node, const char *name, const xmlChar *ns)
{
    return node && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, x(name)) && node->ns
           && xmlStrEqual(node->ns->href, ns);
}

xmlNode *child(xmlNode *parent, const char *name, const xmlChar *ns)
{
    // Only direct children are searched and the first match wins; a null parent gives null, so
    // calls can be chained.
    for (xmlNode *node = parent ? parent->children : nullptr; node; node = node->next) {
        if (isElement(node, name, ns))
            return node;
    }
    return nullptr;
}

QString attribute(xmlNode *node, const char *name, const xmlChar *ns = nullptr)
{
    // A missing attribute and an empty one both give empty text.
    xmlChar *value = ns ? xmlGetNsProp(node, x(name), ns) : xmlGetNoNsProp(node, x(name));
    if (!value)
        return {};
    QString result = QString::fromUtf8(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return result;
}

QByteArray content(xmlNode *node)
{
    xmlChar *value = xmlNodeGetContent(node);
    // A null value gives an empty array.
    QByteArray result(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return result;
}

DocPtr parse(const QByteArray &xml)
{
    // No network, no entity expansion, no DTD: a SOAP message has none.
    DocPtr doc(xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // A document with an internal DTD subset is treated as unparsable.
    if (doc && doc->intSubset)
        doc.reset();
    return doc;
}

QByteArray serialise(xmlDoc *doc)
{
    xmlBuffer *buffer = xmlBufferCreate();
    // The output is UTF-8 with no XML declaration; the trailing newlines libxml writes are removed
    // below.
    xmlSaveCtxt *save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
    xmlSaveDoc(save, doc);
    xmlSaveClose(save);
    QByteArray result(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    while (result.endsWith('\n'))
        result.chop(1);
    return result;
}

xmlNs *namespaceFor(xmlDoc *doc, xmlNode *node, xmlNode *root, const xmlChar *href, const char *prefix)
{
    // An in-scope declaration of the namespace is reused whatever its prefix; otherwise the
    // namespace is declared on the root with the given prefix.
    if (xmlNs *ns = xmlSearchNsByHref(doc, node, href))
        return ns;
    return xmlNewNs(root, href, x(prefix));
}

xmlNode *addChild(xmlNode *parent, xmlNs *ns, const char *name)
{
    return xmlNewChild(parent, ns, x(name), nullptr);
}

// The Body's id in the wsu namespace, registered as an XML ID so that the
// signature's reference finds it; made when missing.
QString ensureBodyId(xmlDoc *doc, xmlNode *root, xmlNode *body)
{
    xmlAttr *attr = xmlHasNsProp(body, x("Id"), kWsuNs);
    if (!attr)
        attr = xmlSetNsProp(body, namespaceFor(doc, body, root, kWsuNs, "u"), x("Id"), x(kBodyId));
    const QString id = attribute(body, "Id", kWsuNs);
    const QByteArray idUtf8 = id.toUtf8();
    // Without a DTD, libxml does not know that wsu:Id is an ID, so it is registered here;
    // otherwise the "#id" reference would not resolve.
    if (!xmlGetID(doc, x(idUtf8.constData())))
        xmlAddID(nullptr, doc, x(idUtf8.constData()), attr);
    return id;
}

xmlSecKey *keyFrom(EVP_PKEY *pkey)
{
    // keyFrom takes ownership of pkey: it frees pkey here on failure, and on success pkey belongs
    // to the returned key.
    if (!pkey)
        return nullptr;
    xmlSecKeyDataPtr data = xmlSecOpenSSLEvpKeyAdopt(pkey);
    if (!data) {
        EVP_PKEY_free(pkey);
        return nullptr;
    }
    xmlSecKey *key = xmlSecKeyCreate();
    if (!key || xmlSecKeySetValue(key, data) < 0) {
        // The key data owns the adopted pkey, so destroying the data frees it as well.
        xmlSecKeyDataDestroy(data);
        if (key)
            xmlSecKeyDestroy(key);
        return nullptr;
    }
    return key;
}

QString serialHex(X509 *cert)
{
    // The serial is printed in upper-case hex; the result is empty when the serial cannot be
    // converted.
    BIGNUM *bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    if (!bn)
        return {};
    char *hex = BN_bn2hex(bn);
    QString result = QString::fromLatin1(hex).toUpper();
    OPENSSL_free(hex);
    BN_free(bn);
    return result;
}

X509 *certificateFromDer(const QByteArray &der)
{
    const auto *in = reinterpret_cast<const unsigned char *>(der.constData());
    // Returns null when the bytes are not a DER certificate.
    return d2i_X509(nullptr, &in, der.size());
}

// Why the token's certificate does not chain to the roots at `at`, or an
// empty text when it does.
QString chainError(X509 *cert, const QList<QByteArray> &rootsDer, const QDateTime &at)
{
    X509_STORE *store = X509_STORE_new();
    STACK_OF(X509) *untrusted = sk_X509_new_null();
    for (const QByteArray &der : rootsDer) {
        if (X509 *root = certificateFromDer(der)) {
            // Each root goes both into the trusted store and into the untrusted stack. The store
            // takes its own reference, so freeing the stack afterwards leaves the store's copies
            // intact.
            X509_STORE_add_cert(store, root);
            sk_X509_push(untrusted, root);
        }
    }
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, cert, untrusted);
    // A root given may be an intermediate authority the service's
    // certificate is issued by: it is trusted as given.
    X509_STORE_CTX_set_flags(ctx, X509_V_FLAG_PARTIAL_CHAIN);
    if (at.isValid())
        X509_STORE_CTX_set_time(ctx, 0, time_t(at.toSecsSinceEpoch()));
    const bool ok = X509_verify_cert(ctx) == 1;
    // The error is read before the context is freed.
    const int error = X509_STORE_CTX_get_error(ctx);
    X509_STORE_CTX_free(ctx);
    sk_X509_pop_free(untrusted, X509_free);
    X509_STORE_free(store);
    ERR_clear_error();
    if (ok)
        return {};
    switch (error) {
    // Validity errors get a text of their own; every other failure quotes OpenSSL's reason.
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("certifikát podpisu nebyl v době zprávy platný");
    default:
        return QStringLiteral("certifikát podpisu nevydala důvěryhodná certifikační autorita (%1)")
            .arg(QString::fromLatin1(X509_verify_cert_error_string(error)));
    }
}

} // namespace

QByteArray signEnvelope(const QByteArray &envelope, const Credentials &signer)
{
    ensureXmlSec();
    const QString unreadable = QStringLiteral("Zprávu pro službu EET se nepodařilo přečíst jako obálku SOAP.");
    // The input must parse and have a SOAP 1.1 Envelope as its root with a Body child; otherwise
    // core::Error is thrown.
    DocPtr doc = parse(envelope);
    xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!isElement(root, "Envelope", kSoapNs))
        throw core::Error(unreadable);
    xmlNode *body = child(root, "Body", kSoapNs);
    if (!body)
        throw core::Error(unreadable);
    xmlNode *header = child(root, "Header", kSoapNs);
    // A missing Header is created in the Envelope's namespace, just before the Body.
    if (!header) {
        header = xmlNewDocNode(doc.get(), root->ns, x("Header"), nullptr);
        xmlAddPrevSibling(body, header);
    }

    // The Body's id must exist and be registered before signing, because xmlsec resolves the
    // Reference through it.
    const QString bodyId = ensureBodyId(doc.get(), root, body);
    xmlNs *wsu = namespaceFor(doc.get(), header, root, kWsuNs, "u");

    // Security is created without a namespace and then moved into wsse, which is declared on
    // Security itself.
    xmlNode *security = xmlNewChild(header, nullptr, x("Security"), nullptr);
    xmlNs *wsse = xmlNewNs(security, kWsseNs, x("wsse"));
    xmlSetNs(security, wsse);

    const QByteArray certBase64 = signer.certificateDer.toBase64();
    xmlNode *token = xmlNewTextChild(security, wsse, x("BinarySecurityToken"), x(certBase64.constData()));
    xmlSetProp(token, x("EncodingType"), x(kBase64Encoding));
    xmlSetProp(token, x("ValueType"), x(kX509v3));
    xmlSetNsProp(token, wsu, x("Id"), x(kTokenId));

    // The signature template, written without the whitespace xmlsec's
    // template helpers put between elements, so that the canonical
    // SignedInfo is the same as other EET clients sign.
    xmlNode *signature = xmlNewChild(security, nullptr, x("Signature"), nullptr);
    // The dsig namespace is the default namespace on Signature, so its children carry no prefix.
    xmlNs *ds = xmlNewNs(signature, kDsigNs, nullptr);
    xmlSetNs(signature, ds);
    xmlNode *signedInfo = addChild(signature, ds, "SignedInfo");
    xmlSetProp(addChild(signedInfo, ds, "CanonicalizationMethod"), x("Algorithm"), x(kExcC14n));
    xmlSetProp(addChild(signedInfo, ds, "SignatureMethod"), x("Algorithm"), x(kRsaSha256));
    xmlNode *reference = addChild(signedInfo, ds, "Reference");
    // For example, a Body id of "_1" gives the URI "#_1".
    xmlSetProp(reference, x("URI"), x(("#" + bodyId.toUtf8()).constData()));
    xmlNode *transforms = addChild(reference, ds, "Transforms");
    xmlSetProp(addChild(transforms, ds, "Transform"), x("Algorithm"), x(kExcC14n));
    xmlSetProp(addChild(reference, ds, "DigestMethod"), x("Algorithm"), x(kSha256));
    // DigestValue and SignatureValue start empty; xmlSecDSigCtxSign fills them.
    addChild(reference, ds, "DigestValue");
    addChild(signature, ds, "SignatureValue");
    xmlNode *keyInfo = addChild(signature, ds, "KeyInfo");
    // KeyInfo points to the token by its wsu:Id instead of carrying the certificate a second time.
    xmlNode *tokenRef = addChild(keyInfo, wsse, "SecurityTokenReference");
    xmlNode *tokenLink = addChild(tokenRef, wsse, "Reference");
    xmlSetProp(tokenLink, x("URI"), x((QByteArray("#") + kTokenId).constData()));
    xmlSetProp(tokenLink, x("ValueType"), x(kX509v3));

    // The key from privateKeyOf is released to keyFrom, which owns it from then on.
    xmlSecKey *key = keyFrom(privateKeyOf(signer.privateKeyDer).release());
    if (!key)
        throw core::Error(QStringLiteral("Soukromý klíč certifikátu nelze použít k podpisu."));

    DsigCtxPtr ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx) {
        // The key is not in the context yet, so it is destroyed here.
        xmlSecKeyDestroy(key);
        throw core::Error(QStringLiteral("Zprávu pro službu EET se nepodařilo podepsat."));
    }
    // From here, xmlSecDSigCtxDestroy, run by the context's deleter, frees the key as well.
    ctx->signKey = key;
    const int rc = xmlSecDSigCtxSign(ctx.get(), signature);
    ERR_clear_error();
    if (rc < 0)
        throw core::Error(QStringLiteral("Zprávu pro službu EET se nepodařilo podepsat."));
    return serialise(doc.get());
}

SignatureCheck verifyEnvelope(const QByteArray &envelope, const QList<QByteArray> &trustRootsDer,
                              const QDateTime &at)
{
    SignatureCheck check;
    try {
        // A failing xmlsec setup becomes the check's error text instead of an exception, like
        // every other failure here.
        ensureXmlSec();
    } catch (const core::Error &error) {
        check.error = error.message();
        return check;
    }
    DocPtr doc = parse(envelope);
    xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) {
        check.error = QStringLiteral("zpráva není platný dokument XML");
        return check;
    }
    xmlNode *body = child(root, "Body", kSoapNs);
    if (!isElement(root, "Envelope", kSoapNs) || !body) {
        check.error = QStringLiteral("zpráva není obálka SOAP");
        return check;
    }
    // child returns null for a missing Header or Security, so either case ends as "not signed".
    xmlNode *security = child(child(root, "Header", kSoapNs), "Security", kWsseNs);
    xmlNode *signature = child(security, "Signature", kDsigNs);
    if (!signature) {
        check.error = QStringLiteral("zpráva není podepsána");
        return check;
    }

    // The one reference must name the Body this Envelope carries, and its id
    // must lead to that Body and nowhere else: a signature over some other
    // element of the message proves nothing about the answer read from it.
    const QString bodyId = attribute(body, "Id", kWsuNs);
    xmlNode *signedInfo = child(signature, "SignedInfo", kDsigNs);
    int references = 0;
    QString referenceUri;
    for (xmlNode *node = signedInfo ? signedInfo->children : nullptr; node; node = node->next) {
        if (isElement(node, "Reference", kDsigNs)) {
            ++references;
            referenceUri = attribute(node, "URI");
        }
    }
    // For a Body Id of "_1", the reference must be exactly "#_1" and the only one; an empty id
    // fails.
    if (bodyId.isEmpty() || references != 1 || referenceUri != QLatin1Char('#') + bodyId) {
        check.error = QStringLiteral("podpis se nevztahuje na tělo zprávy");
        return check;
    }
    const QByteArray bodyIdUtf8 = bodyId.toUtf8();
    xmlAttr *idAttr = xmlHasNsProp(body, x("Id"), kWsuNs);
    // If libxml already registered this id for another attribute, for instance through xml:id, the
    // reference would resolve elsewhere, so the check fails.
    if (xmlAttr *known = xmlGetID(doc.get(), x(bodyIdUtf8.constData())); known && known != idAttr) {
        check.error = QStringLiteral("podpis se nevztahuje na tělo zprávy");
        return check;
    }
    // The Body's id is registered so that xmlsec resolves the reference to the Body.
    if (!xmlGetID(doc.get(), x(bodyIdUtf8.constData())))
        xmlAddID(nullptr, doc.get(), x(bodyIdUtf8.constData()), idAttr);

    // The token the KeyInfo names, or the only one of the header.
    QString tokenId;
    // The KeyInfo path is followed through null-safe child calls; a missing step leaves tokenId
    // empty.
    if (xmlNode *ref = child(child(child(signature, "KeyInfo", kDsigNs), "SecurityTokenReference", kWsseNs),
                             "Reference", kWsseNs)) {
        tokenId = attribute(ref, "URI");
        if (tokenId.startsWith(QLatin1Char('#')))
            tokenId.remove(0, 1);
    }
    xmlNode *token = nullptr;
    // With no token id, the first BinarySecurityToken in Security is taken; security is not null
    // here, because Signature was found inside it.
    for (xmlNode *node = security->children; node; node = node->next) {
        if (isElement(node, "BinarySecurityToken", kWsseNs)
            && (tokenId.isEmpty() || attribute(node, "Id", kWsuNs) == tokenId)) {
            token = node;
            break;
        }
    }
    if (!token) {
        check.error = QStringLiteral("zpráva neobsahuje certifikát podpisu");
        return check;
    }
    // simplified turns runs of whitespace, line breaks included, into single spaces, and these are
    // removed before decoding.
    check.signerCertificateDer = QByteArray::fromBase64(content(token).simplified().replace(' ', ""));
    X509Ptr cert(certificateFromDer(check.signerCertificateDer));
    if (!cert) {
        ERR_clear_error();
        check.error = QStringLiteral("certifikát podpisu zprávy nelze přečíst");
        return check;
    }
    // signerCertificateDer and serialNumber stay set even when a later check fails.
    check.serialNumber = serialHex(cert.get());

    // X509_get_pubkey returns a new reference, which keyFrom takes over.
    xmlSecKey *key = keyFrom(X509_get_pubkey(cert.get()));
    DsigCtxPtr ctx(xmlSecDSigCtxCreate(nullptr));
    if (!key || !ctx) {
        if (key)
            xmlSecKeyDestroy(key);
        check.error = QStringLiteral("klíč certifikátu podpisu nelze použít");
        return check;
    }
    ctx->signKey = key;
    // Only references within this document are followed; any other URI is not fetched.
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    const int rc = xmlSecDSigCtxVerify(ctx.get(), signature);
    ERR_clear_error();
    // A negative rc means processing failed; a check that ran but failed shows only in
    // ctx->status.
    if (rc < 0) {
        check.error = QStringLiteral("podpis zprávy nelze ověřit");
        return check;
    }
    if (ctx->status != xmlSecDSigStatusSucceeded) {
        bool digestFailed = false;
        // A failed reference means the Body's digest differs; if no reference failed, the
        // signature value over SignedInfo is what did not match.
        for (xmlSecSize i = 0; i < xmlSecPtrListGetSize(&ctx->signedInfoReferences); ++i) {
            auto *refCtx = static_cast<xmlSecDSigReferenceCtx *>(xmlSecPtrListGetItem(&ctx->signedInfoReferences, i));
            if (refCtx && refCtx->status != xmlSecDSigStatusSucceeded)
                digestFailed = true;
        }
        check.error = digestFailed ? QStringLiteral("tělo zprávy bylo po podpisu změněno (otisk nesouhlasí)")
                                   : QStringLiteral("hodnota podpisu zprávy nesouhlasí");
        return check;
    }
    // An empty root list skips the chain check, so the signature then counts as valid on its own
    // key alone.
    if (!trustRootsDer.isEmpty()) {
        check.error = chainError(cert.get(), trustRootsDer, at);
        if (!check.error.isEmpty())
            return check;
    }
    // valid is set only after every check has passed.
    check.valid = true;
    return check;
}

} // namespace kasolka::eet
