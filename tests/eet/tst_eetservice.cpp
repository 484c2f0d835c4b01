// The local EET service as a till meets it: the real program started on a
// free port, plain HTTPS requests trusting its exported CA.
#include "core/error.h"
#include "eet/credentials.h"
#include "eet/service/schemavalidator.h"
#include "eet/wssecurity.h"
#include "eetrequest.h"
#include "eetservice.h"
#include "eettestdata.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTest>
#include <QXmlStreamReader>

#include <libxml/parser.h>

using namespace kasolka;
using eetservicetest::TrzbaRequest;

namespace {

// The quoted form of the action; httpErrors shows the service also takes it without the quotes.
const QByteArray kSoapAction = "\"http://fs.mfcr.cz/eet/OdeslaniTrzby\"";
// The official sample behind officialSampleAccepted's first row and every edited request in
// sampleRefused_data.
const QString kSample = QStringLiteral("samples/requests/v3.1.1/CZ00000019.v3.valid.v3.1.1.xml");
// Shortly after the 2019 samples were made, while their certificates were valid.
const QString kSampleClock = QStringLiteral("2019-08-11T15:36:30+02:00");

// status stays 0 when no HTTP status came back, as when the client cancels on its transfer
// timeout. body stays empty when the reply is no longer open.
struct HttpResult
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

// What an answer says, read as a client reads it.
struct Odpoved
{
    bool wellFormed = false;
    bool hasSecurity = false;
    bool hasFault = false;
    QString uuid, bkp, datPrij, datOdmit, fik, test;
    bool hasChyba = false;
    int code = 0;
    QString text;
    QList<int> warnings;
    QStringList warningTexts;
};

// Walks every start element by its local name, so the answer's namespace prefixes do not matter.
// `test` is taken from Potvrzeni or Chyba, whichever comes. Warnings are kept in document order,
// which builtRequest's "two warnings, ascending" row relies on. When the XML breaks off, fields
// read before the break stay set and only wellFormed turns false.
Odpoved readAnswer(const QByteArray &body)
{
    Odpoved answer;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (name == QLatin1String("Security")) {
            answer.hasSecurity = true;
        } else if (name == QLatin1String("Fault")) {
            answer.hasFault = true;
        } else if (name == QLatin1String("Hlavicka")) {
            answer.uuid = attributes.value(QLatin1String("uuid_zpravy")).toString();
            answer.bkp = attributes.value(QLatin1String("bkp")).toString();
            answer.datPrij = attributes.value(QLatin1String("dat_prij")).toString();
            answer.datOdmit = attributes.value(QLatin1String("dat_odmit")).toString();
        } else if (name == QLatin1String("Potvrzeni")) {
            answer.fik = attributes.value(QLatin1String("fik")).toString();
            answer.test = attributes.value(QLatin1String("test")).toString();
        } else if (name == QLatin1String("Chyba")) {
            answer.hasChyba = true;
            answer.code = attributes.value(QLatin1String("kod")).toInt();
            answer.test = attributes.value(QLatin1String("test")).toString();
            answer.text = xml.readElementText();
        } else if (name == QLatin1String("Varovani")) {
            answer.warnings << attributes.value(QLatin1String("kod_varov")).toInt();
            answer.warningTexts << xml.readElementText();
        }
    }
    // Reflects the stream's error state after the loop, so a body cut short or empty of XML reads
    // as not well formed.
    answer.wellFormed = !xml.hasError();
    return answer;
}

// Whether the answer's Odpoved conforms to the official schema.
bool odpovedConforms(const QByteArray &body, QString *error)
{
    // The validator is static and built once for all calls. The body is parsed with libxml2
    // without network access and without error output. The walk goes from the root to its first
    // Body child element and then that element's first Odpoved child, so only Odpoved is
    // validated, not the envelope or its security header. A body that does not parse, or that
    // lacks either step, gives false without setting `error`.
    static eet::service::SchemaValidator schema;
    xmlDocPtr doc = xmlReadMemory(body.constData(), int(body.size()), "answer.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlNodePtr node = doc ? xmlDocGetRootElement(doc) : nullptr;
    // Envelope → Body → Odpoved
    for (const char *step : {"Body", "Odpoved"}) {
        xmlNodePtr child = node ? node->children : nullptr;
        // Text and comment nodes are skipped. `name` is the local name, so s:Body and eet:Odpoved
        // match whatever their prefix.
        while (child && !(child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST step)))
            child = child->next;
        node = child;
    }
    const bool ok = node && schema.validate(node, error);
    xmlFreeDoc(doc);
    return ok;
}

