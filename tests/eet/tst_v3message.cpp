/*
 * Tests building EET v3 sale requests. It checks PKP and BKP codes against vectors and rebuilds
 * the official sample requests down to the canonical Body, digest and signature value, checked
 * with the schema and xmlsec1. It also covers field checks before sending, dates in Prague time,
 * certificate faults, re-signing a stored request under a new header, and simplified mode. Tests
 * get a V3Client from clientFor, with test credentials and a fixed clock. buildRequest and
 * buildStoredRequest fill Answer's requestXml, pkp and bkp. Send and SendStored return E_FAIL with
 * a failure text and an empty requestXml when input is refused. The helpers read values with
 * regular expressions, canonicalise the Body with libxml2 and validate Trzba alone against the
 * schema.
 */
#include "eet/v3client.h"
#include "eet/v3message.h"
#include "eet/wssecurity.h"
#include "eettestdata.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kasolka::eet;
using kasolka::core::Money;

// The system's zone is not the Czech one: the message must still be.
static const bool kForeignZone = [] {
    // Runs during static initialisation, before any test, so the process-local zone is New York.
    // The "New York local time" row depends on it, and every date in a message must still come out
    // in Prague time.
    qputenv("TZ", "America/New_York");
    return true;
}();

class TestV3Message : public QObject
{
    Q_OBJECT

private slots:
    void pkpAndBkpVectors_data();
    void pkpAndBkpVectors();
    void reproducesSampleRequests_data();
    void reproducesSampleRequests();
    void requestsValidateAgainstSchema_data();
    void requestsValidateAgainstSchema();
    void emptyOptionalValuesLeftOut();
    void datesInCzechTime_data();
    void datesInCzechTime();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void certificateFaults_data();
    void certificateFaults();
    void reportsCertificateExpiry();
    void storedRequestUnderNewHeader();
    void brokenStoredRequestRefused_data();
    void brokenStoredRequestRefused();
    void simplifiedModeSendsNothing();
};

// Header of the first official sample: its uuid and send time, first sending, overeni false. Tests
// that rebuild other samples replace the uuid and time.
static Header sampleHeader()
{
    Header h;
    h.uuid_zpravy = QStringLiteral("878b2e10-c4a5-4f05-8c90-abc181cd6837");
    h.dat_odesl = eettest::prague(2019, 8, 11, 15, 36, 25);
    h.prvni_zaslani = true;
    h.overeni = false;
    return h;
}

// Sale data of the official samples for the given DIČ. The total 236 is the sum of both bases and
// taxes: 100 + 21 + 100 + 15.
static SaleData sampleData(const QString &dic)
{
    SaleData d;
    d.dic_popl = dic;
    d.id_provoz = 141;
    d.id_pokl = QStringLiteral("1patro-vpravo");
    d.porad_cis = QStringLiteral("141-18543-05");
    d.dat_trzby = eettest::prague(2019, 8, 11, 15, 36, 14);
    d.celk_trzba = Money::fromUnits(236);
    d.zakl_dan1 = Money::fromUnits(100);
    d.dan1 = Money::fromUnits(21);
    d.zakl_dan2 = Money::fromUnits(100);
    d.dan2 = Money::fromUnits(15);
    return d;
}

// The default clock of 2019 lies inside the test certificates' validity, so building is not
// refused over expiry. The lambda captures the time by value, and the client keeps returning it.
static std::unique_ptr<V3Client> clientFor(const QString &dic, const QDateTime &now = eettest::in2019())
{
    auto client = std::make_unique<V3Client>(ServiceSettings());
    client->setCredentials(eettest::playground(dic));
    client->setClock([now] { return now; });
    return client;
}

// Text of the first element with this local name, with or without a prefix; for example
// "<ds:DigestValue>abc</" gives "abc". Returns empty when the element is absent or its first child
// is an element.
static QString element(const QByteArray &xml, const QString &name)
{
    const QRegularExpression re(QStringLiteral("<(?:\\w+:)?%1[^>]*>([^<]*)</").arg(name));
    return re.match(QString::fromUtf8(xml)).captured(1);
}

// Value of the first attribute with this name preceded by a space, or empty when there is none, so
// an absent attribute and an empty one look the same.
static QString attributeOf(const QByteArray &xml, const QString &name)
{
    const QRegularExpression re(QStringLiteral(" %1=\"([^\"]*)\"").arg(name));
    return re.match(QString::fromUtf8(xml)).captured(1);
}

