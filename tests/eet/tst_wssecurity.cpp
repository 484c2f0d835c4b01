/*
 * Tests the WS-Security signing and checking of SOAP envelopes done by signEnvelope and
 * verifyEnvelope. Signing uses the published sample requests and their playground keys; the
 * xmlsec1 tool checks the result independently. Checking covers sample service answers against the
 * eettest::icaRoots roots at a given time, plus changed bodies, a moved Body and inputs that are
 * not envelopes. The xmlsec1 test needs the xmlsec1 tool on the PATH.
 */
#include "core/error.h"
#include "eet/wssecurity.h"
#include "eettestdata.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kasolka::eet;

class TestWsSecurity : public QObject
{
    Q_OBJECT

private slots:
    void reproducesSampleSignatures_data();
    void reproducesSampleSignatures();
    void xmlsecToolVerifiesOurSignature();
    void checksServiceAnswers_data();
    void checksServiceAnswers();
    void refusesChangedBody();
    void refusesSignatureMovedAwayFromBody();
    void refusesWhatIsNoEnvelope_data();
    void refusesWhatIsNoEnvelope();
};

static QString between(const QByteArray &xml, const QString &element)
{
    // Matches the element with or without a namespace prefix and captures its text up to the next
    // tag. An empty string is returned if the element is absent.
    const QRegularExpression re(QStringLiteral("<(?:\\w+:)?%1[^>]*>([^<]*)</").arg(element));
    return re.match(QString::fromUtf8(xml)).captured(1);
}

// The sample with its WS-Security header taken away: the message as it was
// before it was signed.
static QByteArray unsigned_(const QByteArray &sample)
{
    QByteArray xml = sample;
    // 10 is the length of "<s:Header>". Only the content of the Header is removed; the empty
    // Header element stays.
    const qsizetype from = xml.indexOf("<s:Header>") + 10;
    const qsizetype to = xml.indexOf("</s:Header>");
    return xml.remove(from, to - from);
}

void TestWsSecurity::reproducesSampleSignatures_data()
{
    QTest::addColumn<QString>("dic");
    QTest::newRow("CZ00000019") << "CZ00000019";
    QTest::newRow("CZ1212121218") << "CZ1212121218";
    QTest::newRow("CZ683555118") << "CZ683555118";
}

// The official 2019 samples were signed with the playground keys; signing
// their unsigned form again gives the same digest and, RSA PKCS#1 v1.5 being
// deterministic, the same signature value.
void TestWsSecurity::reproducesSampleSignatures()
{
    QFETCH(QString, dic);
    const QByteArray sample = eettest::readData(QStringLiteral("samples/requests/v3.1.1/%1.v3.valid.v3.1.1.xml").arg(dic));
    const Credentials signer = eettest::playground(dic);

    const QByteArray signedXml = signEnvelope(unsigned_(sample), signer);
    // Equal digests and signature values show that canonicalization and signing match the
    // published samples.
    QCOMPARE(between(signedXml, QStringLiteral("DigestValue")), between(sample, QStringLiteral("DigestValue")));
    QCOMPARE(between(signedXml, QStringLiteral("SignatureValue")), between(sample, QStringLiteral("SignatureValue")));
    QCOMPARE(between(signedXml, QStringLiteral("BinarySecurityToken")),
             between(sample, QStringLiteral("BinarySecurityToken")));

    // Empty roots and a null time ask only for the signature itself to be checked, as the "no
    // chain asked" row also shows.
    const SignatureCheck check = verifyEnvelope(signedXml, {}, {});
    QVERIFY2(check.valid, qPrintable(check.error));
    QCOMPARE(check.serialNumber, signer.serialNumber);
    QCOMPARE(check.signerCertificateDer, signer.certificateDer);
    // The samples themselves pass our check as well.
    QVERIFY(verifyEnvelope(sample, {}, {}).valid);
}

void TestWsSecurity::xmlsecToolVerifiesOurSignature()
{
    const QByteArray sample = eettest::readData(QStringLiteral("samples/requests/v3.1.1/CZ683555118.v3.valid.v3.1.1.xml"));
    const Credentials signer = eettest::playground(QStringLiteral("CZ683555118"));
    // A message without a Header and without a Body id: both are made.
    QByteArray bare = unsigned_(sample).replace("<s:Header></s:Header>", "").replace(" u:Id=\"_1\"", "");
    const QByteArray signedXml = signEnvelope(bare, signer);

    QTemporaryDir dir;
    QFile message(dir.filePath(QStringLiteral("message.xml")));
    QVERIFY(message.open(QIODevice::WriteOnly));
    message.write(signedXml);
    message.close();
    QFile cert(dir.filePath(QStringLiteral("cert.der")));
    QVERIFY(cert.open(QIODevice::WriteOnly));
    cert.write(signer.certificateDer);
    cert.close();

    QProcess tool;
    // --id-attr:Id Body tells xmlsec1 that the Id attribute on Body is an ID, so the signature's
    // reference to the Body can be resolved.
    tool.start(QStringLiteral("xmlsec1"), {QStringLiteral("--verify"), QStringLiteral("--pubkey-cert-der"),
                                           cert.fileName(), QStringLiteral("--id-attr:Id"), QStringLiteral("Body"),
                                           message.fileName()});
    QVERIFY(tool.waitForFinished(30000));
    // A zero exit code means xmlsec1 verified the signature; otherwise its stderr explains why.
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
}