// A fik of 39 characters: hex groups of 8, 4, 4, 4, 12 and 2 (34 digits) joined by five hyphens.
// The third group must start with 4 and the fourth with 8, 9, a or b, and only lowercase hex
// digits are allowed.
const QRegularExpression &fikForm()
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}-[0-9a-f]{2}$"));
    return form;
}

} // namespace

class TestEetService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void officialSampleAccepted_data();
    void officialSampleAccepted();
    void sampleRefused_data();
    void sampleRefused();
    void builtRequest_data();
    void builtRequest();
    void certificateOfAnotherCa();
    void scenarioByHeader_data();
    void scenarioByHeader();
    void scenarioByIdPokl();
    void scenarioOfTheRun();
    void delayPastTheClientsLimit();
    void playgroundFlag();
    void httpErrors_data();
    void httpErrors();
    void rawHttp_data();
    void rawHttp();
    void expectContinue();
    void certificatesKeptOverRestarts();
    void issuedTaxpayerCertificate();

private:
    // The defaults send a POST with the default SOAPAction to the service's own path. An empty
    // scenario or SOAPAction leaves that header out, and any method but "POST" is sent as a GET
    // without the body.
    HttpResult post(const testing::EetService &service, const QByteArray &body, const QByteArray &scenario = {},
                    int timeoutMs = 60000, const QByteArray &method = "POST", const QString &path = {},
                    const QByteArray &soapAction = kSoapAction);
    // A TLS connection to the service trusting its CA; null when it fails.
    std::unique_ptr<QSslSocket> connectTo(const testing::EetService &service);
    // Everything the service sends until it closes the connection.
    static QByteArray readToClose(QSslSocket &socket);
    // Every request built this way is signed with m_taxpayer's key, whose certificate m_service's
    // CA issued.
    QByteArray validRequest(const TrzbaRequest &request) const { return request.envelope(m_taxpayer); }

    QNetworkAccessManager m_network;
    testing::EetService m_service;        // the system's time, default scenario
    testing::EetService m_sampleService;  // the samples' time
    eet::Credentials m_taxpayer;          // CZ00000019, issued by m_service's CA
    // The DER form of m_service's CA, passed to verifyEnvelope as its only root.
    QByteArray m_caDer;
};

// m_sampleService is started on m_service's state folder, so both share one CA and m_caDer
// verifies answers from either. Its clock is set to kSampleClock so the 2019 samples fall within
// their certificates' validity. The exported ca.pem must hold exactly one certificate.
void TestEetService::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    QVERIFY2(m_sampleService.start({QStringLiteral("--clock"), kSampleClock}, m_service.stateDir()),
             qPrintable(m_sampleService.errorString()));
    const QString p12 = m_service.issueTaxpayer(QStringLiteral("CZ00000019"), QStringLiteral("heslo"));
    QVERIFY2(!p12.isEmpty(), qPrintable(m_service.errorString()));
    QFile file(p12);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_taxpayer = eet::Credentials::fromPkcs12(file.readAll(), QStringLiteral("heslo"));
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(m_service.caFile());
    QCOMPARE(ca.size(), 1);
    m_caDer = ca.first().toDer();
}

// The TLS configuration's CA list is replaced with the service's CA alone. setTransferTimeout
// cancels the reply after timeoutMs without traffic, which delayPastTheClientsLimit expects to see
// as OperationCanceledError. The local event loop runs only while the reply is unfinished, so a
// reply that has already finished does not wait for a signal that has already been sent. The reply
// is deleted later and not at once, because the loop has just been quit from its signal.
HttpResult TestEetService::post(const testing::EetService &service, const QByteArray &body, const QByteArray &scenario,
                                int timeoutMs, const QByteArray &method, const QString &path,
                                const QByteArray &soapAction)
{
    QUrl url = service.url();
    if (!path.isEmpty())
        url.setPath(path);
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(service.caFile()));
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/xml; charset=utf-8"));
    if (!soapAction.isEmpty())
        request.setRawHeader("SOAPAction", soapAction);
    if (!scenario.isEmpty())
        request.setRawHeader("X-Kasolka-Scenar", scenario);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = method == "POST" ? m_network.post(request, body) : m_network.get(request);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    if (reply->isOpen())
        result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

// The three official v3.1.1 samples, each with the BKP its answer must echo.
void TestEetService::officialSampleAccepted_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("bkp");
    QTest::newRow("CZ00000019") << kSample << "ABA7EB19-7AD8D753-60ED57B3-9AC9957E-C192030B";
    QTest::newRow("CZ1212121218") << "samples/requests/v3.1.1/CZ1212121218.v3.valid.v3.1.1.xml"
                                  << "B088DC4E-FEDB1470-9E36E25F-65A8D680-6B774F9A";
    QTest::newRow("CZ683555118") << "samples/requests/v3.1.1/CZ683555118.v3.valid.v3.1.1.xml"
                                 << "F6C463E7-030BB690-D0B39501-61B65E1A-672AA563";
}

