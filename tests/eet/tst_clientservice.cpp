// The EET client against the local EET service, end to end: the till's
// client pointed at the real service through KASOLKA_EET_URL and
// KASOLKA_EET_CA, the scenarios chosen through id_pokl as a dealer would.
#include "eet/eetclient.h"
#include "eet/service/answer.h"
#include "eetservice.h"

#include <QTest>
#include <QUuid>

using namespace kasolka;
using eet::Status;

// Registers eet::Status as a metatype, so sending_data() can put it in a data column and sending()
// can QFETCH it.
Q_DECLARE_METATYPE(eet::Status)

class TestClientService : public QObject
{
    Q_OBJECT

private slots:
    // Starts one service for the whole run and issues a CZ00000019 certificate under the password
    // "heslo". The URL and CA are exported to the environment here, before any client() call, so
    // every client a test creates is made after they are set.
    void initTestCase();
    void sending_data();
    void sending();
    void verificationMode();
    void storedRequestSentAgain();

private:
    std::unique_ptr<eet::EetClient> client();
    static eet::Header header();
    static eet::SaleData sale(const QString &idPokl);

    testing::EetService m_service;
    QString m_p12;
};

void TestClientService::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    m_p12 = m_service.issueTaxpayer(QStringLiteral("CZ00000019"), QStringLiteral("heslo"));
    QVERIFY2(!m_p12.isEmpty(), qPrintable(m_service.errorString()));
    qputenv("KASOLKA_EET_URL", m_service.url().toEncoded());
    qputenv("KASOLKA_EET_CA", QFile::encodeName(m_service.caFile()));
}

// A certificate that fails to load ends the whole run with qFatal, because no test here can go on
// without it. SetOption(true) is applied to every client the tests use.
std::unique_ptr<eet::EetClient> TestClientService::client()
{
    std::unique_ptr<eet::EetClient> client = eet::createEetClient();
    if (!client->SetCertificate(m_p12, QStringLiteral("heslo")))
        qFatal("certificate: %s", qPrintable(client->certificateError()));
    client->SetOption(true);
    return client;
}

// Gives a fresh uuid on each call, so every Send in a test carries its own message id; dat_odesl
// is the current time.
eet::Header TestClientService::header()
{
    eet::Header header;
    header.dat_odesl = QDateTime::currentDateTime();
    header.uuid_zpravy = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return header;
}

// Builds a 121-unit sale whose base and tax add up to it (100 + 21 = 121). The sale is dated 30
// seconds back so that it comes before its own sending; a sale dated after its arrival draws
// warning 4 in tst_eetservice's builtRequest.
eet::SaleData TestClientService::sale(const QString &idPokl)
{
    eet::SaleData data;
    data.dic_popl = QStringLiteral("CZ00000019");
    data.id_provoz = 11;
    data.id_pokl = idPokl;
    data.porad_cis = QStringLiteral("42");
    data.dat_trzby = QDateTime::currentDateTime().addSecs(-30);
    data.celk_trzba = core::Money::fromUnits(121);
    data.zakl_dan1 = core::Money::fromUnits(100);
    data.dan1 = core::Money::fromUnits(21);
    return data;
}

// Each row gives the id_pokl, which is either a plain till name or "scenar:<scenario>" to pick the
// service's answer. It also gives the DIČ sent, the client's limit in ms, the expected Status, and
// the expected error code and warning codes. Rows the service answers in EET terms expect S_OK,
// while transport and checking failures expect E_UNEXPECTED.
void TestClientService::sending_data()
{
    QTest::addColumn<QString>("idPokl");
    QTest::addColumn<QString>("dic");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<Status>("status");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QList<int>>("warnings");

    QTest::newRow("accepted") << "Pokladna 1" << "CZ00000019" << 10000 << Status::S_OK << 0 << QList<int>();
    QTest::newRow("accepted with a warning")
        << "scenar:warning:4" << "CZ00000019" << 10000 << Status::S_OK << 0 << QList<int>{4};
    // The certificate was issued for CZ00000019, so sending another valid DIČ is still accepted,
    // but with warning 1.
    QTest::newRow("DIČ not the certificate's")
        << "Pokladna 1" << "CZ683555118" << 10000 << Status::S_OK << 0 << QList<int>{1};
    QTest::newRow("rejected") << "scenar:reject:8" << "CZ00000019" << 10000 << Status::S_OK << 8 << QList<int>();
    QTest::newRow("DIČ of a wrong structure")
        << "Pokladna 1" << "CZ12345678" << 10000 << Status::S_OK << 6 << QList<int>();
    // The limit is 1000 ms against a 20000 ms delay, so the client gives up first and returns
    // E_ABORT.
    QTest::newRow("past the limit") << "scenar:delay:20000" << "CZ00000019" << 1000 << Status::E_ABORT << 0
                                    << QList<int>();
    QTest::newRow("HTTP 500") << "scenar:http500" << "CZ00000019" << 10000 << Status::E_UNEXPECTED << 0
                              << QList<int>();
    QTest::newRow("SOAP fault") << "scenar:soapfault" << "CZ00000019" << 10000 << Status::E_UNEXPECTED << 0
                                << QList<int>();
    QTest::newRow("malformed answer") << "scenar:malformed" << "CZ00000019" << 10000 << Status::E_UNEXPECTED << 0
                                      << QList<int>();
    QTest::newRow("answer altered after signing")
        << "scenar:badsignature" << "CZ00000019" << 10000 << Status::E_UNEXPECTED << 0 << QList<int>();
    QTest::newRow("another BKP echoed") << "scenar:wrongbkp" << "CZ00000019" << 10000 << Status::E_UNEXPECTED << 0
                                        << QList<int>();
    QTest::newRow("another uuid echoed") << "scenar:wronguuid" << "CZ00000019" << 10000 << Status::E_UNEXPECTED
                                         << 0 << QList<int>();
    QTest::newRow("unsigned answer") << "scenar:unsigned" << "CZ00000019" << 10000 << Status::E_UNEXPECTED << 0
                                     << QList<int>();
}