void TestWsSecurity::checksServiceAnswers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<bool>("withRoots");
    QTest::addColumn<QString>("error");

    // The time of the sample answers, used to check the certificate chain as it stood then.
    const QDateTime answered = eettest::prague(2021, 9, 27, 10, 39, 3);
    QTest::newRow("accepted, chain at its time") << "response_1.xml" << answered << true << "";
    QTest::newRow("accepted, no chain asked") << "response_1.xml" << QDateTime() << false << "";
    // The same valid answer fails when checked at a time after its certificate expired.
    QTest::newRow("accepted, after the certificate expired")
        << "response_1.xml" << eettest::prague(2023, 1, 2, 8, 0, 0) << true
        << "certifikát podpisu nebyl v době zprávy platný";
    QTest::newRow("unsigned rejection") << "response_2.xml" << answered << true << "zpráva není podepsána";
    QTest::newRow("reference elsewhere") << "response_3.xml" << answered << true
                                         << "podpis se nevztahuje na tělo zprávy";
    QTest::newRow("digest altered") << "response_4.xml" << answered << true
                                    << "tělo zprávy bylo po podpisu změněno (otisk nesouhlasí)";
    QTest::newRow("signature value altered") << "response_5.xml" << answered << true
                                             << "hodnota podpisu zprávy nesouhlasí";
    QTest::newRow("malformed") << "response_6.xml" << answered << true << "zpráva není platný dokument XML";
}

void TestWsSecurity::checksServiceAnswers()
{
    QFETCH(QString, file);
    QFETCH(QDateTime, at);
    QFETCH(bool, withRoots);
    QFETCH(QString, error);

    // withRoots false passes no roots, so no chain is checked.
    const SignatureCheck check = verifyEnvelope(eettest::readData(QStringLiteral("samples/responses/") + file),
                                                withRoots ? eettest::icaRoots() : QList<QByteArray>(), at);
    QCOMPARE(check.error, error);
    // A row passes only when the exact error text matches and valid is true exactly when no error
    // is expected.
    QCOMPARE(check.valid, error.isEmpty());
    if (check.valid)
        QCOMPARE(check.serialNumber, QStringLiteral("B46B40"));
}

void TestWsSecurity::refusesChangedBody()
{
    const QByteArray sample = eettest::readData(QStringLiteral("samples/requests/v3.1.1/CZ00000019.v3.valid.v3.1.1.xml"));
    QByteArray changed = sample;
    // Changing a total inside the signed Body must break the digest, not the signature value.
    changed.replace("celk_trzba=\"236.00\"", "celk_trzba=\"23.60\"");
    const SignatureCheck check = verifyEnvelope(changed, {}, {});
    QVERIFY(!check.valid);
    QCOMPARE(check.error, QStringLiteral("tělo zprávy bylo po podpisu změněno (otisk nesouhlasí)"));

    // An unknown authority: the answer signed with a certificate whose bytes
    // were changed does not chain to I.CA.
    const SignatureCheck unknown = verifyEnvelope(eettest::readData(QStringLiteral("samples/responses/response_unknown-ca.xml")),
                                                  eettest::icaRoots(), eettest::prague(2021, 9, 27, 10, 39, 3));
    QVERIFY(!unknown.valid);
    // Changed certificate bytes can fail either the chain check or the signature check, depending
    // on which one the check reaches first, so both errors are accepted.
    QVERIFY2(unknown.error.startsWith(QStringLiteral("certifikát podpisu nevydala důvěryhodná certifikační autorita"))
                 || unknown.error == QStringLiteral("hodnota podpisu zprávy nesouhlasí"),
             qPrintable(unknown.error));
}

// A signed Body moved into the header under the same id, a new Body put in
// its place: the signature still verifies over the moved copy, but it is
// not the Body the answer is read from.
void TestWsSecurity::refusesSignatureMovedAwayFromBody()
{
    const QByteArray answer = eettest::readData(QStringLiteral("samples/responses/response_1.xml"));
    const qsizetype bodyFrom = answer.indexOf("<soapenv:Body");
    // 15 is the length of "</soapenv:Body>", so the slice includes the closing tag.
    const qsizetype bodyTo = answer.indexOf("</soapenv:Body>") + 15;
    const QByteArray body = answer.mid(bodyFrom, bodyTo - bodyFrom);
    QByteArray forged = answer;
    // The live Body is changed so that it no longer matches what was signed.
    forged.replace(body, QByteArray(body).replace("19468188-f3a0", "00000000-f3a0"));
    QByteArray copy = body;
    copy.replace("<soapenv:Body", "<wrap").replace("</soapenv:Body>", "</wrap>");
    // The original Body, renamed and carrying the same id, is placed inside the Security header,
    // where a reference lookup by id could find it.
    forged.insert(forged.indexOf("</wsse:Security>"), copy);

    const SignatureCheck check = verifyEnvelope(forged, eettest::icaRoots(), eettest::prague(2021, 9, 27, 10, 39, 3));
    // Only the refusal is checked, not which error text it gives.
    QVERIFY(!check.valid);
}

void TestWsSecurity::refusesWhatIsNoEnvelope_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray() << "zpráva není platný dokument XML";
    QTest::newRow("other root") << QByteArray("<Trzba/>") << "zpráva není obálka SOAP";
    // A document type declaring an entity is refused as invalid XML, not expanded.
    QTest::newRow("document type") << QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>")
                                   << "zpráva není platný dokument XML";
}

void TestWsSecurity::refusesWhatIsNoEnvelope()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    const SignatureCheck check = verifyEnvelope(xml, {}, {});
    QVERIFY(!check.valid);
    QCOMPARE(check.error, error);
    // signEnvelope must throw core::Error on every one of these inputs, just as verifyEnvelope
    // refuses them.
    QVERIFY_THROWS_EXCEPTION(kasolka::core::Error,
                             signEnvelope(xml, eettest::playground(QStringLiteral("CZ00000019"))));
}

QTEST_GUILESS_MAIN(TestWsSecurity)
#include "tst_wssecurity.moc"