// The uuid is checked by finding uuid_zpravy="<uuid>" in the raw request. dat_prij must begin
// "2019-08-11T15:3", which allows the service's clock to run on from kSampleClock (15:36:30) up to
// 15:39:59, and must end in the summer offset +02:00. An empty `test` attribute marks a
// non-playground answer. The signature is checked against the current time, not the sample's.
void TestEetService::officialSampleAccepted()
{
    QFETCH(QString, file);
    QFETCH(QString, bkp);
    const QByteArray request = eettest::readData(file);
    const HttpResult result = post(m_sampleService, request);
    QCOMPARE(result.status, 200);
    const Odpoved answer = readAnswer(result.body);
    QVERIFY(answer.wellFormed);
    QVERIFY2(fikForm().match(answer.fik).hasMatch(), qPrintable(answer.fik));
    QCOMPARE(answer.fik.size(), 39);
    QCOMPARE(answer.bkp, bkp);
    QVERIFY(request.contains("uuid_zpravy=\"" + answer.uuid.toLatin1() + '"'));
    // The service's clock, in Czech time.
    QVERIFY2(answer.datPrij.startsWith(QLatin1String("2019-08-11T15:3")) && answer.datPrij.endsWith(QLatin1String("+02:00")),
             qPrintable(answer.datPrij));
    QVERIFY(answer.test.isEmpty());
    QVERIFY(!answer.hasChyba);
    QVERIFY(answer.warnings.isEmpty());
    QString schemaError;
    QVERIFY2(odpovedConforms(result.body, &schemaError), qPrintable(schemaError));

    // Signed by the service's signer, which its exported CA issued.
    const eet::SignatureCheck check = eet::verifyEnvelope(result.body, {m_caDer}, QDateTime::currentDateTime());
    QVERIFY2(check.valid, qPrintable(check.error));
    QVERIFY(!check.serialNumber.isEmpty());
}

// Each edited row starts from its own copy of the sample, because QByteArray::replace changes the
// copy in place and returns it. The rows expect code 3 for schema and XML faults, 4 for signature
// faults, 2 for encoding faults and 7 for size. uuidEchoed is false where the body cannot be read
// as a Trzba at all.
void TestEetService::sampleRefused_data()
{
    const QByteArray sample = eettest::readData(kSample);
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("uuidEchoed");

    QByteArray noDecimals = sample;
    QTest::newRow("schema: amount without decimals")
        << noDecimals.replace("celk_trzba=\"236.00\"", "celk_trzba=\"236\"") << 3 << true;
    QByteArray unknownElement = sample;
    QTest::newRow("schema: unknown element")
        << unknownElement.replace("</KontrolniKody>", "</KontrolniKody><Navic/>") << 3 << true;
    QByteArray noBody = sample;
    QTest::newRow("not a Trzba") << noBody.replace("<Trzba ", "<Trzbaa ").replace("</Trzba>", "</Trzbaa>") << 3
                                 << false;
    QTest::newRow("not XML") << QByteArray("<s:Envelope") << 3 << false;
    // Putting a DOCTYPE that declares an entity in front of the sample must be refused with code 3
    // before any uuid is read.
    QTest::newRow("document type")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"aaaa\">]>") + sample << 3 << false;
    QByteArray changed = sample;
    QTest::newRow("body changed after signing")
        << changed.replace("porad_cis=\"141-18543-05\"", "porad_cis=\"141-18543-06\"") << 4 << true;
    QByteArray signatureValue = sample;
    QTest::newRow("signature value changed") << signatureValue.replace("<SignatureValue>hn3L", "<SignatureValue>hn3M")
                                             << 4 << true;
    QByteArray unsignedRequest = sample;
    // The whole s:Header is cut out, from its opening tag to the end of "</s:Header>": the end
    // index adds that tag's 11 characters.
    const qsizetype start = unsignedRequest.indexOf("<s:Header>");
    const qsizetype end = unsignedRequest.indexOf("</s:Header>") + int(strlen("</s:Header>"));
    QTest::newRow("no signature") << unsignedRequest.remove(start, end - start) << 4 << true;
    // The 2016 sample is sent unchanged and must still draw code 4.
    QTest::newRow("2016 sample edited after signing")
        << eettest::readData(QStringLiteral("samples/requests/v3.1/CZ00000019.valid.v3.1.xml")) << 4 << true;
    QTest::newRow("declared in another encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1250\"?>") + sample << 2 << false;
    QByteArray notUtf8 = sample;
    // A lone byte 0xE1 between ASCII letters is not valid UTF-8, so the row must draw code 2 even
    // though the prolog declares no other encoding.
    QTest::newRow("bytes that are not UTF-8") << notUtf8.replace("1patro-vpravo", "1patro-vpr\xe1vo") << 2 << false;
    // 120 × 1024 = 122880 spaces added to the sample must push it over the service's size limit
    // and draw code 7.
    QTest::newRow("too large") << sample + QByteArray(120 * 1024, ' ') << 7 << false;
}