// bkp and requestXml must be filled on every outcome, failures included. A failed send must also
// carry failureText and no fik, and the test stops there. For S_OK, an accepted sale needs a
// 39-character fik, a receipt date and a verified signature, while a rejected one needs an empty
// fik, the service's error text and a rejection date.
void TestClientService::sending()
{
    QFETCH(QString, idPokl);
    QFETCH(QString, dic);
    QFETCH(int, limitMs);
    QFETCH(Status, status);
    QFETCH(int, errorCode);
    QFETCH(QList<int>, warnings);

    std::unique_ptr<eet::EetClient> eet = client();
    eet::SaleData data = sale(idPokl);
    data.dic_popl = dic;
    eet::Answer answer;
    const Status sent = eet->Send(false, header(), data, answer, limitMs);
    // On mismatch the status is printed as eight zero-padded hex digits of its quint32 value (0
    // prints as 00000000), followed by failureText.
    QVERIFY2(sent == status, qPrintable(QStringLiteral("status %1: %2")
                                             .arg(quint32(sent), 8, 16, QLatin1Char('0'))
                                             .arg(answer.failureText)));
    QVERIFY(!answer.bkp.isEmpty());
    QVERIFY(!answer.requestXml.isEmpty());
    if (status != Status::S_OK) {
        QVERIFY(!answer.failureText.isEmpty());
        QVERIFY(answer.fik.isEmpty());
        return;
    }
    QCOMPARE(answer.errorCode, errorCode);
    QList<int> received;
    // Each warning's text is compared with eet::service::warningText, so the client must pass on
    // the same text the service's table gives for that code.
    for (const eet::AnswerWarning &warning : answer.warnings) {
        received << warning.code;
        QCOMPARE(warning.text, eet::service::warningText(warning.code));
    }
    QCOMPARE(received, warnings);
    if (errorCode == 0) {
        QCOMPARE(answer.fik.size(), 39);
        QVERIFY(answer.receiptDate.isValid());
        QVERIFY(answer.signatureVerified);
    } else {
        QVERIFY(answer.fik.isEmpty());
        QCOMPARE(answer.errorText, eet::service::errorText(errorCode));
        QVERIFY(answer.rejectionDate.isValid());
    }
}

// With overeni set the sale is processed but not registered. The client still reports S_OK, with
// error code 0, no fik and the service's text for code 0.
void TestClientService::verificationMode()
{
    std::unique_ptr<eet::EetClient> eet = client();
    eet::Header verification = header();
    verification.overeni = true;
    eet::Answer answer;
    QCOMPARE(eet->Send(false, verification, sale(QStringLiteral("Pokladna 1")), answer, 10000), Status::S_OK);
    QCOMPARE(answer.errorCode, 0);
    QVERIFY(answer.fik.isEmpty());
    QCOMPARE(answer.errorText, eet::service::errorText(0));
}

// The first send ends with E_ABORT, yet its requestXml and bkp are kept. The second send reuses
// that request under a new header with prvni_zaslani false, and must get the same BKP and a
// 39-character fik.
void TestClientService::storedRequestSentAgain()
{
    // A sale whose first sending ran past the limit goes again from its
    // stored request, under a new header, and is accepted with its BKP.
    std::unique_ptr<eet::EetClient> eet = client();
    eet::Answer first;
    // A limit of 0 ms makes the first send end with E_ABORT before any answer can arrive.
    QCOMPARE(eet->Send(false, header(), sale(QStringLiteral("Pokladna 1")), first, 0), Status::E_ABORT);
    eet::Header again = header();
    again.prvni_zaslani = false;
    eet::Answer second;
    QCOMPARE(eet->SendStored(false, again, first.requestXml, second, 10000), Status::S_OK);
    QCOMPARE(second.errorCode, 0);
    QCOMPARE(second.bkp, first.bkp);
    QCOMPARE(second.fik.size(), 39);
}

QTEST_GUILESS_MAIN(TestClientService)
#include "tst_clientservice.moc"
