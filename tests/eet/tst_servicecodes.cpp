// The local EET service's checks as units: control codes, DIČ forms,
// scenarios and the answers' form.
#include "eet/service/answer.h"
#include "eet/service/controlcodes.h"
#include "eet/service/scenario.h"
#include "eet/service/schemavalidator.h"
#include "eettestdata.h"

#include <QTest>

#include <libxml/parser.h>

using namespace kasolka::eet::service;

// QtTest runs each slot once per row of the slot of the same name ending in _data, and QFETCH
// reads that row's columns by name and type.
class TestServiceCodes : public QObject
{
    Q_OBJECT

private slots:
    void pkpAndBkp_data();
    void pkpAndBkp();
    void dicStructure_data();
    void dicStructure();
    void scenarioText_data();
    void scenarioText();
    void answerConformsToSchema_data();
    void answerConformsToSchema();
    void fikAndTimeForms();
};

void TestServiceCodes::pkpAndBkp_data()
{
    QTest::addColumn<QString>("keyFile");
    QTest::addColumn<QByteArray>("plaintext");
    QTest::addColumn<QByteArray>("pkp");
    QTest::addColumn<QString>("bkp");
    // The first line of the vector file is a header and is skipped with mid(1). Lines with fewer
    // than five tab-separated fields are ignored, which also drops the empty piece left after a
    // trailing newline.
    const QList<QByteArray> lines = eettest::readData(QStringLiteral("test-vectors/pkp-bkp-vectors.tsv")).split('\n');
    for (const QByteArray &line : lines.mid(1)) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 5)
            continue;
        // Field 0 names the row. Field 3 is base64 and decoded here, while the plaintext field is
        // passed as raw bytes.
        QTest::newRow(fields.at(0).constData())
            << QString::fromUtf8(fields.at(1)) << fields.at(2) << QByteArray::fromBase64(fields.at(3))
            << QString::fromLatin1(fields.at(4));
    }
}

void TestServiceCodes::pkpAndBkp()
{
    QFETCH(QString, keyFile);
    QFETCH(QByteArray, plaintext);
    QFETCH(QByteArray, pkp);
    QFETCH(QString, bkp);
    const kasolka::eet::Credentials taxpayer =
        kasolka::eet::Credentials::fromPkcs12(eettest::readData(keyFile), QStringLiteral("eet"));
    // Checking the decoded length first means a truncated or badly encoded base64 field fails
    // here, before the signature comparison.
    QCOMPARE(pkp.size(), 256);
    // This is an exact byte comparison with a stored vector, so signPkp must give the same
    // signature every time for the same key and text.
    QCOMPARE(signPkp(plaintext, taxpayer.privateKeyDer), pkp);
    QVERIFY(verifyPkp(pkp, plaintext, taxpayer.certificateDer));
    // The BKP is derived from the PKP alone, so it is checked against the vector without the key.
    QCOMPARE(bkpOf(pkp), bkp);

    QByteArray otherText = plaintext;
    otherText.chop(1);
    // Changing the final byte of the text must make a valid signature fail to verify.
    QVERIFY(!verifyPkp(pkp, otherText + '1', taxpayer.certificateDer));
    // Bytes that are not a certificate must make verifyPkp return false rather than abort the
    // test.
    QVERIFY(!verifyPkp(pkp, plaintext, QByteArray("not a certificate")));
}

void TestServiceCodes::dicStructure_data()
{
    QTest::addColumn<QString>("dic");
    QTest::addColumn<bool>("valid");
    QTest::newRow("legal person, playground") << "CZ00000019" << true;
    QTest::newRow("legal person, real") << "CZ45274649" << true;
    // Per the row names, these two rows pin the edge cases of the check-digit rule for eight-digit
    // numbers.
    QTest::newRow("legal person, remainder 1 gives 0") << "CZ00000060" << true;
    QTest::newRow("legal person, remainder 0 gives 1") << "CZ00000001" << true;
    QTest::newRow("legal person, wrong check digit") << "CZ00000018" << false;
    QTest::newRow("legal person starting with 9") << "CZ90000019" << false;
    QTest::newRow("special number") << "CZ683555118" << true;
    // The nine-digit form is checked by its last digit, so 8 passes and 7 fails.
    QTest::newRow("special number, wrong check digit") << "CZ683555117" << false;
    QTest::newRow("birth number, ten digits") << "CZ1212121218" << true;
    QTest::newRow("birth number, woman") << "CZ7756150004" << false;
    QTest::newRow("birth number not divisible by 11") << "CZ1212121219" << false;
    QTest::newRow("birth number, month 13") << "CZ1213121217" << false;
    // Nine-digit birth numbers pass only for years before 1954, so 53 passes and 54 fails. The
    // date part must also be a real day.
    QTest::newRow("nine digits before 1954") << "CZ530101123" << true;
    QTest::newRow("nine digits after 1953") << "CZ540101123" << false;
    QTest::newRow("nine digits, no such day") << "CZ530230123" << false;
    QTest::newRow("too short") << "CZ1234567" << false;
    QTest::newRow("too long") << "CZ12345678901" << false;
    QTest::newRow("letters") << "CZ0000001A" << false;
    QTest::newRow("another country") << "SK00000019" << false;
    // An empty string has no CZ prefix and must be rejected without error.
    QTest::newRow("empty") << "" << false;
}

