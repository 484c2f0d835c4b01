/*
 * Builds and checks the parts of an EET v3 request: dates in Prague time, amounts with two
 * decimals, schema checks on the header and the sale data, the PKP signature with its SHA-1 BKP,
 * and the unsigned SOAP envelope. Header and sale data are checked first. pkpPlaintext then feeds
 * pkp, pkp feeds bkp, and envelope writes all three into Trzba. restamp instead takes Data and the
 * codes from a stored request and puts a new Hlavicka in front of them. The check functions return
 * Czech text; the functions that build or sign throw core::Error.
 */
#include "eet/v3message.h"

#include "core/error.h"
#include "eet/privatekeycache.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <memory>

namespace kasolka::eet {

namespace {

// The limit is in hellers; amounts count ticks of a hundredth of a heller, so a tick count is
// divided by 100 before it is compared.
constexpr std::int64_t kMaxHellers = 9999999999; // 99 999 999,99
const char kEetNs[] = "http://fs.mfcr.cz/eet/schema/v3";

const QTimeZone &pragueZone()
{
    // Built once; it is invalid where the system has no zone data, and pragueOffset then applies
    // the fixed rules.
    static const QTimeZone zone("Europe/Prague");
    return zone;
}

// The zone's offset at an instant; Czech rules (CET, CEST from the last
// Sunday of March to the last Sunday of October, 01:00 UTC) where the system
// has no time zone data.
int pragueOffset(const QDateTime &instant)
{
    if (pragueZone().isValid())
        return pragueZone().offsetFromUtc(instant);
    const QDateTime utc = instant.toUTC();
    // Takes the month's last day and steps back to a Sunday. Qt numbers Monday 1 to Sunday 7, so a
    // Sunday's 7 % 7 is 0 and needs no step. For October 2024, the 31st is a Thursday (4), which
    // gives the 27th.
    const auto lastSunday = [](int year, int month) {
        QDate day(year, month, QDate(year, month, 1).daysInMonth());
        return day.addDays(-(day.dayOfWeek() % 7));
    };
    const int year = utc.date().year();
    const QDateTime start(lastSunday(year, 3), QTime(1, 0), Qt::UTC);
    const QDateTime end(lastSunday(year, 10), QTime(1, 0), Qt::UTC);
    // Summer time is 7200 seconds, from 01:00 UTC on the March Sunday up to, but not including,
    // 01:00 UTC on the October Sunday.
    return (utc >= start && utc < end) ? 7200 : 3600;
}

const QRegularExpression &pattern(const char *re)
{
    // Few and fixed: kept for the process.
    static thread_local QHash<const char *, QRegularExpression> cache;
    // The cache is keyed by the pointer, not by the text, so a pattern's compiled form is reused
    // only when it is passed as the same named array; anchoredPattern makes each match cover the
    // whole value.
    auto it = cache.find(re);
    if (it == cache.end())
        it = cache.insert(re, QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(re))));
    return *it;
}

const char kDicPattern[] = "CZ[0-9]{8,10}";
const char kString20Pattern[] = "[0-9a-zA-Z\\.,:;/#\\-_ ]{1,20}";
const char kString25Pattern[] = "[0-9a-zA-Z\\.,:;/#\\-_ ]{1,25}";
// The version digit must be 1 to 5 and the variant 8, 9, a or b, the RFC 4122 form.
const char kUuidPattern[] =
    "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}";
const char kBkpPattern[] = "[0-9a-fA-F]{8}-[0-9a-fA-F]{8}-[0-9a-fA-F]{8}-[0-9a-fA-F]{8}-[0-9a-fA-F]{8}";

// One amount of SaleData: its attribute name, a Czech label for messages, the member it is read
// from, and whether a zero may be left out of the request.
struct AmountField
{
    const char *name;
    const char *label;
    core::Money SaleData::*member;
    bool optional;
};

