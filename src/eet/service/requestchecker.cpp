/*
 * Checks an incoming EET v3 SOAP request in a fixed order: size, declared and actual encoding,
 * absence of DOCTYPE or ENTITY, parsing, envelope and body shape, schema, envelope signature,
 * signer chain, DIČ, then BKP. The first failure returns its refusal code and reason. Fields read
 * before that point stay in the returned CheckedRequest, so a later refusal still carries the
 * uuid, DIČ and the other attributes. A request that passes can still collect numbered warnings.
 */
#include "eet/service/requestchecker.h"

#include "eet/service/controlcodes.h"
#include "eet/service/openssltypes.h"
#include "eet/wssecurity.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/x509_vfy.h>

namespace kasolka::eet::service {

namespace {

// Elements are matched against these namespace URIs, not against prefixes.
const xmlChar kSoapNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
const xmlChar kEetNs[] = "http://fs.mfcr.cz/eet/schema/v3";

struct DocFree
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

const xmlChar *x(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

bool isElement(const xmlNode *node, const char *name, const xmlChar *ns)
{
    // Both the local name and the namespace URI must match, so an unqualified element never
    // matches.
    return node && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, x(name)) && node->ns
           && xmlStrEqual(node->ns->href, ns);
}

QList<xmlNode *> elementChildren(xmlNode *parent)
{
    QList<xmlNode *> children;
    for (xmlNode *node = parent ? parent->children : nullptr; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE)
            children << node;
    }
    return children;
}

// This returns the first matching element child, or null, also when parent is null.
xmlNode *child(xmlNode *parent, const char *name, const xmlChar *ns)
{
    for (xmlNode *node : elementChildren(parent)) {
        if (isElement(node, name, ns))
            return node;
    }
    return nullptr;
}

QString attribute(xmlNode *node, const char *name)
{
    // xmlGetNoNsProp reads only attributes without a namespace.
    xmlChar *value = node ? xmlGetNoNsProp(node, x(name)) : nullptr;
    const QString text = value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
    xmlFree(value);
    return text;
}

QString content(xmlNode *node)
{
    // xmlNodeGetContent joins all descendant text of the node.
    xmlChar *value = node ? xmlNodeGetContent(node) : nullptr;
    const QString text = value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
    xmlFree(value);
    return text;
}

// The encoding a document declares in its XML declaration, empty when it
// declares none.
QString declaredEncoding(const QByteArray &xml)
{
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    // Only the first 200 bytes are searched, read as Latin-1 so every byte maps to a character.
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(xml.left(200)));
    return match.hasMatch() ? match.captured(1) : QString();
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

QString commonName(const QByteArray &certificateDer)
{
    ossl::X509Ptr cert = ossl::certificateFromDer(certificateDer);
    X509_NAME *subject = cert ? X509_get_subject_name(cert.get()) : nullptr;
    // Only the first common-name entry of the subject is used.
    const int index = subject ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1;
    if (index < 0)
        return {};
    unsigned char *utf8 = nullptr;
    // ASN1_STRING_to_UTF8 allocates utf8 and returns a negative length on failure, which gives an
    // empty name.
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    const QString name = length >= 0 ? QString::fromUtf8(reinterpret_cast<const char *>(utf8), length) : QString();
    OPENSSL_free(utf8);
    return name;
}

// The request is taken by value, so the fields already filled survive into the refusal.
CheckedRequest refused(CheckedRequest request, int code, const QString &reason)
{
    request.code = code;
    request.reason = reason;
    return request;
}

} // namespace

RequestChecker::RequestChecker(const QList<QByteArray> &trustedIssuersDer)
    : m_issuers(trustedIssuersDer)
{
}