void TestEetService::sampleRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(int, code);
    QFETCH(bool, uuidEchoed);
    const HttpResult result = post(m_sampleService, request);
    QCOMPARE(result.status, 200);
    const Odpoved answer = readAnswer(result.body);
    QVERIFY(answer.hasChyba);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.text, eet::service::errorText(code));
    QVERIFY(answer.fik.isEmpty());
    QVERIFY(!answer.datOdmit.isEmpty());
    QCOMPARE(answer.uuid.isEmpty(), !uuidEchoed);
    QString schemaError;
    QVERIFY2(odpovedConforms(result.body, &schemaError), qPrintable(schemaError));
    const eet::SignatureCheck check = eet::verifyEnvelope(result.body, {m_caDer}, QDateTime::currentDateTime());
    QVERIFY2(check.valid, qPrintable(check.error));
}

// `at` formats the current time shifted by `secs`. An hour ahead (3600 s) must draw warning 4, and
// six days back (−518400 s) must draw warning 5. The last row combines a foreign DIČ with a PKP of
// other data to get warnings 1 and 3, in ascending order.
void TestEetService::builtRequest_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("wrongBkp");
    QTest::addColumn<bool>("otherPkp");
    QTest::addColumn<bool>("verification");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<int>>("warnings");

    const auto at = [](qint64 secs) {
        return eet::service::eetDateTime(QDateTime::currentDateTime().addSecs(secs));
    };
    QTest::newRow("accepted") << QString() << QString() << false << false << false << 0 << QList<int>();
    QTest::newRow("verification mode") << QString() << QString() << false << false << true << 0 << QList<int>();
    QTest::newRow("BKP not of the PKP") << QString() << QString() << true << false << false << 5 << QList<int>();
    QTest::newRow("DIČ with a wrong check digit")
        << "dic_popl" << "CZ12345678" << false << false << false << 6 << QList<int>();
    QTest::newRow("birth number not divisible by 11")
        << "dic_popl" << "CZ1212121217" << false << false << false << 6 << QList<int>();
    QTest::newRow("DIČ not the certificate's")
        << "dic_popl" << "CZ683555118" << false << false << false << 0 << QList<int>{1};
    QTest::newRow("delegating DIČ malformed")
        << "dic_poverujiciho" << "CZ12345678" << false << false << false << 0 << QList<int>{2};
    QTest::newRow("PKP of other data") << QString() << QString() << false << true << false << 0 << QList<int>{3};
    QTest::newRow("sale after the arrival") << "dat_trzby" << at(3600) << false << false << false << 0 << QList<int>{4};
    QTest::newRow("sale long before the arrival")
        << "dat_trzby" << at(-6 * 86400) << false << false << false << 0 << QList<int>{5};
    QTest::newRow("two warnings, ascending")
        << "dic_popl" << "CZ683555118" << false << true << false << 0 << QList<int>{1, 3};
}

