/*
 * Tests V3Answer::read, which turns the EET service's XML answer into an Answer and returns a
 * Status, given a Request with the expected uuid and BKP, whether to verify the signature, trust
 * roots and a clock. A data-driven test feeds recorded and hand-made answers through read and
 * checks the status, errorCode, failure text and that answerXml keeps the input. The other tests
 * pin the fields of an accepted answer, a rejection and an added warning. Every case starts from
 * the shared request() helper; samplesEndInStatus then replaces its uuid.
 */
#include "eet/v3answer.h"
#include "eettestdata.h"

#include <QtTest>

using namespace kasolka::eet;

// The playground's answers of 2021 to the request with this uuid and BKP.
static const QString kUuid = QStringLiteral("e0e80d09-1a19-45da-91d0-56121088ed49");
// The BKP of the sent sale. Row "7 other BKP" expects a value that differs from this one only in
// its last digit.
static const QString kBkp = QStringLiteral("36FA2953-0E365CE7-5829441B-8CAFFB11-A89C7372");

class TestV3Answer : public QObject
{
    Q_OBJECT

private slots:
    void samplesEndInStatus_data();
    void samplesEndInStatus();
    void acceptedAnswerRead();
    void rejectionRead();
    void warningsRead();
};

// Builds the Request each case reads with: kUuid, the given BKP (kBkp by default) and signature
// checking on unless verify is false.
static V3Answer::Request request(const QString &bkp = kBkp, bool verify = true)
{
    V3Answer::Request r;
    r.uuid = kUuid;
    r.bkp = bkp;
    r.verifySignature = verify;
    // The roots the service certificate's chain must lead to; response_unknown-ca.xml, signed
    // under another authority, fails against them.
    r.trustRootsDer = eettest::icaRoots();
    // A clock long after the service certificate expired: the chain is
    // checked at the answer's own time.
    r.now = eettest::prague(2026, 1, 1, 12, 0, 0);
    return r;
}

// Loads a recorded service answer from the test data under samples/responses.
static QByteArray response(const QString &name)
{
    return eettest::readData(QStringLiteral("samples/responses/") + name);
}