// Visibility callback for libxml2 canonicalisation: a node is kept when it or one of its ancestors
// is an element named Body. Namespace and attribute nodes are judged by their parent element.
static int insideBody(void *, xmlNodePtr node, xmlNodePtr parent)
{
    xmlNode *n = (node->type == XML_NAMESPACE_DECL || node->type == XML_ATTRIBUTE_NODE) ? parent : node;
    for (; n; n = n->parent) {
        if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST "Body"))
            return true;
    }
    return false;
}

// The Body exactly as the signature digests it.
static QByteArray exclusiveC14nBody(const QByteArray &xml)
{
    // Parsed with no options and canonicalised as exclusive C14N 1.0, without inclusive prefixes
    // or comments, keeping only what insideBody accepts.
    xmlDoc *doc = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, 0);
    xmlOutputBuffer *out = xmlAllocOutputBuffer(nullptr);
    xmlC14NExecute(doc, insideBody, nullptr, XML_C14N_EXCLUSIVE_1_0, nullptr, 0, out);
    // Copies the output buffer before it is closed, since closing frees that content.
    QByteArray result(reinterpret_cast<const char *>(xmlOutputBufferGetContent(out)), int(xmlOutputBufferGetSize(out)));
    xmlOutputBufferClose(out);
    xmlFreeDoc(doc);
    return result;
}

// Trzba of a request checked with the official schema; the schema's
// complaints, or empty.
static QString schemaErrors(const QByteArray &request)
{
    // Static because the error callback is a lambda without captures, converted to a C function
    // pointer, and can reach only static state; it is cleared at each call.
    static QString errors;
    errors.clear();
    const QByteArray xsd = eettest::dataPath(QStringLiteral("schema/EETXMLSchema.xsd")).toLocal8Bit();
    xmlSchemaParserCtxt *parser = xmlSchemaNewParserCtxt(xsd.constData());
    xmlSchema *schema = xmlSchemaParse(parser);
    xmlSchemaValidCtxt *valid = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(valid, [](void *, xmlError *error) { errors += QString::fromUtf8(error->message); },
                                      nullptr);
    xmlDoc *doc = xmlReadMemory(request.constData(), int(request.size()), nullptr, nullptr, 0);
    // Walks the envelope's children to the Body; the Trzba is taken as the Body's first child.
    xmlNode *body = xmlDocGetRootElement(doc)->children;
    while (body && !xmlStrEqual(body->name, BAD_CAST "Body"))
        body = body->next;
    xmlNode *trzba = body->children;
    // The schema describes Trzba, not the SOAP envelope, so a deep copy of Trzba becomes the root
    // of a document of its own.
    xmlDoc *alone = xmlNewDoc(BAD_CAST "1.0");
    xmlDocSetRootElement(alone, xmlDocCopyNode(trzba, alone, 1));
    // A failed validation that reported no message still returns "invalid", so an empty result
    // always means valid.
    if (xmlSchemaValidateDoc(valid, alone) != 0 && errors.isEmpty())
        errors = QStringLiteral("invalid");
    xmlFreeDoc(alone);
    xmlFreeDoc(doc);
    xmlSchemaFreeValidCtxt(valid);
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(parser);
    return errors;
}

void TestV3Message::pkpAndBkpVectors_data()
{
    QTest::addColumn<QString>("keyFile");
    QTest::addColumn<QString>("plaintext");
    QTest::addColumn<QString>("pkp");
    QTest::addColumn<QString>("bkp");
    // The first line of the file is a header and is skipped by mid(1). Lines with fewer than five
    // tab-separated fields, such as a trailing empty line, are skipped. The fields are row name,
    // key file, plaintext, PKP and BKP.
    const QList<QByteArray> lines = eettest::readData(QStringLiteral("test-vectors/pkp-bkp-vectors.tsv")).split('\n');
    for (const QByteArray &line : lines.mid(1)) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 5)
            continue;
        QTest::newRow(f[0].constData()) << QString::fromUtf8(f[1]) << QString::fromUtf8(f[2]) << QString::fromUtf8(f[3])
                                        << QString::fromUtf8(f[4]);
    }
}

void TestV3Message::pkpAndBkpVectors()
{
    QFETCH(QString, keyFile);
    QFETCH(QString, plaintext);
    QFETCH(QString, pkp);
    QFETCH(QString, bkp);
    // Each vector names its own PKCS#12 file, all opened with the password "eet".
    const Credentials signer = Credentials::fromPkcs12(eettest::readData(keyFile), QStringLiteral("eet"));
    const QByteArray signature = V3Message::pkp(plaintext, signer);
    // The raw PKP is a 256-byte signature. Its Base64 form is 344 characters: 256 bytes give 86
    // groups of three (the last one padded), and 86 × 4 = 344.
    QCOMPARE(signature.size(), 256);
    QCOMPARE(QString::fromLatin1(signature.toBase64()), pkp);
    QCOMPARE(pkp.size(), 344);
    // The BKP is derived from the raw signature bytes, not from their Base64 text.
    QCOMPARE(V3Message::bkp(signature), bkp);
}

