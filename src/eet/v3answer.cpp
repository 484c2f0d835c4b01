/*
 * Reads the EET service's SOAP answer into an Answer and decides whether it belongs to the sent
 * request. read resets the result fields, parses the XML, refuses faults and answers to other
 * requests, and verifies the signature when asked. Only then does it fill in the FIK or the error
 * code. Each refusal goes through unexpected, which records the reason and clears the FIK. S_OK
 * means a usable answer, accepted or rejected; errorCode tells which.
 */
#include "eet/v3answer.h"

#include "eet/v3message.h"
#include "eet/wssecurity.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace kasolka::eet {

namespace {

const xmlChar kSoapNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
const xmlChar kEetNs[] = "http://fs.mfcr.cz/eet/schema/v3";

const xmlChar *x(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

// Returns the first element child with that local name. A null ns matches any namespace, and a
// null parent gives nullptr, so lookups can be chained.
xmlNode *child(xmlNode *parent, const char *name, const xmlChar *ns)
{
    for (xmlNode *node = parent ? parent->children : nullptr; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, x(name))
            && (ns ? node->ns && xmlStrEqual(node->ns->href, ns) : true))
            return node;
    }
    return nullptr;
}

QString attribute(xmlNode *node, const char *name)
{
    // The attribute is read without a namespace; a missing one gives an empty string.
    xmlChar *value = node ? xmlGetNoNsProp(node, x(name)) : nullptr;
    if (!value)
        return {};
    QString result = QString::fromUtf8(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return result;
}

QString text(xmlNode *node)
{
    if (!node)
        return {};
    xmlChar *value = xmlNodeGetContent(node);
    // The text of the node and all its descendants, trimmed.
    QString result = QString::fromUtf8(reinterpret_cast<const char *>(value)).trimmed();
    xmlFree(value);
    return result;
}

Status unexpected(Answer &answer, const QString &why)
{
    answer.failureText = why;
    answer.fik.clear();
    return Status::E_UNEXPECTED;
}

} // namespace