// One row per answer: the raw bytes, the BKP and uuid the request expects, whether to check the
// signature, and the expected Status, errorCode and cashier-facing failure text. Empty failure
// text means success.
void TestV3Answer::samplesEndInStatus_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("bkp");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<Status>("status");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("failure");

    // Shared prefix for every signature failure; %1 takes the reason, and each altered sample
    // (reference, digest, signature value, missing signature) has its own reason.
    const QString notSigned = QStringLiteral("Podpis odpovědi služby EET není platný: %1.");
    QTest::newRow("1 accepted") << response("response_1.xml") << kBkp << kUuid << true << Status::S_OK << 0 << "";
    QTest::newRow("1 accepted, no check") << response("response_1.xml") << kBkp << kUuid << false << Status::S_OK << 0 << "";
    // A temporary rejection from the service is still a read answer: S_OK with errorCode -1 and no
    // failure text.
    QTest::newRow("2 rejected, temporary") << response("response_2.xml") << kBkp << kUuid << true << Status::S_OK << -1 << "";
    QTest::newRow("3 reference altered") << response("response_3.xml") << kBkp << kUuid << true << Status::E_UNEXPECTED << 0
                                         << notSigned.arg(QStringLiteral("podpis se nevztahuje na tělo zprávy"));
    QTest::newRow("4 digest altered") << response("response_4.xml") << kBkp << kUuid << true << Status::E_UNEXPECTED << 0
                                      << notSigned.arg(QStringLiteral("tělo zprávy bylo po podpisu změněno (otisk nesouhlasí)"));
    QTest::newRow("5 signature altered") << response("response_5.xml") << kBkp << kUuid << true << Status::E_UNEXPECTED << 0
                                         << notSigned.arg(QStringLiteral("hodnota podpisu zprávy nesouhlasí"));
    QTest::newRow("6 malformed") << response("response_6.xml") << kBkp << kUuid << true << Status::E_UNEXPECTED << 0
                                 << "Odpověď služby EET není platný dokument XML.";
    // The answer carries the BKP ending in 72 while the request expects one ending in 70. The text
    // names the answer's BKP first and the expected one second.
    QTest::newRow("7 other BKP") << response("response_7.xml") << "36FA2953-0E365CE7-5829441B-8CAFFB11-A89C7370" << kUuid
                                 << true << Status::E_UNEXPECTED << 0
                                 << "Odpověď služby EET nepatří k odeslané tržbě (BKP 36FA2953-0E365CE7-5829441B-8CAFFB11-A89C7372 "
                                    "místo 36FA2953-0E365CE7-5829441B-8CAFFB11-A89C7370).";
    // The uuid is matched even on a correctly signed acceptance. The text gives the answer's uuid
    // first, then the expected one.
    QTest::newRow("other uuid") << response("response_1.xml") << kBkp << "b3a09b52-7c87-4014-a496-4c7a53cf9120" << true
                                << Status::E_UNEXPECTED << 0
                                << "Odpověď služby EET nepatří k odeslané zprávě (uuid_zpravy e0e80d09-1a19-45da-91d0-56121088ed49 "
                                   "místo b3a09b52-7c87-4014-a496-4c7a53cf9120).";
    // The uuid check also applies to a rejection, which otherwise reads as S_OK.
    QTest::newRow("other uuid of a rejection") << response("response_2.xml") << kBkp << "b3a09b52-7c87-4014-a496-4c7a53cf9120"
                                               << true << Status::E_UNEXPECTED << 0
                                               << "Odpověď služby EET nepatří k odeslané zprávě (uuid_zpravy "
                                                  "e0e80d09-1a19-45da-91d0-56121088ed49 místo b3a09b52-7c87-4014-a496-4c7a53cf9120).";
    // An inline SOAP fault: its faultstring is copied after the fixed prefix of the failure text.
    QTest::newRow("SOAP fault")
        << QByteArray("<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
                      "<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>Chyba serveru</faultstring>"
                      "</soapenv:Fault></soapenv:Body></soapenv:Envelope>")
        << kBkp << kUuid << true << Status::E_UNEXPECTED << 0 << "Služba EET vrátila chybu SOAP: Chyba serveru";
    // An empty body gets the same text as malformed XML.
    QTest::newRow("empty body") << QByteArray() << kBkp << kUuid << true << Status::E_UNEXPECTED << 0
                                << "Odpověď služby EET není platný dokument XML.";
    // Well-formed XML that is not a SOAP envelope gets its own text, not the malformed-XML one.
    QTest::newRow("other XML") << QByteArray("<html><body>Proxy</body></html>") << kBkp << kUuid << true
                               << Status::E_UNEXPECTED << 0 << "Odpověď služby EET není obálka SOAP.";
    // Wrapping the whole Header content in an extra <x> element moves the security header out of
    // its place, and the acceptance is reported as unsigned.
    QTest::newRow("acceptance unsigned")
        << QByteArray(response("response_1.xml")).replace("<soapenv:Header>", "<soapenv:Header><x>").replace("</soapenv:Header>", "</x></soapenv:Header>")
        << kBkp << kUuid << true << Status::E_UNEXPECTED << 0 << notSigned.arg(QStringLiteral("zpráva není podepsána"));
}

// Every sample answer ends in one status with the texts the cashier sees.
void TestV3Answer::samplesEndInStatus()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, bkp);
    QFETCH(QString, uuid);
    QFETCH(bool, verify);
    QFETCH(Status, status);
    QFETCH(int, errorCode);
    QFETCH(QString, failure);

    // request() takes no uuid parameter, so the row's uuid is set after the Request is built.
    V3Answer::Request r = request(bkp, verify);
    r.uuid = uuid;
    Answer answer;
    QCOMPARE(V3Answer::read(xml, r, answer), status);
    QCOMPARE(answer.errorCode, errorCode);
    QCOMPARE(answer.failureText, failure);
    // answerXml holds the exact input bytes in every row, failures included.
    QCOMPARE(answer.answerXml, xml);
    // No failure leaves a FIK behind.
    if (status != Status::S_OK)
        QVERIFY(answer.fik.isEmpty());
}