// The three official samples, each with the uuid and send time of its own header.
void TestV3Message::reproducesSampleRequests_data()
{
    QTest::addColumn<QString>("dic");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QDateTime>("sent");
    QTest::newRow("CZ00000019") << "CZ00000019" << "878b2e10-c4a5-4f05-8c90-abc181cd6837"
                                << eettest::prague(2019, 8, 11, 15, 36, 25);
    QTest::newRow("CZ1212121218") << "CZ1212121218" << "b9bd618a-7d3d-4a15-a405-bc9d0aba4e9b"
                                  << eettest::prague(2019, 8, 11, 15, 37, 27);
    QTest::newRow("CZ683555118") << "CZ683555118" << "e0e80d09-1a19-45da-91d0-56121088ed49"
                                 << eettest::prague(2019, 8, 11, 15, 37, 52);
}

// From the data, key, uuid and times of the official 2019 samples our
// request has their codes, the same canonical Body and so the same digest
// and signature value; the schema takes it and xmlsec1 verifies it.
void TestV3Message::reproducesSampleRequests()
{
    QFETCH(QString, dic);
    QFETCH(QString, uuid);
    QFETCH(QDateTime, sent);
    const QByteArray sample = eettest::readData(QStringLiteral("samples/requests/v3.1.1/%1.v3.valid.v3.1.1.xml").arg(dic));
    auto client = clientFor(dic);
    Header header = sampleHeader();
    header.uuid_zpravy = uuid;
    header.dat_odesl = sent;
    Answer answer;
    // buildRequest signs with the client's credentials and fills pkp, bkp, requestXml and
    // certificateSerialNumber.
    QCOMPARE(client->buildRequest(header, sampleData(dic), answer), Status::S_OK);
    const QByteArray ours = answer.requestXml;

    QCOMPARE(answer.pkp, element(sample, QStringLiteral("pkp")));
    QCOMPARE(answer.bkp, element(sample, QStringLiteral("bkp")));
    QCOMPARE(exclusiveC14nBody(ours), exclusiveC14nBody(sample));
    // For one DIČ the canonical Body is also compared with a stored canonicalisation. trimmed()
    // drops the file's trailing newline.
    if (dic == QLatin1String("CZ00000019"))
        QCOMPARE(exclusiveC14nBody(ours),
                 eettest::readData(QStringLiteral("test-vectors/c14n/CZ00000019.v3.1.1.Body.exc-c14n.xml")).trimmed());
    QCOMPARE(element(ours, QStringLiteral("DigestValue")), element(sample, QStringLiteral("DigestValue")));
    // Equal SignatureValues require signing to give the same bytes for the same key and canonical
    // input.
    QCOMPARE(element(ours, QStringLiteral("SignatureValue")), element(sample, QStringLiteral("SignatureValue")));
    QCOMPARE(answer.certificateSerialNumber, eettest::playground(dic).serialNumber);
    QCOMPARE(schemaErrors(ours), QString());

    // Writes our request and the DER certificate to a temporary directory and lets xmlsec1 verify
    // the signature. "--id-attr:Id Body" declares the Id attribute of Body elements as an XML ID,
    // so the signature's reference to the Body resolves.
    QTemporaryDir dir;
    QFile message(dir.filePath(QStringLiteral("request.xml")));
    QVERIFY(message.open(QIODevice::WriteOnly));
    message.write(ours);
    message.close();
    QFile cert(dir.filePath(QStringLiteral("cert.der")));
    QVERIFY(cert.open(QIODevice::WriteOnly));
    cert.write(eettest::playground(dic).certificateDer);
    cert.close();
    QProcess tool;
    tool.start(QStringLiteral("xmlsec1"), {QStringLiteral("--verify"), QStringLiteral("--pubkey-cert-der"), cert.fileName(),
                                           QStringLiteral("--id-attr:Id"), QStringLiteral("Body"), message.fileName()});
    // Fails after 30 seconds, or at once when xmlsec1 cannot be started, since waitForFinished
    // then returns false.
    QVERIFY(tool.waitForFinished(30000));
    // A nonzero exit fails the test with xmlsec1's stderr as the message.
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
}