void TestServiceCodes::dicStructure()
{
    QFETCH(QString, dic);
    QFETCH(bool, valid);
    QCOMPARE(isValidDic(dic), valid);
}

void TestServiceCodes::scenarioText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("alteration");
    QTest::addColumn<int>("rejectCode");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QList<int>>("warnings");
    using R = Scenario::Reply;
    using A = Scenario::Alteration;
    // Enum values are cast to int because the columns are declared as int. Rows that should fail
    // fill every later column with 0, and scenarioText returns before reading them.
    QTest::newRow("accept") << "accept" << true << int(R::Checked) << int(A::None) << 0 << 0 << QList<int>();
    QTest::newRow("reject -1") << "reject:-1" << true << int(R::Reject) << int(A::None) << -1 << 0 << QList<int>();
    // The capital R shows that the keyword is matched regardless of case.
    QTest::newRow("reject 8") << "Reject:8" << true << int(R::Reject) << int(A::None) << 8 << 0 << QList<int>();
    // Among the codes shown, only -1 and 2 to 8 are accepted by parse, so 0 and 1 fail.
    QTest::newRow("reject 1, no such error") << "reject:1" << false << 0 << 0 << 0 << 0 << QList<int>();
    QTest::newRow("reject 0, not an error") << "reject:0" << false << 0 << 0 << 0 << 0 << QList<int>();
    QTest::newRow("reject without a code") << "reject" << false << 0 << 0 << 0 << 0 << QList<int>();
    QTest::newRow("delay") << "delay:2500" << true << int(R::Checked) << int(A::None) << 0 << 2500 << QList<int>();
    QTest::newRow("negative delay") << "delay:-5" << false << 0 << 0 << 0 << 0 << QList<int>();
    // 2500 ms passes and 600001 ms fails, so the upper bound sits between them.
    QTest::newRow("delay beyond ten minutes") << "delay:600001" << false << 0 << 0 << 0 << 0 << QList<int>();
    // Steps separated by commas combine into one Scenario. Warnings are kept in the order given, 3
    // then 1, not sorted.
    QTest::newRow("steps") << "delay:100,wrongbkp,warning:3,warning:1" << true << int(R::Checked)
                           << int(A::WrongBkp) << 0 << 100 << QList<int>{3, 1};
    QTest::newRow("warning 6") << "warning:6" << false << 0 << 0 << 0 << 0 << QList<int>();
    QTest::newRow("http500") << "http500" << true << int(R::Http500) << int(A::None) << 0 << 0 << QList<int>();
    // A keyword that takes no argument fails when it is given one.
    QTest::newRow("argument where none is taken") << "http500:1" << false << 0 << 0 << 0 << 0 << QList<int>();
    QTest::newRow("unsigned") << "unsigned" << true << int(R::Checked) << int(A::Unsigned) << 0 << 0 << QList<int>();
    QTest::newRow("unknown") << "slow" << false << 0 << 0 << 0 << 0 << QList<int>();
    QTest::newRow("empty") << "" << false << 0 << 0 << 0 << 0 << QList<int>();
}

void TestServiceCodes::scenarioText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, reply);
    QFETCH(int, alteration);
    QFETCH(int, rejectCode);
    QFETCH(int, delayMs);
    QFETCH(QList<int>, warnings);
    // An empty optional means the text was rejected. Only a present value is checked field by
    // field.
    const std::optional<Scenario> scenario = Scenario::parse(text);
    QCOMPARE(scenario.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(int(scenario->reply), reply);
    QCOMPARE(int(scenario->alteration), alteration);
    QCOMPARE(scenario->rejectCode, rejectCode);
    QCOMPARE(scenario->delayMs, delayMs);
    QCOMPARE(scenario->warnings, warnings);
}