// Reads the recorded acceptance and checks its FIK, receipt time in Prague time, absent rejection
// date, verified signature, test flag and certificate serial number.
void TestV3Answer::acceptedAnswerRead()
{
    Answer answer;
    QCOMPARE(V3Answer::read(response("response_1.xml"), request(), answer), Status::S_OK);
    QCOMPARE(answer.fik, QStringLiteral("19468188-f3a0-47a3-932a-46bcf8ef4041-fa"));
    QCOMPARE(answer.receiptDate, eettest::prague(2021, 9, 27, 10, 39, 3));
    QVERIFY(!answer.rejectionDate.isValid());
    QVERIFY(answer.signatureVerified);
    QVERIFY(answer.test);
    // The serial number is compared as an uppercase hexadecimal string.
    QCOMPARE(answer.certificateSerialNumber, QStringLiteral("B46B40"));

    // Without the check nothing is claimed about the signature.
    Answer unchecked;
    // The same answer read with verify false gives the same FIK, but signatureVerified stays
    // false.
    QCOMPARE(V3Answer::read(response("response_1.xml"), request(kBkp, false), unchecked), Status::S_OK);
    QVERIFY(!unchecked.signatureVerified);
    QCOMPARE(unchecked.fik, answer.fik);

    // The service's certificate from an unknown authority.
    Answer unknown;
    // With a chain that ends outside the trust roots, only the prefix of the failure text is
    // pinned, not the reason.
    QCOMPARE(V3Answer::read(response("response_unknown-ca.xml"), request(), unknown), Status::E_UNEXPECTED);
    QVERIFY(unknown.failureText.startsWith(QStringLiteral("Podpis odpovědi služby EET není platný: ")));
    QVERIFY(!unknown.signatureVerified);
    QVERIFY(unknown.fik.isEmpty());
}

// A rejection returns S_OK and fills errorCode, errorText and rejectionDate instead of the FIK and
// receipt date.
void TestV3Answer::rejectionRead()
{
    Answer answer;
    QCOMPARE(V3Answer::read(response("response_2.xml"), request(), answer), Status::S_OK);
    QCOMPARE(answer.errorCode, -1);
    QCOMPARE(answer.errorText,
             QStringLiteral("Docasna technicka chyba zpracovani \u2013 odeslete prosim datovou zpravu pozdeji"));
    QCOMPARE(answer.rejectionDate, eettest::prague(2021, 9, 27, 10, 39, 57));
    QVERIFY(!answer.receiptDate.isValid());
    QVERIFY(answer.fik.isEmpty());
    // signatureVerified stays false here even though the Request asks for the check.
    QVERIFY(!answer.signatureVerified);
}

// Adds one Varovani element to an acceptance. Its kod_varov attribute becomes the integer code and
// its content becomes the text.
void TestV3Answer::warningsRead()
{
    QByteArray xml = response("response_1.xml");
    xml.replace("</eet:Odpoved>", "<eet:Varovani kod_varov=\"5\">Datum a cas prijeti trzby je vyrazne v budoucnosti</eet:Varovani>"
                                  "</eet:Odpoved>");
    Answer answer;
    // The warning lies inside the signed Body: read without the check.
    QCOMPARE(V3Answer::read(xml, request(kBkp, false), answer), Status::S_OK);
    QCOMPARE(answer.warnings.size(), 1);
    QCOMPARE(answer.warnings[0].code, 5);
    QCOMPARE(answer.warnings[0].text, QStringLiteral("Datum a cas prijeti trzby je vyrazne v budoucnosti"));
}

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(TestV3Answer)
#include "tst_v3answer.moc"