// Boundary values that must be accepted: the field, the input and the attribute text expected in
// the request. Amounts always get two decimals ("0" becomes "0.00", "12.5" becomes "12.50"). The
// limits are ±99999999.99, 25 characters for porad_cis, 20 for id_pokl, ten digits in a DIČ and
// id_provoz 999999.
void TestV3Message::requestsValidateAgainstSchema_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("sent");

    QTest::newRow("zero total") << "celk_trzba" << "0" << "0.00";
    QTest::newRow("negative total") << "celk_trzba" << "-0.50" << "-0.50";
    QTest::newRow("five hellers back") << "celk_trzba" << "-0.05" << "-0.05";
    QTest::newRow("largest total") << "celk_trzba" << "99999999.99" << "99999999.99";
    QTest::newRow("smallest total") << "celk_trzba" << "-99999999.99" << "-99999999.99";
    QTest::newRow("negative base") << "zakl_dan1" << "-172.39" << "-172.39";
    QTest::newRow("half crown") << "zakl_dan1" << "12.5" << "12.50";
    QTest::newRow("25 characters") << "porad_cis" << "AAAAAAAAAAAAAAAAAAAAAAAAA" << "AAAAAAAAAAAAAAAAAAAAAAAAA";
    QTest::newRow("all marks") << "porad_cis" << ".,:;/#-_ x" << ".,:;/#-_ x";
    QTest::newRow("slash and space") << "porad_cis" << "#1/2016 a_b" << "#1/2016 a_b";
    QTest::newRow("20 characters") << "id_pokl" << "AAAAAAAAAAAAAAAAAAAA" << "AAAAAAAAAAAAAAAAAAAA";
    QTest::newRow("register with space") << "id_pokl" << "Pokladna 1" << "Pokladna 1";
    QTest::newRow("ten digits") << "dic_popl" << "CZ1234567890" << "CZ1234567890";
    QTest::newRow("largest shop") << "id_provoz" << "999999" << "999999";
    QTest::newRow("simplified") << "rezim" << "1" << "1";
    QTest::newRow("commissioning payer") << "dic_poverujiciho" << "CZ683555118" << "CZ683555118";
}

// Sets one field of the sample data from text. An amount Money::parse rejects falls through every
// branch to qFatal, so each amount row must parse. dat_trzby ignores the value and clears the
// date, and toInt turns non-numeric text into 0.
static void setField(SaleData &d, const QString &field, const QString &value)
{
    Money money;
    if (field == QLatin1String("celk_trzba") && Money::parse(value, &money))
        d.celk_trzba = money;
    else if (field == QLatin1String("zakl_dan1") && Money::parse(value, &money))
        d.zakl_dan1 = money;
    else if (field == QLatin1String("dan3") && Money::parse(value, &money))
        d.dan3 = money;
    else if (field == QLatin1String("cerp_zuct") && Money::parse(value, &money))
        d.cerp_zuct = money;
    else if (field == QLatin1String("porad_cis"))
        d.porad_cis = value;
    else if (field == QLatin1String("id_pokl"))
        d.id_pokl = value;
    else if (field == QLatin1String("dic_popl"))
        d.dic_popl = value;
    else if (field == QLatin1String("dic_poverujiciho"))
        d.dic_poverujiciho = value;
    else if (field == QLatin1String("id_provoz"))
        d.id_provoz = value.toInt();
    else if (field == QLatin1String("rezim"))
        d.rezim = value.toInt();
    else if (field == QLatin1String("dat_trzby"))
        d.dat_trzby = QDateTime();
    else
        qFatal("unknown field %s", qPrintable(field));
}

// Each accepted value must appear in the attribute as expected and keep the request valid against
// the schema.
void TestV3Message::requestsValidateAgainstSchema()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, sent);
    SaleData data = sampleData(QStringLiteral("CZ00000019"));
    setField(data, field, value);
    Answer answer;
    QCOMPARE(clientFor(QStringLiteral("CZ00000019"))->buildRequest(sampleHeader(), data, answer), Status::S_OK);
    QCOMPARE(attributeOf(answer.requestXml, field), sent);
    QCOMPARE(schemaErrors(answer.requestXml), QString());
}

