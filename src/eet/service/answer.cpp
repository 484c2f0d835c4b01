/*
 * Builds the local service's reply messages. Answer::envelope writes an Odpoved inside a SOAP 1.1
 * envelope: Potvrzeni with the FIK, or Chyba with a code and its text, then any Varovani.
 * soapFault writes a bare SOAP Fault instead. The text lookups, the FIK maker and the time
 * formatter are free functions that the envelope and other callers share.
 */
#include "eet/service/answer.h"

#include <QRandomGenerator>
#include <QUuid>
#include <QXmlStreamWriter>

namespace kasolka::eet::service {

namespace {

// These are the namespace URIs of the SOAP 1.1 envelope and the EET v3 schema. Both writers
// declare their prefixes before the first element.
const QString kSoap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kEet = QStringLiteral("http://fs.mfcr.cz/eet/schema/v3");

} // namespace

QByteArray Answer::envelope() const
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    // The declarations come before any start element, so they go on the Envelope written next, and
    // the nested elements carry only the prefixes.
    xml.writeNamespace(kSoap, QStringLiteral("soapenv"));
    xml.writeNamespace(kEet, QStringLiteral("eet"));
    xml.writeStartElement(kSoap, QStringLiteral("Envelope"));
    xml.writeEmptyElement(kSoap, QStringLiteral("Header"));
    xml.writeStartElement(kSoap, QStringLiteral("Body"));
    xml.writeStartElement(kEet, QStringLiteral("Odpoved"));

    // Hlavicka is an empty element, so its attributes are written straight after it. uuid and bkp
    // are left out when they are empty. The time's attribute name depends on acceptance.
    xml.writeEmptyElement(kEet, QStringLiteral("Hlavicka"));
    if (!uuid.isEmpty())
        xml.writeAttribute(QStringLiteral("uuid_zpravy"), uuid);
    if (!bkp.isEmpty())
        xml.writeAttribute(QStringLiteral("bkp"), bkp);
    xml.writeAttribute(accepted() ? QStringLiteral("dat_prij") : QStringLiteral("dat_odmit"), eetDateTime(at));

    // An answer counts as accepted only when fik is non-empty. Otherwise Chyba carries the code,
    // and its body is errorText(code), which is empty for a code outside -1, 0 and 2–8.
    if (accepted()) {
        xml.writeEmptyElement(kEet, QStringLiteral("Potvrzeni"));
        xml.writeAttribute(QStringLiteral("fik"), fik);
        if (test)
            xml.writeAttribute(QStringLiteral("test"), QStringLiteral("true"));
    } else {
        xml.writeStartElement(kEet, QStringLiteral("Chyba"));
        xml.writeAttribute(QStringLiteral("kod"), QString::number(code));
        if (test)
            xml.writeAttribute(QStringLiteral("test"), QStringLiteral("true"));
        xml.writeCharacters(errorText(code));
        xml.writeEndElement();
    }
    // Warnings follow Potvrzeni or Chyba in list order. An unknown code still gets its element,
    // with an empty text.
    for (const int warning : warnings) {
        xml.writeStartElement(kEet, QStringLiteral("Varovani"));
        xml.writeAttribute(QStringLiteral("kod_varov"), QString::number(warning));
        xml.writeCharacters(warningText(warning));
        xml.writeEndElement();
    }
    // writeEndDocument closes every element still open (Odpoved, Body, Envelope), so there are no
    // explicit end calls.
    xml.writeEndDocument();
    return out;
}

QString errorText(int code)
{
    switch (code) {
    case -1:
        return QStringLiteral("Docasna technicka chyba zpracovani – odeslete prosim datovou zpravu pozdeji");
    case 0:
        return QStringLiteral("Datovou zpravu evidovane trzby v overovacim modu se podarilo zpracovat");
    case 2:
        return QStringLiteral("Kodovani XML neni platne");
    case 3:
        return QStringLiteral("XML zprava nevyhovela kontrole XML schematu");
    case 4:
        return QStringLiteral("Neplatny podpis SOAP zpravy");
    case 5:
        return QStringLiteral("Neplatny kontrolni bezpecnostni kod poplatnika (BKP)");
    case 6:
        return QStringLiteral("DIC poplatnika ma chybnou strukturu");
    case 7:
        return QStringLiteral("Datova zprava je prilis velka");
    case 8:
        return QStringLiteral("Datova zprava nebyla zpracovana kvuli technicke chybe nebo chybe dat");
    default:
        return {};
    }
}

QString warningText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("DIC poplatnika v datove zprave se neshoduje s DIC v certifikatu");
    case 2:
        return QStringLiteral("Chybny format DIC poverujiciho poplatnika");
    case 3:
        return QStringLiteral("Chybna hodnota PKP");
    case 4:
        return QStringLiteral("Datum a cas prijeti trzby je novejsi nez datum a cas prijeti zpravy");
    case 5:
        return QStringLiteral("Datum a cas prijeti trzby je vyrazne v minulosti");
    default:
        return {};
    }
}

// The UUID gives 36 lower-case characters, then a hyphen, then one random value from 0 to 255 as
// two zero-padded hex digits; 10 becomes "0a". That makes 39 characters.
QString newFik()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() + QLatin1Char('-')
           + QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(256), 2, 16, QLatin1Char('0'));
}

// Shows the time in its own UTC offset and appends that offset as ±HH:MM. For example, 7200 s is
// 120 minutes and is written "+02:00"; -16200 s is 270 minutes and is written "-04:30"; a zero
// offset gives "+00:00".
QString eetDateTime(const QDateTime &at)
{
    const int offset = at.offsetFromUtc();
    const QDateTime local = at.toOffsetFromUtc(offset);
    const int minutes = qAbs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
           + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// faultcode gets the soapenv: prefix declared just before, so the caller passes only the local
// part. faultcode and faultstring themselves are written without a namespace.
QByteArray soapFault(const QString &faultCode, const QString &faultString)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeNamespace(kSoap, QStringLiteral("soapenv"));
    xml.writeStartElement(kSoap, QStringLiteral("Envelope"));
    xml.writeStartElement(kSoap, QStringLiteral("Body"));
    xml.writeStartElement(kSoap, QStringLiteral("Fault"));
    xml.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("soapenv:") + faultCode);
    xml.writeTextElement(QStringLiteral("faultstring"), faultString);
    xml.writeEndDocument();
    return out;
}

} // namespace kasolka::eet::service