// For otherPkp, a fixed data string is signed with the same key, so the PKP is a valid signature
// but not of this sale's data. An all-zero BKP must draw code 5. Warning texts are compared one by
// one against the service's own table.
void TestEetService::builtRequest()
{
    QFETCH(QString, attribute);
    QFETCH(QString, value);
    QFETCH(bool, wrongBkp);
    QFETCH(bool, otherPkp);
    QFETCH(bool, verification);
    QFETCH(int, code);
    QFETCH(QList<int>, warnings);

    TrzbaRequest request;
    if (!attribute.isEmpty())
        request.set(attribute, value);
    if (verification)
        request.overeni = QStringLiteral("true");
    if (otherPkp)
        request.pkp = eet::service::signPkp("CZ00000019|1|1|1|2019-01-01T00:00:00+01:00|1.00", m_taxpayer.privateKeyDer);
    if (wrongBkp)
        request.bkp = QStringLiteral("00000000-00000000-00000000-00000000-00000000");
    const HttpResult result = post(m_service, validRequest(request));
    QCOMPARE(result.status, 200);
    const Odpoved answer = readAnswer(result.body);
    QCOMPARE(answer.uuid, request.uuid);
    QCOMPARE(answer.warnings, warnings);
    for (qsizetype i = 0; i < warnings.size(); ++i)
        QCOMPARE(answer.warningTexts.at(i), eet::service::warningText(warnings.at(i)));
    if (code == 0 && !verification) {
        QVERIFY2(fikForm().match(answer.fik).hasMatch(), qPrintable(answer.fik));
        QVERIFY(!answer.hasChyba);
    } else {
        // The verification mode is processed but not registered: Chyba 0.
        QVERIFY(answer.fik.isEmpty());
        QVERIFY(answer.hasChyba);
        QCOMPARE(answer.code, code);
        QCOMPARE(answer.text, eet::service::errorText(code));
    }
    QString schemaError;
    QVERIFY2(odpovedConforms(result.body, &schemaError), qPrintable(schemaError));
    const eet::SignatureCheck check = eet::verifyEnvelope(result.body, {m_caDer}, QDateTime::currentDateTime());
    QVERIFY2(check.valid, qPrintable(check.error));
}

// A second instance with its own temporary state has its own CA, so its certificate for the same
// DIČ must be refused by m_service with code 4. `other` is stopped by its destructor when the test
// ends.
void TestEetService::certificateOfAnotherCa()
{
    testing::EetService other;
    QVERIFY2(other.start(), qPrintable(other.errorString()));
    const QString p12 = other.issueTaxpayer(QStringLiteral("CZ00000019"), QStringLiteral("x"));
    QFile file(p12);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const eet::Credentials stranger = eet::Credentials::fromPkcs12(file.readAll(), QStringLiteral("x"));

    const Odpoved answer = readAnswer(post(m_service, TrzbaRequest().envelope(stranger)).body);
    QCOMPARE(answer.code, 4);
    QVERIFY(answer.fik.isEmpty());
}

// Kept as int in the data columns, since the enum is not registered as a metatype.
enum class Signature { Valid, Invalid, None };

// `echoes` says whether the answer's uuid and BKP must equal the ones sent. "reject:-1" expects an
// answer with no signature. "delay:10, reject:4" joins two steps with a comma.
void TestEetService::scenarioByHeader_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<int>>("warnings");
    QTest::addColumn<int>("signature");
    QTest::addColumn<bool>("echoes");     // uuid and BKP as sent

    const int valid = int(Signature::Valid), invalid = int(Signature::Invalid), none = int(Signature::None);
    QTest::newRow("accept") << QByteArray("accept") << 200 << true << true << 0 << QList<int>() << valid << true;
    QTest::newRow("reject with 8") << QByteArray("reject:8") << 200 << true << false << 8 << QList<int>() << valid
                                   << true;
    QTest::newRow("temporary error, unsigned as the public service sent it")
        << QByteArray("reject:-1") << 200 << true << false << -1 << QList<int>() << none << true;
    QTest::newRow("warning added") << QByteArray("warning:5") << 200 << true << true << 0 << QList<int>{5} << valid
                                   << true;
    QTest::newRow("steps joined") << QByteArray("delay:10, reject:4") << 200 << true << false << 4 << QList<int>()
                                  << valid << true;
    QTest::newRow("HTTP 500") << QByteArray("http500") << 500 << false << false << 0 << QList<int>() << none
                              << false;
    QTest::newRow("malformed XML") << QByteArray("malformed") << 200 << false << false << 0 << QList<int>() << none
                                   << false;
    QTest::newRow("altered after signing") << QByteArray("badsignature") << 200 << true << true << 0 << QList<int>()
                                           << invalid << true;
    QTest::newRow("another BKP") << QByteArray("wrongbkp") << 200 << true << true << 0 << QList<int>() << valid
                                 << false;
    QTest::newRow("another uuid") << QByteArray("wronguuid") << 200 << true << true << 0 << QList<int>() << valid
                                  << false;
    QTest::newRow("unsigned") << QByteArray("unsigned") << 200 << true << true << 0 << QList<int>() << none << true;
}