// Default-constructed Money counts as unset, so zakl_dan2 and dan2 are left out, like the fields
// never set. A set negative cerp_zuct is sent as "-5.00", and dan1 keeps two decimals.
void TestV3Message::emptyOptionalValuesLeftOut()
{
    SaleData data = sampleData(QStringLiteral("CZ00000019"));
    data.zakl_dan2 = Money();
    data.dan2 = Money();
    data.cerp_zuct = Money::fromUnits(-5);
    Answer answer;
    QCOMPARE(clientFor(QStringLiteral("CZ00000019"))->buildRequest(sampleHeader(), data, answer), Status::S_OK);
    const QString xml = QString::fromUtf8(answer.requestXml);
    for (const char *absent : {" zakl_dan2=", " dan2=", " dic_poverujiciho=", " zakl_nepodl_dph=", " cest_sluz=", " pouzit_zboz1=",
                               " urceno_cerp_zuct=", " zakl_dan3="})
        QVERIFY2(!xml.contains(QLatin1String(absent)), absent);
    QCOMPARE(attributeOf(answer.requestXml, QStringLiteral("cerp_zuct")), QStringLiteral("-5.00"));
    QCOMPARE(attributeOf(answer.requestXml, QStringLiteral("dan1")), QStringLiteral("21.00"));
    QCOMPARE(schemaErrors(answer.requestXml), QString());
}

void TestV3Message::datesInCzechTime_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("text");
    // Builds a UTC instant. The rows cover both offsets, the spring gap and the autumn hour
    // repeated at 02:30, where only the offset tells the two apart. Milliseconds are cut, not
    // rounded.
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    QTest::newRow("summer") << utc(2019, 8, 11, 13, 36, 14) << "2019-08-11T15:36:14+02:00";
    QTest::newRow("winter") << utc(2019, 12, 24, 10, 0, 0) << "2019-12-24T11:00:00+01:00";
    QTest::newRow("last winter second") << utc(2019, 3, 31, 0, 59, 59) << "2019-03-31T01:59:59+01:00";
    QTest::newRow("first summer second") << utc(2019, 3, 31, 1, 0, 0) << "2019-03-31T03:00:00+02:00";
    QTest::newRow("autumn hour, first time") << utc(2019, 10, 27, 0, 30, 0) << "2019-10-27T02:30:00+02:00";
    QTest::newRow("autumn hour, second time") << utc(2019, 10, 27, 1, 30, 0) << "2019-10-27T02:30:00+01:00";
    QTest::newRow("milliseconds cut") << utc(2020, 1, 1, 12, 0, 0, 999) << "2020-01-01T13:00:00+01:00";
    // 09:36:14 in New York summer time (UTC−4) is 13:36:14 UTC, which is 15:36:14 at Prague's
    // +02:00.
    QTest::newRow("New York local time") << QDateTime(QDate(2019, 8, 11), QTime(9, 36, 14), Qt::LocalTime)
                                         << "2019-08-11T15:36:14+02:00";
    // 15:36:14 at +01:00 is 14:36:14 UTC, which is written as 16:36:14+02:00.
    QTest::newRow("given with an offset") << QDateTime(QDate(2019, 8, 11), QTime(15, 36, 14), Qt::OffsetFromUTC, 3600)
                                          << "2019-08-11T16:36:14+02:00";
}

// formatDate must give the text, and parseDate must lead back to the same second in the
// Europe/Prague zone. Seconds are compared because the text has no milliseconds.
void TestV3Message::datesInCzechTime()
{
    QFETCH(QDateTime, instant);
    QFETCH(QString, text);
    QCOMPARE(V3Message::formatDate(instant), text);
    const QDateTime back = V3Message::parseDate(text);
    QCOMPARE(back.toSecsSinceEpoch(), instant.toSecsSinceEpoch());
    QCOMPARE(back.timeZone().id(), QByteArray("Europe/Prague"));
}