// In the schema's order of attributes.
const AmountField kAmounts[] = {
    {"celk_trzba", "Celková částka tržby", &SaleData::celk_trzba, false},
    {"zakl_nepodl_dph", "Částka osvobozená od DPH", &SaleData::zakl_nepodl_dph, true},
    {"zakl_dan1", "Základ daně se základní sazbou", &SaleData::zakl_dan1, true},
    {"dan1", "DPH se základní sazbou", &SaleData::dan1, true},
    {"zakl_dan2", "Základ daně s první sníženou sazbou", &SaleData::zakl_dan2, true},
    {"dan2", "DPH s první sníženou sazbou", &SaleData::dan2, true},
    {"zakl_dan3", "Základ daně s druhou sníženou sazbou", &SaleData::zakl_dan3, true},
    {"dan3", "DPH s druhou sníženou sazbou", &SaleData::dan3, true},
    {"cest_sluz", "Částka cestovní služby", &SaleData::cest_sluz, true},
    {"pouzit_zboz1", "Použité zboží se základní sazbou", &SaleData::pouzit_zboz1, true},
    {"pouzit_zboz2", "Použité zboží s první sníženou sazbou", &SaleData::pouzit_zboz2, true},
    {"pouzit_zboz3", "Použité zboží s druhou sníženou sazbou", &SaleData::pouzit_zboz3, true},
    {"urceno_cerp_zuct", "Částka určená k následnému čerpání", &SaleData::urceno_cerp_zuct, true},
    {"cerp_zuct", "Částka následného čerpání", &SaleData::cerp_zuct, true},
};

QString attr(const char *name, const QString &value)
{
    // Escaping keeps quotes, ampersands and angle brackets in values from breaking the attribute;
    // the leading space lets attributes be appended one after another.
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), value.toHtmlEscaped());
}

QString hlavicka(const Header &header)
{
    // Booleans are written as the schema's "true" or "false".
    return QStringLiteral("<Hlavicka") + attr("uuid_zpravy", header.uuid_zpravy)
           + attr("dat_odesl", V3Message::formatDate(header.dat_odesl))
           + attr("prvni_zaslani", header.prvni_zaslani ? QStringLiteral("true") : QStringLiteral("false"))
           + attr("overeni", header.overeni ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("/>");
}

QString kontrolniKody(const QString &pkpBase64, const QString &bkp)
{
    return QStringLiteral("<KontrolniKody><pkp digest=\"SHA256\" cipher=\"RSA2048\" encoding=\"base64\">%1</pkp>"
                          "<bkp digest=\"SHA1\" encoding=\"base16\">%2</bkp></KontrolniKody>")
        .arg(pkpBase64.toHtmlEscaped(), bkp.toHtmlEscaped());
}

QByteArray wrap(const QString &trzbaContent)
{
    // The u prefix is declared on Envelope, and signEnvelope reuses it for the token's Id. Trzba's
    // default namespace puts Hlavicka, Data and KontrolniKody in the EET namespace. The empty
    // Header is left for the signature.
    return QStringLiteral("<s:Envelope xmlns:u=\"http://docs.oasis-open.org/wss/2004/01/"
                          "oasis-200401-wss-wssecurity-utility-1.0.xsd\" "
                          "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header></s:Header>"
                          "<s:Body u:Id=\"_1\"><Trzba xmlns=\"http://fs.mfcr.cz/eet/schema/v3\">%1</Trzba>"
                          "</s:Body></s:Envelope>")
        .arg(trzbaContent)
        .toUtf8();
}

const xmlChar *x(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

xmlNode *findElement(xmlNode *node, const char *name)
{
    // Depth-first: each sibling is tested before its own descendants and then the next sibling;
    // only elements whose local name matches and whose namespace is EET's are returned.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrEqual(node->name, x(name)) && node->ns && xmlStrEqual(node->ns->href, x(kEetNs)))
            return node;
        if (xmlNode *found = findElement(node->children, name))
            return found;
    }
    return nullptr;
}

QString text(xmlNode *node)
{
    xmlChar *value = xmlNodeGetContent(node);
    // Surrounding whitespace is dropped, so a stored code with line breaks around it still
    // compares equal.
    QString result = QString::fromUtf8(reinterpret_cast<const char *>(value)).trimmed();
    xmlFree(value);
    return result;
}

} // namespace