// http500 and malformed rows stop after the status and well-formedness checks. The expected BKP is
// recomputed from the 344 base64 characters after the first `base64">` in the body; the +8 skips
// that marker, and 344 characters decode to at most 258 bytes. Signature validity is checked only
// when a security header is present.
void TestEetService::scenarioByHeader()
{
    QFETCH(QByteArray, scenario);
    QFETCH(int, status);
    QFETCH(bool, wellFormed);
    QFETCH(bool, accepted);
    QFETCH(int, code);
    QFETCH(QList<int>, warnings);
    QFETCH(int, signature);
    QFETCH(bool, echoes);

    TrzbaRequest request;
    const QByteArray body = validRequest(request);
    const HttpResult result = post(m_service, body, scenario);
    QCOMPARE(result.status, status);
    const Odpoved answer = readAnswer(result.body);
    QCOMPARE(answer.wellFormed, wellFormed);
    if (status != 200 || !wellFormed)
        return;
    QCOMPARE(!answer.fik.isEmpty(), accepted);
    if (!accepted)
        QCOMPARE(answer.code, code);
    QCOMPARE(answer.warnings, warnings);
    const QString bkp = eet::service::bkpOf(QByteArray::fromBase64(
        body.mid(body.indexOf("base64\">") + 8, 344)));
    QCOMPARE(answer.uuid == request.uuid && answer.bkp == bkp, echoes);
    QCOMPARE(answer.hasSecurity, signature != int(Signature::None));
    if (answer.hasSecurity) {
        const eet::SignatureCheck check = eet::verifyEnvelope(result.body, {m_caDer}, QDateTime::currentDateTime());
        QCOMPARE(check.valid, signature == int(Signature::Valid));
    }
    QString schemaError;
    QVERIFY2(odpovedConforms(result.body, &schemaError), qPrintable(schemaError));
}

// A scenario in id_pokl must apply on its own. The X-Kasolka-Scenar header must override it.
// soapfault through id_pokl must yield HTTP 500 with a SOAP Fault.
void TestEetService::scenarioByIdPokl()
{
    TrzbaRequest request;
    request.set(QStringLiteral("id_pokl"), QStringLiteral("scenar:reject:6"));
    Odpoved answer = readAnswer(post(m_service, validRequest(request)).body);
    QCOMPARE(answer.code, 6);
    QCOMPARE(answer.uuid, request.uuid);

    // The header wins over id_pokl.
    answer = readAnswer(post(m_service, validRequest(request), "accept").body);
    QVERIFY(fikForm().match(answer.fik).hasMatch());

    request.set(QStringLiteral("id_pokl"), QStringLiteral("scenar:soapfault"));
    const HttpResult fault = post(m_service, validRequest(request));
    QCOMPARE(fault.status, 500);
    QVERIFY(readAnswer(fault.body).hasFault);
}

// --scenario sets the answer for every request of that instance, and a header still overrides it
// per request. "reject:1" is not a known scenario: per request it draws HTTP 400, and as a start
// option the service ends before listening. start() then reports the service's error output, which
// must hold the expected phrase.
void TestEetService::scenarioOfTheRun()
{
    testing::EetService refusing;
    QVERIFY2(refusing.start({QStringLiteral("--scenario"), QStringLiteral("reject:2")}, m_service.stateDir()),
             qPrintable(refusing.errorString()));
    QCOMPARE(readAnswer(post(refusing, validRequest(TrzbaRequest())).body).code, 2);
    QVERIFY(fikForm().match(readAnswer(post(refusing, validRequest(TrzbaRequest()), "accept").body).fik).hasMatch());

    // An unknown scenario is the caller's mistake, not an EET answer.
    QCOMPARE(post(refusing, validRequest(TrzbaRequest()), "reject:1").status, 400);

    testing::EetService unknown;
    QVERIFY(!unknown.start({QStringLiteral("--scenario"), QStringLiteral("reject:1")}));
    QVERIFY2(unknown.errorString().contains(QStringLiteral("Neznámý scénář")), qPrintable(unknown.errorString()));
}

// A 300 ms transfer limit against a 20000 ms delay makes the client cancel. The second request,
// sent while the first is still delayed, must be accepted.
void TestEetService::delayPastTheClientsLimit()
{
    const HttpResult late = post(m_service, validRequest(TrzbaRequest()), "delay:20000", 300);
    QCOMPARE(late.error, QNetworkReply::OperationCanceledError);
    // The service goes on answering others meanwhile.
    QVERIFY(fikForm().match(readAnswer(post(m_service, validRequest(TrzbaRequest())).body).fik).hasMatch());
}

// With --playground both an acceptance and a reject:8 answer must carry test="true".
void TestEetService::playgroundFlag()
{
    testing::EetService playground;
    QVERIFY2(playground.start({QStringLiteral("--playground")}, m_service.stateDir()),
             qPrintable(playground.errorString()));
    Odpoved answer = readAnswer(post(playground, validRequest(TrzbaRequest())).body);
    QVERIFY(!answer.fik.isEmpty());
    QCOMPARE(answer.test, QStringLiteral("true"));
    answer = readAnswer(post(playground, validRequest(TrzbaRequest()), "reject:8").body);
    QCOMPARE(answer.test, QStringLiteral("true"));
}