// Values refused before sending, with their exact failure texts. A DIČ must be CZ and 8 to 10
// digits; id_provoz must be 1 to 999999; id_pokl must have 1 to 20 and porad_cis 1 to 25
// characters from letters without diacritics, digits, space and . , : ; / # - _. rezim must be 0
// or 1, and amounts may have at most two decimals within ±99 999 999,99.
void TestV3Message::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("failure");

    QTest::newRow("DIČ too short") << "dic_popl" << "CZ1234567"
                                   << "DIČ poplatníka (dic_popl) musí mít tvar CZ a 8 až 10 číslic: „CZ1234567“.";
    QTest::newRow("DIČ too long") << "dic_popl" << "CZ12345678901"
                                  << "DIČ poplatníka (dic_popl) musí mít tvar CZ a 8 až 10 číslic: „CZ12345678901“.";
    QTest::newRow("DIČ lower case") << "dic_popl" << "cz12345678"
                                    << "DIČ poplatníka (dic_popl) musí mít tvar CZ a 8 až 10 číslic: „cz12345678“.";
    QTest::newRow("DIČ with space") << "dic_popl" << "CZ 12345678"
                                    << "DIČ poplatníka (dic_popl) musí mít tvar CZ a 8 až 10 číslic: „CZ 12345678“.";
    QTest::newRow("commissioning DIČ") << "dic_poverujiciho" << "12345678"
                                       << "DIČ pověřujícího poplatníka (dic_poverujiciho) musí mít tvar CZ a 8 až 10 číslic: „12345678“.";
    QTest::newRow("shop 0") << "id_provoz" << "0" << "Označení provozovny (id_provoz) musí být celé číslo od 1 do 999999: 0.";
    QTest::newRow("shop 1000000") << "id_provoz" << "1000000"
                                  << "Označení provozovny (id_provoz) musí být celé číslo od 1 do 999999: 1000000.";
    QTest::newRow("register 21 characters")
        << "id_pokl" << "AAAAAAAAAAAAAAAAAAAAA"
        << "Označení pokladního zařízení (id_pokl) musí mít 1 až 20 znaků z písmen bez diakritiky, číslic, mezery a znaků . , : ; / # - _: „AAAAAAAAAAAAAAAAAAAAA“.";
    QTest::newRow("register with @")
        << "id_pokl" << "pokl@1"
        << "Označení pokladního zařízení (id_pokl) musí mít 1 až 20 znaků z písmen bez diakritiky, číslic, mezery a znaků . , : ; / # - _: „pokl@1“.";
    QTest::newRow("number 26 characters")
        << "porad_cis" << "AAAAAAAAAAAAAAAAAAAAAAAAAA"
        << "Pořadové číslo účtenky (porad_cis) musí mít 1 až 25 znaků z písmen bez diakritiky, číslic, mezery a znaků . , : ; / # - _: „AAAAAAAAAAAAAAAAAAAAAAAAAA“.";
    QTest::newRow("number with accent")
        << "porad_cis" << "č-1"
        << "Pořadové číslo účtenky (porad_cis) musí mít 1 až 25 znaků z písmen bez diakritiky, číslic, mezery a znaků . , : ; / # - _: „č-1“.";
    QTest::newRow("number empty")
        << "porad_cis" << ""
        << "Pořadové číslo účtenky (porad_cis) musí mít 1 až 25 znaků z písmen bez diakritiky, číslic, mezery a znaků . , : ; / # - _: „“.";
    QTest::newRow("number with plus")
        << "porad_cis" << "a+b"
        << "Pořadové číslo účtenky (porad_cis) musí mít 1 až 25 znaků z písmen bez diakritiky, číslic, mezery a znaků . , : ; / # - _: „a+b“.";
    QTest::newRow("no date") << "dat_trzby" << "" << "Chybí datum tržby (dat_trzby).";
    QTest::newRow("mode 2") << "rezim" << "2" << "Režim tržby (rezim) musí být 0 (běžný) nebo 1 (zjednodušený): 2.";
    // The comma input shows Money::parse keeps the extra decimals, so the request check, not the
    // parser, rejects them.
    QTest::newRow("total in ten-thousandths") << "celk_trzba" << "236,0050"
                                              << "Celková částka tržby (celk_trzba) má více než dvě desetinná místa: 236,0050.";
    QTest::newRow("VAT in ten-thousandths") << "dan3" << "0,0001"
                                            << "DPH s druhou sníženou sazbou (dan3) má více než dvě desetinná místa: 0,0001.";
    // The out-of-range amount is echoed in Czech format with no-break spaces as thousands
    // separators.
    QTest::newRow("total too large") << "celk_trzba" << "100000000"
                                     << "Celková částka tržby (celk_trzba) je mimo povolený rozsah ±99 999 999,99: "
                                        "100\u00a0000\u00a0000,00.";
    QTest::newRow("drawing too small") << "cerp_zuct" << "-100000000"
                                       << "Částka následného čerpání (cerp_zuct) je mimo povolený rozsah ±99 999 999,99: "
                                          "-100\u00a0000\u00a0000,00.";
}

void TestV3Message::refusedBeforeSending()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, failure);
    SaleData data = sampleData(QStringLiteral("CZ00000019"));
    setField(data, field, value);
    Answer answer;
    // Refused input yields E_FAIL with the text and never reaches building, so requestXml stays
    // empty.
    QCOMPARE(clientFor(QStringLiteral("CZ00000019"))->Send(false, sampleHeader(), data, answer, 2000), Status::E_FAIL);
    QCOMPARE(answer.failureText, failure);
    QVERIFY(answer.requestXml.isEmpty());
}