Status V3Answer::read(const QByteArray &answerXml, const Request &request, Answer &answer)
{
    // The FIK, error, warnings, flags and dates are cleared, so a reused Answer keeps none of an
    // earlier send.
    answer.answerXml = answerXml;
    answer.fik.clear();
    answer.errorCode = 0;
    answer.errorText.clear();
    answer.warnings.clear();
    answer.signatureVerified = false;
    answer.test = false;
    answer.receiptDate = QDateTime();
    answer.rejectionDate = QDateTime();

    // XML_PARSE_NONET keeps the parser off the network, and libxml2's error and warning output is
    // silenced; the checks below decide the outcome.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(answerXml.constData(), int(answerXml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!doc || doc->intSubset)
        return unexpected(answer, QStringLiteral("Odpověď služby EET není platný dokument XML."));
    xmlNode *root = xmlDocGetRootElement(doc.get());
    xmlNode *body = child(root, "Body", kSoapNs);
    // root is tested only here because child() already accepts a null parent.
    if (!root || !xmlStrEqual(root->name, x("Envelope")) || !body)
        return unexpected(answer, QStringLiteral("Odpověď služby EET není obálka SOAP."));
    if (xmlNode *fault = child(body, "Fault", kSoapNs)) {
        const QString reason = text(child(fault, "faultstring", nullptr));
        return unexpected(answer, QStringLiteral("Služba EET vrátila chybu SOAP: %1").arg(reason.isEmpty() ? QStringLiteral("bez popisu") : reason));
    }
    xmlNode *odpoved = child(body, "Odpoved", kEetNs);
    xmlNode *hlavicka = child(odpoved, "Hlavicka", kEetNs);
    xmlNode *potvrzeni = child(odpoved, "Potvrzeni", kEetNs);
    xmlNode *chyba = child(odpoved, "Chyba", kEetNs);
    if (!hlavicka || (!potvrzeni && !chyba))
        return unexpected(answer, QStringLiteral("Odpověď služby EET neobsahuje potvrzení ani chybu tržby."));

    const QString uuid = attribute(hlavicka, "uuid_zpravy");
    const QString bkp = attribute(hlavicka, "bkp");
    answer.receiptDate = V3Message::parseDate(attribute(hlavicka, "dat_prij"));
    answer.rejectionDate = V3Message::parseDate(attribute(hlavicka, "dat_odmit"));
    // odpoved is non-null here because Hlavicka was found in it. Varovani of any namespace are
    // collected, and a non-numeric kod_varov reads as 0.
    for (xmlNode *node = odpoved->children; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, x("Varovani")))
            answer.warnings.append({attribute(node, "kod_varov").toInt(), text(node)});
    }

    // The answer must be the one to this request: a rejection may come
    // without them (a request the service could not read), an acceptance
    // always echoes both.
    if ((potvrzeni || !uuid.isEmpty()) && uuid.compare(request.uuid, Qt::CaseInsensitive) != 0)
        return unexpected(answer, QStringLiteral("Odpověď služby EET nepatří k odeslané zprávě (uuid_zpravy %1 místo %2).")
                                      .arg(uuid, request.uuid));
    // Both values are compared without regard to case. An acceptance with an empty value is
    // refused; a rejection without one passes.
    if ((potvrzeni || !bkp.isEmpty()) && bkp.compare(request.bkp, Qt::CaseInsensitive) != 0)
        return unexpected(answer, QStringLiteral("Odpověď služby EET nepatří k odeslané tržbě (BKP %1 místo %2).")
                                      .arg(bkp, request.bkp));

    // This runs before the FIK is read, so an acceptance with a bad signature yields no FIK. A
    // rejection is verified only when Header/Security/Signature is present.
    if (request.verifySignature) {
        const bool isSigned = child(child(child(root, "Header", kSoapNs), "Security", nullptr), "Signature", nullptr);
        if (potvrzeni || isSigned) {
            // The certificate is judged at the answer's dat_prij, else its dat_odmit, else the
            // request's now when neither parses.
            QDateTime at = answer.receiptDate.isValid() ? answer.receiptDate : answer.rejectionDate;
            if (!at.isValid())
                at = request.now;
            const SignatureCheck check = verifyEnvelope(answerXml, request.trustRootsDer, at);
            // The serial number is recorded even when verification then fails.
            if (!check.serialNumber.isEmpty())
                answer.certificateSerialNumber = check.serialNumber;
            if (!check.valid)
                return unexpected(answer, QStringLiteral("Podpis odpovědi služby EET není platný: %1.").arg(check.error));
            answer.signatureVerified = true;
        }
    }

    if (potvrzeni) {
        answer.fik = attribute(potvrzeni, "fik");
        // test counts as true for both "true" and "1", the two true forms of an XML Schema
        // boolean.
        answer.test = attribute(potvrzeni, "test") == QLatin1String("true") || attribute(potvrzeni, "test") == QLatin1String("1");
        if (answer.fik.isEmpty())
            return unexpected(answer, QStringLiteral("Odpověď služby EET potvrzuje tržbu bez kódu FIK."));
        answer.errorCode = 0;
        return Status::S_OK;
    }
    bool numeric = false;
    // A kod that is not a number, such as "abc", is refused.
    answer.errorCode = attribute(chyba, "kod").toInt(&numeric);
    if (!numeric)
        return unexpected(answer, QStringLiteral("Odpověď služby EET obsahuje chybu bez čísla."));
    answer.errorText = text(chyba);
    answer.test = attribute(chyba, "test") == QLatin1String("true") || attribute(chyba, "test") == QLatin1String("1");
    // A rejection still returns S_OK; errorCode and errorText carry the service's verdict.
    return Status::S_OK;
}

} // namespace kasolka::eet