// Only the v3 path and POST are served. A wrong or missing SOAPAction must draw HTTP 500 with a
// Fault, while the action without quotes is accepted with 200.
void TestEetService::httpErrors_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("soapAction");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("fault");
    QTest::newRow("another path") << QByteArray("POST") << "/eet/services/EETServiceSOAP/v2" << kSoapAction << 404
                                  << false;
    QTest::newRow("GET") << QByteArray("GET") << QString() << kSoapAction << 405 << false;
    QTest::newRow("another SOAPAction") << QByteArray("POST") << QString() << QByteArray("\"urn:jina\"") << 500 << true;
    QTest::newRow("no SOAPAction") << QByteArray("POST") << QString() << QByteArray() << 500 << true;
    QTest::newRow("SOAPAction without quotes") << QByteArray("POST") << QString()
                                               << QByteArray("http://fs.mfcr.cz/eet/OdeslaniTrzby") << 200 << false;
}

// Every row sends the same valid signed body. For GET, post() sends no body.
void TestEetService::httpErrors()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, soapAction);
    QFETCH(int, status);
    QFETCH(bool, fault);
    const HttpResult result =
        post(m_service, validRequest(TrzbaRequest()), {}, 60000, method, path, soapAction);
    QCOMPARE(result.status, status);
    QCOMPARE(readAnswer(result.body).hasFault, fault);
}

// Trusts only the service's CA and waits up to 30 s for the TLS handshake.
std::unique_ptr<QSslSocket> TestEetService::connectTo(const testing::EetService &service)
{
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(service.caFile()));
    socket->setSslConfiguration(tls);
    socket->connectToHostEncrypted(service.url().host(), quint16(service.url().port()));
    if (!socket->waitForEncrypted(30000))
        return nullptr;
    return socket;
}

// Reads while the connection stays open and data keeps coming within 30 s. The last readAll
// collects what was buffered when the loop ended on a disconnect.
QByteArray TestEetService::readToClose(QSslSocket &socket)
{
    QByteArray received;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        received += socket.readAll();
    return received + socket.readAll();
}

// The first request has no "Connection: close", so the second on the same connection must also be
// served before the service closes. A Content-Length of 2000000 is over 1 MiB (1048576) and must
// draw 413 before any body is sent. A 20000-byte head with no line end must also draw 413.
void TestEetService::rawHttp_data()
{
    const QByteArray body = validRequest(TrzbaRequest());
    const QByteArray head = "POST /eet/services/EETServiceSOAP/v3 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "SOAPAction: \"http://fs.mfcr.cz/eet/OdeslaniTrzby\"\r\n";
    const QByteArray request = head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    const QByteArray last = head + "Connection: close\r\nContent-Length: " + QByteArray::number(body.size())
                            + "\r\n\r\n" + body;
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QList<int>>("statuses");
    QTest::newRow("two requests on one connection") << request + last << QList<int>{200, 200};
    QTest::newRow("HTTP/1.0 closes") << QByteArray(request).replace("HTTP/1.1", "HTTP/1.0") << QList<int>{200};
    QTest::newRow("not an HTTP request line") << QByteArray("HELLO\r\n\r\n") << QList<int>{400};
    QTest::newRow("body over 1 MiB") << head + "Content-Length: 2000000\r\n\r\n" << QList<int>{413};
    QTest::newRow("length not a number") << head + "Content-Length: x\r\n\r\n" << QList<int>{400};
    QTest::newRow("chunked body") << head + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" << QList<int>{411};
    QTest::newRow("endless head") << QByteArray(20000, 'a') << QList<int>{413};
}

// Status lines are counted across everything received, so each request on the connection must get
// its own answer. The pattern matches only "HTTP/1.1", so the HTTP/1.0 row expects a 1.1 status
// line. Rows starting with 200 also need one fik per answer.
void TestEetService::rawHttp()
{
    QFETCH(QByteArray, sent);
    QFETCH(QList<int>, statuses);
    std::unique_ptr<QSslSocket> socket = connectTo(m_service);
    QVERIFY(socket);
    socket->write(sent);
    const QByteArray received = readToClose(*socket);
    static const QRegularExpression statusLine(QStringLiteral("HTTP/1\\.1 (\\d{3}) "));
    QList<int> found;
    for (auto it = statusLine.globalMatch(QString::fromLatin1(received)); it.hasNext();)
        found << it.next().captured(1).toInt();
    QCOMPARE(found, statuses);
    if (statuses.first() == 200)
        QCOMPARE(received.count("<eet:Potvrzeni fik="), statuses.size());
}