// Certificate rows: wrong password, a missing file (its path appears in the text), a file that is
// not PKCS#12, clocks just past the end and just before the start of validity, and no file at all.
void TestV3Message::certificateFaults_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("failure");

    const QString p12 = eettest::dataPath(eettest::playgroundP12(QStringLiteral("CZ00000019")));
    QTest::newRow("wrong password") << p12 << "x" << eettest::in2019() << "Nesprávné heslo k certifikátu.";
    QTest::newRow("no file") << eettest::dataPath(QStringLiteral("nothing.p12")) << "eet" << eettest::in2019()
                             << QStringLiteral("Soubor certifikátu „%1“ nelze otevřít.").arg(eettest::dataPath(QStringLiteral("nothing.p12")));
    QTest::newRow("not a certificate") << eettest::dataPath(QStringLiteral("schema/EETXMLSchema.xsd")) << "eet"
                                       << eettest::in2019() << "Soubor certifikátu není ve formátu PKCS#12 (.p12, .pfx).";
    QTest::newRow("expired") << p12 << "eet" << eettest::prague(2022, 8, 8, 21, 23, 43)
                             << "Platnost certifikátu pro EET (CZ00000019) skončila 8.8.2022 21:23.";
    QTest::newRow("not yet valid") << p12 << "eet" << eettest::prague(2019, 8, 8, 21, 23, 41)
                                   << "Certifikát pro EET (CZ00000019) platí až od 8.8.2019 21:23.";
    QTest::newRow("none set") << "" << "" << eettest::in2019() << "Soubor certifikátu „“ nelze otevřít.";
}

void TestV3Message::certificateFaults()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QDateTime, now);
    QFETCH(QString, failure);
    V3Client client{ServiceSettings()};
    client.setClock([now] { return now; });
    // The result of SetCertificate is not checked here; each fault must surface from Send as
    // E_FAIL with its text.
    client.SetCertificate(file, password);
    Answer answer;
    QCOMPARE(client.Send(false, sampleHeader(), sampleData(QStringLiteral("CZ00000019")), answer, 2000), Status::E_FAIL);
    QCOMPARE(answer.failureText, failure);
    QVERIFY(answer.requestXml.isEmpty());
}

// With no certificate, certificateExpiry is invalid and certificateError gives a text. After a
// load, the expiry is in the Prague zone and the error is empty.
void TestV3Message::reportsCertificateExpiry()
{
    V3Client client{ServiceSettings()};
    QVERIFY(!client.certificateExpiry().isValid());
    QCOMPARE(client.certificateError(), QStringLiteral("Není nastaven certifikát pro EET."));
    QVERIFY(client.SetCertificate(eettest::dataPath(eettest::playgroundP12(QStringLiteral("CZ1212121218"))),
                                  QStringLiteral("eet")));
    QCOMPARE(client.certificateExpiry(), eettest::prague(2022, 8, 8, 21, 26, 10));
    QCOMPARE(client.certificateExpiry().timeZone().id(), QByteArray("Europe/Prague"));
    QVERIFY(client.certificateError().isEmpty());
    // A failed change leaves no certificate behind.
    QVERIFY(!client.SetCertificate(eettest::dataPath(eettest::playgroundP12(QStringLiteral("CZ1212121218"))),
                                   QStringLiteral("spatne")));
    QVERIFY(!client.certificateExpiry().isValid());
}

// buildStoredRequest keeps the sale data and codes of a stored request and signs it again under a
// new header with a new uuid, a new send time and prvni_zaslani false.
void TestV3Message::storedRequestUnderNewHeader()
{
    auto client = clientFor(QStringLiteral("CZ683555118"));
    SaleData data = sampleData(QStringLiteral("CZ683555118"));
    data.dic_poverujiciho = QStringLiteral("CZ00000019");
    Answer first;
    QCOMPARE(client->buildRequest(sampleHeader(), data, first), Status::S_OK);

    Header again;
    again.uuid_zpravy = QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9120");
    again.dat_odesl = eettest::prague(2019, 8, 12, 8, 0, 0);
    again.prvni_zaslani = false;
    Answer second;
    QCOMPARE(client->buildStoredRequest(again, first.requestXml, second), Status::S_OK);
    QCOMPARE(second.pkp, first.pkp);
    QCOMPARE(second.bkp, first.bkp);
    QCOMPARE(attributeOf(second.requestXml, QStringLiteral("uuid_zpravy")), again.uuid_zpravy);
    QCOMPARE(attributeOf(second.requestXml, QStringLiteral("dat_odesl")), QStringLiteral("2019-08-12T08:00:00+02:00"));
    QCOMPARE(attributeOf(second.requestXml, QStringLiteral("prvni_zaslani")), QStringLiteral("false"));
    // Canonical Body from the Data element to its end, leaving out the header that changed.
    const auto dataOf = [](const QByteArray &xml) {
        const QString c14n = QString::fromUtf8(exclusiveC14nBody(xml));
        return c14n.mid(c14n.indexOf(QLatin1String("<Data")));
    };
    QCOMPARE(dataOf(second.requestXml), dataOf(first.requestXml));
    // The re-signed envelope must verify, and its SignatureValue must differ, since the changed
    // header lies inside the signed Body.
    QVERIFY(verifyEnvelope(second.requestXml, {}, {}).valid);
    QVERIFY(element(second.requestXml, QStringLiteral("SignatureValue")) != element(first.requestXml, QStringLiteral("SignatureValue")));
    QCOMPARE(schemaErrors(second.requestXml), QString());

    // The official sample, stored by another program, goes again as well.
    const QByteArray sample = eettest::readData(QStringLiteral("samples/requests/v3.1.1/CZ683555118.v3.valid.v3.1.1.xml"));
    Answer third;
    QCOMPARE(client->buildStoredRequest(again, sample, third), Status::S_OK);
    QCOMPARE(third.bkp, QStringLiteral("F6C463E7-030BB690-D0B39501-61B65E1A-672AA563"));
    QCOMPARE(schemaErrors(third.requestXml), QString());
}