QString V3Message::formatDate(const QDateTime &instant)
{
    // For example, 2024-07-01T10:15:30Z has an offset of 7200 and becomes
    // "2024-07-01T12:15:30+02:00"; milliseconds are not written.
    const int offset = pragueOffset(instant);
    const QDateTime local = instant.toOffsetFromUtc(offset);
    // The offset is printed as the hours and minutes of its absolute value, with its sign in
    // front.
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
           + QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime V3Message::parseDate(const QString &text)
{
    // Only whole seconds with Z or a ±hh:mm offset are accepted; fractions or a missing zone give
    // a null result.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+\\-]\\d\\d:\\d\\d)")));
    if (!form.match(text).hasMatch())
        return {};
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return {};
    // The instant stays the same; only its zone becomes Prague's.
    if (pragueZone().isValid())
        return parsed.toTimeZone(pragueZone());
    return parsed.toOffsetFromUtc(pragueOffset(parsed));
}

QString V3Message::formatAmount(core::Money amount)
{
    // Dividing ticks by 100 truncates toward zero; checkSaleData rejects sub-heller ticks before
    // an amount gets here.
    const std::int64_t hellers = amount.ticks() / 100;
    // The sign is printed apart from the magnitude: -17239 hellers give "-", 172 and "39", i.e.
    // "-172.39"; 5 hellers give "0.05".
    const std::uint64_t magnitude = hellers < 0 ? std::uint64_t(-hellers) : std::uint64_t(hellers);
    return QStringLiteral("%1%2.%3")
        .arg(hellers < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString V3Message::checkSaleData(const SaleData &data)
{
    // The first rule broken decides the message; the fields after it are not checked.
    if (!pattern(kDicPattern).match(data.dic_popl).hasMatch())
        return QStringLiteral("DIČ poplatníka (dic_popl) musí mít tvar CZ a 8 až 10 číslic: „%1“.").arg(data.dic_popl);
    // The delegating taxpayer's DIČ is optional: empty passes, anything else must have the DIČ
    // form.
    if (!data.dic_poverujiciho.isEmpty() && !pattern(kDicPattern).match(data.dic_poverujiciho).hasMatch())
        return QStringLiteral("DIČ pověřujícího poplatníka (dic_poverujiciho) musí mít tvar CZ a 8 až 10 číslic: „%1“.")
            .arg(data.dic_poverujiciho);
    if (data.id_provoz < 1 || data.id_provoz > 999999)
        return QStringLiteral("Označení provozovny (id_provoz) musí být celé číslo od 1 do 999999: %1.").arg(data.id_provoz);
    if (!pattern(kString20Pattern).match(data.id_pokl).hasMatch())
        return QStringLiteral("Označení pokladního zařízení (id_pokl) musí mít 1 až 20 znaků z písmen bez diakritiky, "
                              "číslic, mezery a znaků . , : ; / # - _: „%1“.")
            .arg(data.id_pokl);
    if (!pattern(kString25Pattern).match(data.porad_cis).hasMatch())
        return QStringLiteral("Pořadové číslo účtenky (porad_cis) musí mít 1 až 25 znaků z písmen bez diakritiky, "
                              "číslic, mezery a znaků . , : ; / # - _: „%1“.")
            .arg(data.porad_cis);
    if (!data.dat_trzby.isValid())
        return QStringLiteral("Chybí datum tržby (dat_trzby).");
    if (data.rezim != 0 && data.rezim != 1)
        return QStringLiteral("Režim tržby (rezim) musí být 0 (běžný) nebo 1 (zjednodušený): %1.").arg(data.rezim);
    for (const AmountField &field : kAmounts) {
        const core::Money amount = data.*field.member;
        const QString shown = amount.format();
        // For example, 10.005 CZK is 100050 ticks, and 100050 % 100 is 50, so it is refused and
        // shown with four decimals and a decimal comma.
        if (amount.ticks() % 100 != 0)
            return QStringLiteral("%1 (%2) má více než dvě desetinná místa: %3.")
                .arg(QString::fromUtf8(field.label), QLatin1String(field.name), QString::number(amount.toDouble(), 'f', 4).replace(QLatin1Char('.'), QLatin1Char(',')));
        // The heller count is checked in both directions, so ±99 999 999.99 is allowed and one
        // heller more is not.
        if (amount.ticks() / 100 > kMaxHellers || amount.ticks() / 100 < -kMaxHellers)
            return QStringLiteral("%1 (%2) je mimo povolený rozsah ±99 999 999,99: %3.")
                .arg(QString::fromUtf8(field.label), QLatin1String(field.name), shown);
    }
    return {};
}

QString V3Message::checkHeader(const Header &header)
{
    if (!pattern(kUuidPattern).match(header.uuid_zpravy).hasMatch())
        return QStringLiteral("Identifikátor zprávy (uuid_zpravy) nemá tvar UUID: „%1“.").arg(header.uuid_zpravy);
    if (!header.dat_odesl.isValid())
        return QStringLiteral("Chybí datum odeslání zprávy (dat_odesl).");
    return {};
}

QString V3Message::checkCredentials(const Credentials &signer, const QDateTime &now)
{
    if (signer.isNull())
        return QStringLiteral("Není nastaven certifikát pro EET.");
    // The validity bounds are shown in Prague time as d.M.yyyy H:mm.
    if (now < signer.notBefore)
        return QStringLiteral("Certifikát pro EET (%1) platí až od %2.")
            .arg(signer.subjectCommonName, parseDate(formatDate(signer.notBefore)).toString(QStringLiteral("d.M.yyyy H:mm")));
    if (now > signer.notAfter)
        return QStringLiteral("Platnost certifikátu pro EET (%1) skončila %2.")
            .arg(signer.subjectCommonName, parseDate(formatDate(signer.notAfter)).toString(QStringLiteral("d.M.yyyy H:mm")));
    const EvpKeyPtr key = privateKeyOf(signer.privateKeyDer);
    // The pkp element declares cipher RSA2048 and pkp requires exactly 256 signature bytes, so any
    // other key type or size is refused here.
    const bool rsa2048 = key && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA && EVP_PKEY_get_bits(key.get()) == 2048;
    if (!rsa2048)
        return QStringLiteral("Klíč certifikátu pro EET není klíč RSA o délce 2048 bitů.");
    return {};
}

QString V3Message::pkpPlaintext(const SaleData &data)
{
    // Fields are joined by "|" in this order, with id_provoz as a plain number, the date as
    // formatDate writes it and the total as formatAmount does, e.g. 100 CZK as "100.00".
    return QStringList{data.dic_popl, QString::number(data.id_provoz), data.id_pokl, data.porad_cis,
                       formatDate(data.dat_trzby), formatAmount(data.celk_trzba)}
        .join(QLatin1Char('|'));
}

QByteArray V3Message::pkp(const QString &plaintext, const Credentials &signer)
{
    const EvpKeyPtr key = privateKeyOf(signer.privateKeyDer);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const QByteArray message = plaintext.toUtf8();
    EVP_PKEY_CTX *pctx = nullptr;
    // An RSA-2048 signature is 256 bytes; length receives the size actually written.
    QByteArray signature(256, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    // Each step runs only if the one before succeeded; a missing key, a missing context or any
    // OpenSSL failure makes ok false.
    const bool ok = key && ctx && EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key.get()) == 1
                    && EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1
                    && EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                                      reinterpret_cast<const unsigned char *>(message.constData()),
                                      size_t(message.size())) == 1
                    && length == 256;
    // OpenSSL's error queue is emptied whatever happened, so later OpenSSL calls in this thread do
    // not see stale errors.
    ERR_clear_error();
    if (!ok)
        throw core::Error(QStringLiteral("Podpisový kód poplatníka (PKP) se nepodařilo vytvořit."));
    return signature;
}

QString V3Message::bkp(const QByteArray &pkp)
{
    // SHA-1 gives 20 bytes, or 40 hex digits, which the loop splits into five groups of eight.
    const QString hex = QString::fromLatin1(QCryptographicHash::hash(pkp, QCryptographicHash::Sha1).toHex()).toUpper();
    QStringList groups;
    for (int i = 0; i < hex.size(); i += 8)
        groups.append(hex.mid(i, 8));
    return groups.join(QLatin1Char('-'));
}

QByteArray V3Message::envelope(const Header &header, const SaleData &data, const QByteArray &pkp, const QString &bkp)
{
    // Attributes follow the schema's order; dic_poverujiciho appears only when it is set.
    QString dataElement = QStringLiteral("<Data") + attr("dic_popl", data.dic_popl);
    if (!data.dic_poverujiciho.isEmpty())
        dataElement += attr("dic_poverujiciho", data.dic_poverujiciho);
    dataElement += attr("id_provoz", QString::number(data.id_provoz)) + attr("id_pokl", data.id_pokl)
                   + attr("porad_cis", data.porad_cis) + attr("dat_trzby", formatDate(data.dat_trzby));
    for (const AmountField &field : kAmounts) {
        const core::Money amount = data.*field.member;
        // celk_trzba is always written, even as "0.00"; optional amounts are written only when
        // they are not zero.
        if (!field.optional || !amount.isZero())
            dataElement += attr(field.name, formatAmount(amount));
    }
    dataElement += attr("rezim", QString::number(data.rezim)) + QStringLiteral("/>");
    return wrap(hlavicka(header) + dataElement + kontrolniKody(QString::fromLatin1(pkp.toBase64()), bkp));
}

V3Message::Stored V3Message::restamp(const Header &header, const QByteArray &storedRequest)
{
    const QString broken = QStringLiteral("Uložená zpráva tržby je poškozená: %1");
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(storedRequest.constData(), int(storedRequest.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    // A document with a DTD is refused like one that does not parse; the parser gets no network
    // access.
    if (!doc || doc->intSubset)
        throw core::Error(broken.arg(QStringLiteral("není platný dokument XML.")));
    // Trzba may sit anywhere in the stored document; Data and the codes are then searched for
    // inside it.
    xmlNode *trzba = findElement(xmlDocGetRootElement(doc.get()), "Trzba");
    xmlNode *data = trzba ? findElement(trzba->children, "Data") : nullptr;
    xmlNode *kody = trzba ? findElement(trzba->children, "KontrolniKody") : nullptr;
    xmlNode *pkpNode = kody ? findElement(kody->children, "pkp") : nullptr;
    xmlNode *bkpNode = kody ? findElement(kody->children, "bkp") : nullptr;
    if (!data || !pkpNode || !bkpNode)
        throw core::Error(broken.arg(QStringLiteral("chybí údaje tržby nebo kontrolní kódy.")));

    Stored stored;
    stored.pkp = text(pkpNode);
    stored.bkp = text(bkpNode);
    // The stored Base64 must decode to a 256-byte PKP, and the stored BKP must have the grouped
    // form and equal the SHA-1 of those bytes, in either letter case.
    const QByteArray pkpBytes = QByteArray::fromBase64(stored.pkp.toLatin1());
    if (pkpBytes.size() != 256 || !pattern(kBkpPattern).match(stored.bkp).hasMatch()
        || bkp(pkpBytes).compare(stored.bkp, Qt::CaseInsensitive) != 0)
        throw core::Error(broken.arg(QStringLiteral("kód BKP neodpovídá kódu PKP.")));

    QString dataElement = QStringLiteral("<Data");
    // Attributes with a namespace are skipped; the others are copied in their stored order and
    // escaped again by attr.
    for (xmlAttr *a = data->properties; a; a = a->next) {
        if (a->ns)
            continue;
        xmlChar *value = xmlNodeListGetString(doc.get(), a->children, 1);
        dataElement += attr(reinterpret_cast<const char *>(a->name), QString::fromUtf8(reinterpret_cast<const char *>(value)));
        xmlFree(value);
    }
    dataElement += QStringLiteral("/>");
    // The new Hlavicka carries the caller's uuid and send date, while Data and the codes keep
    // their stored values.
    stored.envelope = wrap(hlavicka(header) + dataElement + kontrolniKody(stored.pkp, stored.bkp));
    return stored;
}

} // namespace kasolka::eet