void TestServiceCodes::answerConformsToSchema_data()
{
    QTest::addColumn<QString>("fik");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QList<int>>("warnings");
    const QString uuid = QStringLiteral("878b2e10-c4a5-4f05-8c90-abc181cd6837");
    // newFik runs while the rows are built, so each accepted row carries its own FIK.
    QTest::newRow("accepted") << newFik() << 0 << uuid << QList<int>();
    QTest::newRow("accepted with all warnings") << newFik() << 0 << uuid << QList<int>{1, 2, 3, 4, 5};
    // An empty FIK with code 0 marks a verification answer. It also makes the test look for
    // errorText(0) in the envelope.
    QTest::newRow("verification") << QString() << 0 << uuid << QList<int>{1};
    // These codes are the same ones that Scenario::parse accepts for reject.
    for (const int code : {-1, 2, 3, 4, 5, 6, 7, 8})
        QTest::newRow(qPrintable(QStringLiteral("error %1").arg(code))) << QString() << code << uuid << QList<int>();
    // The schema must accept an error answer that has no uuid.
    QTest::newRow("error without uuid") << QString() << 3 << QString() << QList<int>();
}

void TestServiceCodes::answerConformsToSchema()
{
    QFETCH(QString, fik);
    QFETCH(int, code);
    QFETCH(QString, uuid);
    QFETCH(QList<int>, warnings);
    Answer answer;
    answer.uuid = uuid;
    // A fixed BKP keeps the rows different only in the columns being tested.
    answer.bkp = QStringLiteral("ABA7EB19-7AD8D753-60ED57B3-9AC9957E-C192030B");
    // The current time is used, so the envelope differs on each run. Only its form is checked, not
    // its value.
    answer.at = QDateTime::currentDateTime();
    answer.fik = fik;
    answer.code = code;
    answer.test = true;
    answer.warnings = warnings;
    const QByteArray envelope = answer.envelope();

    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network while it parses.
    xmlDocPtr doc = xmlReadMemory(envelope.constData(), int(envelope.size()), "answer.xml", nullptr, XML_PARSE_NONET);
    QVERIFY(doc);
    // Envelope → Header, Body → Odpoved
    xmlNodePtr header = xmlFirstElementChild(xmlDocGetRootElement(doc));
    // Each step depends on the one before it, so a missing Header, Body or Odpoved leaves odpoved
    // null and the QVERIFY below fails.
    xmlNodePtr body = header ? xmlNextElementSibling(header) : nullptr;
    xmlNodePtr odpoved = body ? xmlFirstElementChild(body) : nullptr;
    QVERIFY(odpoved);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(odpoved->name)), QByteArray("Odpoved"));
    // Only the Odpoved element is checked against the schema, not the SOAP envelope around it.
    SchemaValidator schema;
    QString error;
    const bool conforms = schema.validate(odpoved, &error);
    // The document is freed before QVERIFY2, because a failing check returns from the slot. The
    // error text has already been copied into a QString.
    xmlFreeDoc(doc);
    QVERIFY2(conforms, qPrintable(error));
    for (const int warning : warnings)
        QVERIFY(envelope.contains(warningText(warning).toUtf8()));
    // An empty FIK means an error or verification answer, whose text must appear in the envelope.
    if (fik.isEmpty())
        QVERIFY(envelope.contains(errorText(code).toUtf8()));
}

void TestServiceCodes::fikAndTimeForms()
{
    // The pattern is a lowercase version-4 UUID with a variant nibble of 8, 9, a or b, followed by
    // a two-hex-digit suffix.
    const QRegularExpression fikForm(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}-[0-9a-f]{2}$"));
    QVERIFY(fikForm.match(newFik()).hasMatch());
    // Two calls in a row must give different values.
    QVERIFY(newFik() != newFik());
    // Prague is at +02:00 in August, so this local time is 13:36:14 UTC.
    const QDateTime summer(QDate(2019, 8, 11), QTime(15, 36, 14), QTimeZone("Europe/Prague"));
    QCOMPARE(eetDateTime(summer), QStringLiteral("2019-08-11T15:36:14+02:00"));
    // UTC is written as +00:00, not Z.
    QCOMPARE(eetDateTime(summer.toUTC()), QStringLiteral("2019-08-11T13:36:14+00:00"));
    // -3*3600-1800 is -12600 seconds, which is -03:30. Then 13:36:14 minus 3:30 gives 10:06:14.
    QCOMPARE(eetDateTime(summer.toOffsetFromUtc(-3 * 3600 - 1800)), QStringLiteral("2019-08-11T10:06:14-03:30"));
}

// The test needs no GUI, so a plain core application is enough.
QTEST_GUILESS_MAIN(TestServiceCodes)
#include "tst_servicecodes.moc"