// Damaged stored requests: one group of the BKP changed, part of the PKP removed, a Trzba with no
// codes, and the XML cut in half. The first two get the same text because the BKP no longer
// matches the PKP.
void TestV3Message::brokenStoredRequestRefused_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("failure");
    const QByteArray sample = eettest::readData(QStringLiteral("samples/requests/v3.1.1/CZ00000019.v3.valid.v3.1.1.xml"));
    QTest::newRow("BKP changed") << QByteArray(sample).replace("C192030B", "C192030C")
                                 << "Uložená zpráva tržby je poškozená: kód BKP neodpovídá kódu PKP.";
    QTest::newRow("PKP cut") << QByteArray(sample).replace("LnIZVjGlkdvO55gR", "")
                             << "Uložená zpráva tržby je poškozená: kód BKP neodpovídá kódu PKP.";
    QTest::newRow("no codes") << QByteArray("<Trzba xmlns=\"http://fs.mfcr.cz/eet/schema/v3\"><Data/></Trzba>")
                              << "Uložená zpráva tržby je poškozená: chybí údaje tržby nebo kontrolní kódy.";
    QTest::newRow("cut in half") << sample.left(sample.size() / 2)
                                 << "Uložená zpráva tržby je poškozená: není platný dokument XML.";
}

void TestV3Message::brokenStoredRequestRefused()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, failure);
    Answer answer;
    // SendStored refuses each one with E_FAIL and the text of its damage.
    QCOMPARE(clientFor(QStringLiteral("CZ00000019"))->SendStored(false, sampleHeader(), stored, answer, 2000), Status::E_FAIL);
    QCOMPARE(answer.failureText, failure);
}

void TestV3Message::simplifiedModeSendsNothing()
{
    // An address nobody listens on: a limit of 0 must not even try it.
    ServiceSettings nowhere;
    nowhere.productionUrl = QUrl(QStringLiteral("https://127.0.0.1:1/eet"));
    V3Client client(nowhere);
    client.setCredentials(eettest::playground(QStringLiteral("CZ00000019")));
    client.setClock([] { return eettest::in2019(); });
    SaleData data = sampleData(QStringLiteral("CZ00000019"));
    data.rezim = 1;
    Answer answer;
    // In simplified mode a limit of 0 returns E_ABORT without any connection. The codes are still
    // computed and the request is built with rezim="1", but no FIK comes back.
    QCOMPARE(client.Send(false, sampleHeader(), data, answer, 0), Status::E_ABORT);
    QCOMPARE(answer.bkp, QStringLiteral("ABA7EB19-7AD8D753-60ED57B3-9AC9957E-C192030B"));
    QCOMPARE(answer.pkp.size(), 344);
    QVERIFY(answer.requestXml.contains("rezim=\"1\""));
    QVERIFY(answer.fik.isEmpty());

    Header badHeader = sampleHeader();
    // This uuid differs from the sample's only in its third group ("0014" instead of "4014") and
    // is refused as E_INVALIDARG. The Answer from the first send is reused, so failureText shows
    // this refusal.
    badHeader.uuid_zpravy = QStringLiteral("b3a09b52-7c87-0014-a496-4c7a53cf9120");
    QCOMPARE(client.Send(false, badHeader, data, answer, 0), Status::E_INVALIDARG);
    QCOMPARE(answer.failureText,
             QStringLiteral("Identifikátor zprávy (uuid_zpravy) nemá tvar UUID: „b3a09b52-7c87-0014-a496-4c7a53cf9120“."));
}

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(TestV3Message)
#include "tst_v3message.moc"