// Only the head is sent at first. The service must answer with exactly the interim "100 Continue"
// before the body goes, and then with 200 and a fik.
void TestEetService::expectContinue()
{
    const QByteArray body = validRequest(TrzbaRequest());
    std::unique_ptr<QSslSocket> socket = connectTo(m_service);
    QVERIFY(socket);
    socket->write("POST /eet/services/EETServiceSOAP/v3 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                  "SOAPAction: \"http://fs.mfcr.cz/eet/OdeslaniTrzby\"\r\nExpect: 100-continue\r\n"
                  "Content-Length: "
                  + QByteArray::number(body.size()) + "\r\n\r\n");
    QVERIFY(socket->waitForReadyRead(30000));
    QCOMPARE(socket->readAll(), QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    socket->write(body);
    const QByteArray received = readToClose(*socket);
    QVERIFY2(received.startsWith("HTTP/1.1 200 OK\r\n"), received.left(100).constData());
    QVERIFY(received.contains("<eet:Potvrzeni fik="));
}

// The first instance lives in an inner block, so its destructor stops it before the second starts
// on the same folder. The second must export the identical CA, keep ca.key.pem and the folder
// without any group or other permission bits, and sign answers that verify with the first CA.
void TestEetService::certificatesKeptOverRestarts()
{
    QTemporaryDir state;
    QByteArray firstCa;
    {
        testing::EetService first;
        QVERIFY2(first.start({}, state.path()), qPrintable(first.errorString()));
        QFile ca(first.caFile());
        QVERIFY(ca.open(QIODevice::ReadOnly));
        firstCa = ca.readAll();
    }
    testing::EetService second;
    QVERIFY2(second.start({}, state.path()), qPrintable(second.errorString()));
    QFile ca(second.caFile());
    QVERIFY(ca.open(QIODevice::ReadOnly));
    QCOMPARE(ca.readAll(), firstCa);
    // All six group and other bits; ANDing with them must leave nothing.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther
                                            | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(state.filePath(QStringLiteral("ca.key.pem"))) & others, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(state.path()) & others, QFileDevice::Permissions());
    // Its answers verify with the CA exported the first time.
    const HttpResult result = post(second, validRequest(TrzbaRequest()));
    const eet::SignatureCheck check =
        eet::verifyEnvelope(result.body, {QSslCertificate(firstCa).toDer()}, QDateTime::currentDateTime());
    QVERIFY2(check.valid, qPrintable(check.error));
}

// With validDays 0 the certificate runs from today's start in UTC to one year later. Its chain
// must hold the CA, its key must be 2048 bits, and its issuer's common name must match the CA's. A
// DIČ without the country prefix must give an empty path and an error holding the service's
// phrase.
void TestEetService::issuedTaxpayerCertificate()
{
    QCOMPARE(m_taxpayer.subjectCommonName, QStringLiteral("CZ00000019"));
    const QDateTime startOfToday(QDateTime::currentDateTimeUtc().date(), QTime(0, 0), Qt::UTC);
    QCOMPARE(m_taxpayer.notBefore, startOfToday);
    QCOMPARE(m_taxpayer.notAfter, startOfToday.addYears(1));
    QVERIFY(m_taxpayer.chainDer.contains(m_caDer));
    const QSslCertificate certificate(m_taxpayer.certificateDer, QSsl::Der);
    QCOMPARE(certificate.publicKey().length(), 2048);
    QCOMPARE(certificate.issuerInfo(QSslCertificate::CommonName),
             QSslCertificate(m_caDer, QSsl::Der).subjectInfo(QSslCertificate::CommonName));

    const QString p12 = m_service.issueTaxpayer(QStringLiteral("CZ683555118"), QStringLiteral("tajné"));
    QFile file(p12);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(eet::Credentials::fromPkcs12(bytes, QStringLiteral("tajné")).subjectCommonName,
             QStringLiteral("CZ683555118"));
    QVERIFY_THROWS_EXCEPTION(core::Error, eet::Credentials::fromPkcs12(bytes, QStringLiteral("jiné")));
    QCOMPARE(m_service.issueTaxpayer(QStringLiteral("12345678"), QStringLiteral("x")), QString());
    QVERIFY2(m_service.errorString().contains(QStringLiteral("nemá tvar")), qPrintable(m_service.errorString()));
}

QTEST_GUILESS_MAIN(TestEetService)
#include "tst_eetservice.moc"