CheckedRequest RequestChecker::check(const QByteArray &request, const QDateTime &now) const
{
    CheckedRequest result;
    if (request.size() > kMaxRequestSize)
        return refused(result, 7, QStringLiteral("%1 bajtů").arg(request.size()));
    const QString encoding = declaredEncoding(request);
    // A declared encoding other than UTF-8 (compared case-insensitively) is refused with code 2,
    // even when the bytes happen to be valid UTF-8.
    if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
        return refused(result, 2, QStringLiteral("kódování %1").arg(encoding));
    if (!isUtf8(request))
        return refused(result, 2, QStringLiteral("neplatné UTF-8"));
    // A SOAP message has no document type; its entities are not expanded.
    if (request.contains("<!DOCTYPE") || request.contains("<!ENTITY"))
        return refused(result, 3, QStringLiteral("definice typu dokumentu"));

    // XML_PARSE_NONET blocks network fetches, and the error flags silence libxml2 output. A failed
    // parse gives a null doc.
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(request.constData(), static_cast<int>(request.size()),
                                                       "request.xml", "UTF-8",
                                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlNode *envelope = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!envelope)
        return refused(result, 3, QStringLiteral("není to dokument XML"));
    xmlNode *body = child(envelope, "Body", kSoapNs);
    const QList<xmlNode *> bodyElements = elementChildren(body);
    if (!isElement(envelope, "Envelope", kSoapNs) || !body)
        return refused(result, 3, QStringLiteral("není to obálka SOAP 1.1"));
    if (bodyElements.size() != 1 || !isElement(bodyElements.first(), "Trzba", kEetNs))
        return refused(result, 3, QStringLiteral("tělo SOAP nenese právě jednu Trzba"));
    xmlNode *trzba = bodyElements.first();
    xmlNode *hlavicka = child(trzba, "Hlavicka", kEetNs);
    xmlNode *data = child(trzba, "Data", kEetNs);
    xmlNode *codes = child(trzba, "KontrolniKody", kEetNs);

    // The pattern accepts versions 1 to 5 with variant 8, 9, a or b. A uuid that does not match is
    // left empty rather than refused.
    static const QRegularExpression uuidForm(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}$"));
    const QString uuid = attribute(hlavicka, "uuid_zpravy");
    if (uuidForm.match(uuid).hasMatch())
        result.uuid = uuid;

    QString schemaError;
    // The schema is validated on the Trzba element, not on the whole envelope.
    if (!m_schema.validate(trzba, &schemaError))
        return refused(result, 3, schemaError);

    const QString overeni = attribute(hlavicka, "overeni");
    // Both schema spellings of true, "true" and "1", are accepted.
    result.verification = overeni == QLatin1String("true") || overeni == QLatin1String("1");
    result.dicPopl = attribute(data, "dic_popl");
    result.idPokl = attribute(data, "id_pokl");
    result.porad = attribute(data, "porad_cis");
    result.bkp = content(child(codes, "bkp", kEetNs)).trimmed();
    // fromBase64 in its default mode skips characters that are not base64, so a damaged pkp gives
    // wrong bytes rather than an error.
    const QByteArray pkp = QByteArray::fromBase64(content(child(codes, "pkp", kEetNs)).toLatin1());

    const SignatureCheck signature = verifyEnvelope(request, {}, now);
    if (!signature.valid)
        return refused(result, 4, signature.error);
    const QString chainError = issuerError(signature.signerCertificateDer, now);
    if (!chainError.isEmpty())
        return refused(result, 4, chainError);

    // Code 6 carries the rejected DIČ itself as the reason.
    if (!isValidDic(result.dicPopl))
        return refused(result, 6, result.dicPopl);
    // The comparison ignores case, so a lower-case BKP is accepted.
    if (result.bkp.compare(bkpOf(pkp), Qt::CaseInsensitive) != 0)
        return refused(result, 5, QStringLiteral("BKP není SHA-1 z PKP"));

    // Warning 1 is raised when the signer's common name differs from dic_popl, and warning 2 when
    // dic_poverujiciho is present but malformed.
    if (commonName(signature.signerCertificateDer) != result.dicPopl)
        result.warnings << 1;
    const QString dicPoverujiciho = attribute(data, "dic_poverujiciho");
    if (!dicPoverujiciho.isEmpty() && !isValidDic(dicPoverujiciho))
        result.warnings << 2;
    const QByteArray plaintext = pkpPlaintext(result.dicPopl, attribute(data, "id_provoz"), result.idPokl,
                                              result.porad, attribute(data, "dat_trzby"),
                                              attribute(data, "celk_trzba"));
    // A PKP that fails verification is only warning 3; the request is not refused.
    if (!verifyPkp(pkp, plaintext, signature.signerCertificateDer))
        result.warnings << 3;
    const QDateTime saleTime = QDateTime::fromString(attribute(data, "dat_trzby"), Qt::ISODate);
    // Warning 4 is a sale time after now. Warning 5 is one more than five days old; for example, a
    // sale six days before now gives addDays(5) one day before now.
    if (saleTime > now)
        result.warnings << 4;
    else if (saleTime.addDays(5) < now)
        result.warnings << 5;
    return result;
}

QString RequestChecker::issuerError(const QByteArray &certificateDer, const QDateTime &at) const
{
    ossl::X509Ptr cert = ossl::certificateFromDer(certificateDer);
    // A fresh store is built on every call from the trusted issuer list.
    ossl::StorePtr store(X509_STORE_new());
    ossl::StoreCtxPtr context(X509_STORE_CTX_new());
    if (!cert || !store || !context)
        return QStringLiteral("certifikát podpisu nelze přečíst");
    for (const QByteArray &der : m_issuers) {
        ossl::X509Ptr issuer = ossl::certificateFromDer(der);
        // Issuer DER that cannot be read is skipped without error.
        if (issuer)
            X509_STORE_add_cert(store.get(), issuer.get());
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), cert.get(), nullptr) != 1)
        return QStringLiteral("certifikát podpisu nelze ověřit");
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(context.get());
    // The official EET CAs mark their key identifier critical.
    X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_IGNORE_CRITICAL);
    // Validity is judged at the given time, which comes from the service's clock, not at the
    // system time.
    X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(at.toSecsSinceEpoch()));
    if (X509_verify_cert(context.get()) == 1)
        return {};
    // The OpenSSL reason for the failure is appended to the text.
    return QStringLiteral("certifikát poplatníka: %1")
        .arg(QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()))));
}

} // namespace kasolka::eet::service
