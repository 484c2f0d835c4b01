/*
 * Tests V3Client against a local HTTPS service and a CONNECT proxy, both running in the test's own
 * event loop. initTestCase makes a throwaway certificate with the openssl tool, starts
 * LocalService with it, and keeps its DER form so each client can trust the service through
 * extraRootsDer. Before each Send the tests set the shared LocalService's mode, then check the
 * Status and the Answer fields. Failure cases also check that bkp, pkp and requestXml are filled,
 * since these exist once the message is built. The last test loads ServiceSettings from an ini
 * file and from environment variables in the data root.
 */
#include "core/paths.h"
#include "eet/v3client.h"
#include "eet/v3message.h"
#include "eet/wssecurity.h"
#include "eettestdata.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace kasolka::eet;
using kasolka::core::Money;

// A local EET service over real HTTPS: answers as the test sets it up.
class LocalService : public QObject
{
    Q_OBJECT
public:
    // Silent leaves the socket open without answering, so the client can only end by its own
    // timeout. CloseAfterRequest drops the connection once the request has fully arrived.
    enum class Mode { Accept, Reject, Silent, Http500, CloseAfterRequest, Huge };
    Mode mode = Mode::Accept;
    // Used only in Accept mode, to sign the answer. The tests swap it to make an answer the client
    // must refuse.
    Credentials signer;
    // Holds the body and header block of the most recent complete request. Tests compare them with
    // what the client reports it sent.
    QByteArray lastRequest;
    QByteArray lastHeaders;

    bool start(const QString &certPem, const QString &keyPem)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QFile cert(certPem), key(keyPem);
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        tls.setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
        tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
        // The service asks for no client certificate; only the client verifies its peer.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(tls);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &LocalService::accept);
        // Port 0 lets the system pick a free port; port() reads it back for the URL.
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Each connection gets its own buffer, because a request may arrive over several
            // readyRead signals. The destroyed connection frees the buffer together with the
            // socket.
            auto *buffer = new QByteArray;
            connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                // Nothing is parsed until the blank line that ends the headers has arrived.
                if (end < 0)
                    return;
                const QByteArray headers = buffer->left(end);
                const QRegularExpression lengthRe(QStringLiteral("content-length:\\s*(\\d+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
                // With no Content-Length header the capture is empty and converts to 0, so the
                // body counts as empty.
                const qsizetype length = lengthRe.match(QString::fromLatin1(headers)).captured(1).toLongLong();
                // For example, if the headers end at index 150 and the length is 500, the buffer
                // must hold 150 + 4 + 500 = 654 bytes before the request counts as complete.
                if (buffer->size() < end + 4 + length)
                    return;
                lastHeaders = headers;
                lastRequest = buffer->mid(end + 4, length);
                respond(socket);
            });
        }
    }

    void respond(QTcpSocket *socket)
    {
        if (mode == Mode::Silent)
            return;
        if (mode == Mode::CloseAfterRequest) {
            socket->close();
            return;
        }
        QByteArray status = "200 OK";
        QByteArray body;
        if (mode == Mode::Huge) {
            // 3 MiB is 3145728 bytes, three times the 1048576-byte answer limit that the failures
            // test expects the client to enforce.
            body = QByteArray(3 * 1024 * 1024, ' ');
        } else if (mode == Mode::Http500) {
            status = "500 Internal Server Error";
            body = "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
                   "<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>Vnitrni chyba</faultstring>"
                   "</soapenv:Fault></soapenv:Body></soapenv:Envelope>";
        } else {
            // The answer echoes the uuid_zpravy and the 44-character bkp taken from the request,
            // so the client can match it to what it sent. An empty string is used if a pattern
            // does not match.
            const QString text = QString::fromUtf8(lastRequest);
            const QString uuid = QRegularExpression(QStringLiteral("uuid_zpravy=\"([^\"]*)\"")).match(text).captured(1);
            const QString bkp = QRegularExpression(QStringLiteral(">([0-9A-F-]{44})</bkp>")).match(text).captured(1);
            const QString now = V3Message::formatDate(QDateTime::currentDateTimeUtc());
            const QString result =
                mode == Mode::Accept
                    ? QStringLiteral("<eet:Hlavicka uuid_zpravy=\"%1\" bkp=\"%2\" dat_prij=\"%3\"/>"
                                     "<eet:Potvrzeni fik=\"b3a09b52-7c87-4014-a496-4c7a53cf9120-ff\" test=\"true\"/>")
                          .arg(uuid, bkp, now)
                    : QStringLiteral("<eet:Hlavicka uuid_zpravy=\"%1\" dat_odmit=\"%2\"/>"
                                     "<eet:Chyba kod=\"4\" test=\"true\">Neplatny podpis SOAP zpravy</eet:Chyba>")
                          .arg(uuid, now);
            body = QStringLiteral("<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                  "xmlns:eet=\"http://fs.mfcr.cz/eet/schema/v3\"><soapenv:Header/><soapenv:Body>"
                                  "<eet:Odpoved>%1</eet:Odpoved></soapenv:Body></soapenv:Envelope>")
                       .arg(result)
                       .toUtf8();
            // Only accepted answers are signed; the rejection is sent unsigned.
            if (mode == Mode::Accept)
                body = signEnvelope(body, signer);
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // With Connection: close, disconnecting after the write also marks the end of the answer.
        socket->disconnectFromHost();
    }

    QSslServer m_server;
};

// A tiny HTTP proxy that only knows CONNECT, with Basic authentication.
class ConnectProxy : public QObject
{
    Q_OBJECT
public:
    // The credentials the proxy demands, compared against the Base64 of user:password in
    // Proxy-Authorization.
    QByteArray user = "pokladni";
    QByteArray password = "tajne";
    // Counts CONNECT requests that passed authentication and opened an upstream connection.
    int tunnels = 0;

    bool start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &ConnectProxy::accept);
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            auto *head = new QByteArray;
            connect(client, &QObject::destroyed, [head] { delete head; });
            connect(client, &QTcpSocket::readyRead, this, [this, client, head] {
                // Once the tunnel is set up, the relay handler connected below forwards the
                // client's bytes, so this parser must stay out of the way.
                if (client->property("tunnel").toBool())
                    return;
                head->append(client->readAll());
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray expected = "Basic " + (user + ':' + password).toBase64();
                const QRegularExpression target(QStringLiteral("^CONNECT ([^:]+):(\\d+) "));
                const auto match = target.match(QString::fromLatin1(*head));
                // The header must match the expected value exactly, and the request must be a
                // CONNECT to host:port. Anything else gets 407 and a closed connection.
                if (!head->contains("Proxy-Authorization: " + expected) || !match.hasMatch()) {
                    client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
                                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
                    client->disconnectFromHost();
                    return;
                }
                ++tunnels;
                client->setProperty("tunnel", true);
                // The upstream socket is a child of the client socket, so it is deleted with it.
                auto *upstream = new QTcpSocket(client);
                connect(upstream, &QTcpSocket::connected, client, [client] {
                    // The 200 reply waits until the upstream connection exists, so the client
                    // starts its TLS handshake only when the bytes can be relayed.
                    client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                });
                connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
                connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
                connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                upstream->connectToHost(match.captured(1), quint16(match.captured(2).toUInt()));
            });
            // Sockets are deleted only after they disconnect, which also frees head through the
            // destroyed connection.
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
};

class TestV3Transport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void accepted();
    void rejected();
    void timeoutEndsAtLimit();
    void noSecondSendingWhileWaiting();
    void failures_data();
    void failures();
    void throughProxy();
    void proxyRefusals_data();
    void proxyRefusals();
    void addressAndRootsFromSettings();

private:
    // Builds a client aimed at url. trustServer controls whether the local service's certificate
    // is added as an extra root.
    std::unique_ptr<V3Client> client(const QUrl &url, bool trustServer = true);
    static SaleData sale();
    static Header header();
    static quint16 closedPort();

    // Holds the generated key, certificate and PKCS#12 file for the lifetime of the test object.
    QTemporaryDir m_dir;
    QString m_certPem;
    QByteArray m_certDer;
    // One service is shared by all tests. Each test sets mode before sending, because the previous
    // test leaves its own mode behind.
    LocalService m_service;
    QUrl m_url;
};

void TestV3Transport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_certPem = m_dir.filePath(QStringLiteral("server.pem"));
    const QString keyPem = m_dir.filePath(QStringLiteral("server.key"));
    const QString p12 = m_dir.filePath(QStringLiteral("server.p12"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPem, QStringLiteral("-out"), m_certPem,
                   QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    // The PKCS#12 bundle lets Credentials::fromPkcs12 load the same key and certificate the TLS
    // server uses. The service then signs answers with the certificate the client trusts.
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"),
                                              keyPem, QStringLiteral("-in"), m_certPem, QStringLiteral("-out"), p12,
                                              QStringLiteral("-passout"), QStringLiteral("pass:sluzba")});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    QFile p12File(p12);
    QVERIFY(p12File.open(QIODevice::ReadOnly));
    m_service.signer = Credentials::fromPkcs12(p12File.readAll(), QStringLiteral("sluzba"));
    // The DER certificate serves both as the client's extra root and as the expected signer of
    // accepted answers.
    m_certDer = m_service.signer.certificateDer;
    QVERIFY(m_service.start(m_certPem, keyPem));
    m_url = QUrl(QStringLiteral("https://127.0.0.1:%1/eet/services/EETServiceSOAP/v3").arg(m_service.port()));
}

std::unique_ptr<V3Client> TestV3Transport::client(const QUrl &url, bool trustServer)
{
    ServiceSettings settings;
    settings.productionUrl = url;
    // Both addresses point at the same URL, so the result does not depend on which of them Send
    // uses.
    settings.playgroundUrl = url;
    if (trustServer)
        settings.extraRootsDer = {m_certDer};
    auto c = std::make_unique<V3Client>(settings);
    c->setCredentials(eettest::playground(QStringLiteral("CZ00000019")));
    // A fixed clock makes the built message depend only on the inputs, not on the time the test
    // runs.
    c->setClock([] { return eettest::in2019(); });
    c->SetOption(true);
    return c;
}

SaleData TestV3Transport::sale()
{
    SaleData d;
    d.dic_popl = QStringLiteral("CZ00000019");
    d.id_provoz = 11;
    d.id_pokl = QStringLiteral("Pokladna 1");
    d.porad_cis = QStringLiteral("2019/0042");
    d.dat_trzby = eettest::in2019();
    d.celk_trzba = Money::fromTicks(1210000);
    d.zakl_dan1 = Money::fromUnits(100);
    d.dan1 = Money::fromUnits(21);
    return d;
}

Header TestV3Transport::header()
{
    Header h;
    // A fixed uuid_zpravy that LocalService copies back into its answer.
    h.uuid_zpravy = QStringLiteral("3f1c2a9e-5b7d-4c8e-9a0b-1d2e3f4a5b6c");
    h.dat_odesl = eettest::in2019();
    return h;
}

quint16 TestV3Transport::closedPort()
{
    QTcpServer probe;
    // Port 0 takes a free port from the system; closing the server leaves a port that normally has
    // no listener, so connecting to it is refused.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void TestV3Transport::accepted()
{
    m_service.mode = LocalService::Mode::Accept;
    auto c = client(m_url);
    Answer answer;
    QCOMPARE(c->Send(false, header(), sale(), answer, 10000), Status::S_OK);
    QCOMPARE(answer.errorCode, 0);
    QCOMPARE(answer.fik, QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9120-ff"));
    QVERIFY(answer.signatureVerified);
    // The serial number must come from the certificate that signed the answer, which is the
    // service's own.
    QCOMPARE(answer.certificateSerialNumber, m_service.signer.serialNumber);
    QVERIFY(answer.receiptDate.isValid());
    // The bytes the service received must equal requestXml byte for byte, so what the client
    // stores with the sale is what was sent.
    QCOMPARE(m_service.lastRequest, answer.requestXml);
    QVERIFY(m_service.lastHeaders.contains("SOAPAction: \"http://fs.mfcr.cz/eet/OdeslaniTrzby\""));
    QVERIFY(m_service.lastHeaders.startsWith("POST /eet/services/EETServiceSOAP/v3 HTTP/1.1"));

    // An answer signed by a certificate that does not chain to the trusted
    // roots, over a trusted connection: not taken as accepted.
    const Credentials serviceSigner = m_service.signer;
    // The playground credentials sign with a certificate that is not among the roots this client
    // was given.
    m_service.signer = eettest::playground(QStringLiteral("CZ683555118"));
    Answer forged;
    const Status status = c->Send(false, header(), sale(), forged, 10000);
    // The signer is restored before any check, because a failing QCOMPARE returns at once and
    // would leave the wrong signer for later tests.
    m_service.signer = serviceSigner;
    // The TLS connection is trusted, but the signature on the answer is not, so the Status is
    // E_UNEXPECTED and no fik is reported.
    QCOMPARE(status, Status::E_UNEXPECTED);
    QVERIFY2(forged.failureText.startsWith(QStringLiteral("Podpis odpovědi služby EET není platný: certifikát podpisu")),
             qPrintable(forged.failureText));
    QVERIFY(forged.fik.isEmpty());
    QVERIFY(!forged.signatureVerified);
}

void TestV3Transport::rejected()
{
    m_service.mode = LocalService::Mode::Reject;
    Answer answer;
    // A rejection is still S_OK, because the exchange itself worked; the rejection shows up in
    // errorCode and errorText.
    QCOMPARE(client(m_url)->Send(false, header(), sale(), answer, 10000), Status::S_OK);
    QCOMPARE(answer.errorCode, 4);
    QCOMPARE(answer.errorText, QStringLiteral("Neplatny podpis SOAP zpravy"));
    QVERIFY(answer.rejectionDate.isValid());
    QVERIFY(answer.fik.isEmpty());
    // bkp is filled even without a fik, because it is computed from the sale before sending.
    QVERIFY(!answer.bkp.isEmpty());
}

void TestV3Transport::timeoutEndsAtLimit()
{
    m_service.mode = LocalService::Mode::Silent;
    auto c = client(m_url);
    Answer answer;
    QElapsedTimer clock;
    clock.start();
    // The silent service never answers, so Send must give up with E_ABORT at its 1200 ms limit.
    QCOMPARE(c->Send(false, header(), sale(), answer, 1200), Status::E_ABORT);
    // Allows 500 ms beyond the limit, so the limit must stop the whole wait rather than one read.
    QVERIFY2(clock.elapsed() < 1200 + 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(answer.bkp.size(), 44);
    QCOMPARE(answer.pkp.size(), 344);
    QVERIFY(!answer.requestXml.isEmpty());
    QCOMPARE(answer.failureText, QStringLiteral("Byla překročena maximální doba odezvy."));
}

// While one sale waits for its answer, events still run; one that tries to
// send another sale is refused at once instead of nesting a second wait.
void TestV3Transport::noSecondSendingWhileWaiting()
{
    m_service.mode = LocalService::Mode::Silent;
    auto c = client(m_url);
    auto nested = client(m_url);
    Status nestedStatus = Status::S_OK;
    Answer nestedAnswer;
    // The timer fires 200 ms into the outer Send's 800 ms wait, from inside the event loop that
    // Send runs while waiting. The lambda captures locals by reference, which holds because the
    // outer Send has not yet returned when the timer fires.
    QTimer::singleShot(200, [&] { nestedStatus = nested->Send(false, header(), sale(), nestedAnswer, 5000); });
    Answer answer;
    QCOMPARE(c->Send(false, header(), sale(), answer, 800), Status::E_ABORT);
    // The nested Send must end with E_FAIL at once instead of waiting its 5000 ms.
    QCOMPARE(nestedStatus, Status::E_FAIL);
    QCOMPARE(nestedAnswer.failureText, QStringLiteral("Odesílání jiné tržby ještě neskončilo."));
    // A non-empty bkp shows the message was built before the refusal.
    QVERIFY(!nestedAnswer.bkp.isEmpty());
}

void TestV3Transport::failures_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("failure");

    // Mode 0 is Accept, the first enumerator. In this row the service is never reached, because
    // the URL points at a closed port.
    QTest::newRow("connection refused") << 0 << QStringLiteral("https://127.0.0.1:%1/eet").arg(closedPort()) << true
                                        << Status::E_FAIL << "Služba EET (127.0.0.1) odmítla spojení.";
    // An empty url means m_url. trusted false leaves out the extra root, so the TLS handshake
    // fails.
    QTest::newRow("server not trusted") << 0 << QString() << false << Status::E_FAIL
                                        << "Zabezpečené spojení se službou EET (127.0.0.1) se nepodařilo navázat";
    QTest::newRow("HTTP 500 with fault") << int(LocalService::Mode::Http500) << QString() << true << Status::E_UNEXPECTED
                                         << "Služba EET odpověděla chybou HTTP 500. Služba EET vrátila chybu SOAP: Vnitrni chyba";
    QTest::newRow("closed after request") << int(LocalService::Mode::CloseAfterRequest) << QString() << true
                                          << Status::E_UNEXPECTED << "Spojení se službou EET se po odeslání zprávy přerušilo";
    QTest::newRow("endless answer") << int(LocalService::Mode::Huge) << QString() << true << Status::E_UNEXPECTED
                                    << "Odpověď služby EET je delší než 1048576 bajtů.";
    // The http address is refused by its scheme, before any connection is attempted.
    QTest::newRow("plain http address") << 0 << QStringLiteral("http://127.0.0.1:1/eet") << true << Status::E_FAIL
                                        << "Adresa služby EET „http://127.0.0.1:1/eet“ není platná adresa https.";
}

void TestV3Transport::failures()
{
    QFETCH(int, mode);
    QFETCH(QString, url);
    QFETCH(bool, trusted);
    QFETCH(Status, status);
    QFETCH(QString, failure);
    m_service.mode = LocalService::Mode(mode);
    // Rows with an empty url talk to the local service in the row's mode.
    auto c = client(url.isEmpty() ? m_url : QUrl(url), trusted);
    Answer answer;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(c->Send(false, header(), sale(), answer, 5000), status);
    // Every failure must be reported within 5500 ms, at most 500 ms beyond the 5000 ms timeout.
    QVERIFY(clock.elapsed() < 5500);
    QVERIFY2(answer.failureText.startsWith(failure), qPrintable(answer.failureText));
    // Whatever failed after the build, the codes and the request are there
    // to be stored with the sale.
    QCOMPARE(answer.bkp.size(), 44);
    QCOMPARE(answer.pkp.size(), 344);
    QVERIFY(!answer.requestXml.isEmpty());
    QVERIFY(answer.fik.isEmpty());
}

void TestV3Transport::throughProxy()
{
    m_service.mode = LocalService::Mode::Accept;
    ConnectProxy proxy;
    QVERIFY(proxy.start());
    auto c = client(m_url);
    // The proxy address is given as host:port text with the proxy's actual port.
    c->SetProxy(QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    c->SetProxyUser(QString::fromLatin1(proxy.user));
    c->SetProxyPassword(QString::fromLatin1(proxy.password));
    Answer answer;
    QCOMPARE(c->Send(false, header(), sale(), answer, 10000), Status::S_OK);
    QCOMPARE(answer.errorCode, 0);
    QVERIFY(!answer.fik.isEmpty());
    // Exactly one tunnel shows that the whole exchange went through a single CONNECT.
    QCOMPARE(proxy.tunnels, 1);
}

void TestV3Transport::proxyRefusals_data()
{
    QTest::addColumn<bool>("proxyRuns");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("failure");
    // %1 is replaced by the proxy port in proxyRefusals. The wrong password makes ConnectProxy
    // answer 407.
    QTest::newRow("wrong password") << true << "spatne" << "Proxy server 127.0.0.1:%1 odmítl přihlášení uživatele.";
    // Nothing listens on the closed port, so the connection to the proxy itself is refused.
    QTest::newRow("nobody listens") << false << "tajne" << "Proxy server 127.0.0.1:%1 odmítl spojení.";
}

void TestV3Transport::proxyRefusals()
{
    QFETCH(bool, proxyRuns);
    QFETCH(QString, password);
    QFETCH(QString, failure);
    m_service.mode = LocalService::Mode::Accept;
    ConnectProxy proxy;
    // The closed port is used unless this row starts the proxy.
    quint16 port = closedPort();
    if (proxyRuns) {
        QVERIFY(proxy.start());
        port = proxy.port();
    }
    auto c = client(m_url);
    c->SetProxy(QStringLiteral("127.0.0.1:%1").arg(port));
    c->SetProxyUser(QStringLiteral("pokladni"));
    c->SetProxyPassword(password);
    Answer answer;
    QCOMPARE(c->Send(false, header(), sale(), answer, 5000), Status::E_FAIL);
    // The message names the proxy address, so the expected text is completed with the port
    // actually used.
    QCOMPARE(answer.failureText, failure.arg(port));
    QCOMPARE(answer.bkp.size(), 44);
    QVERIFY(!answer.requestXml.isEmpty());
}

void TestV3Transport::addressAndRootsFromSettings()
{
    // Both variables are cleared first, because they take precedence over the ini file, as the end
    // of this test shows.
    qunsetenv("KASOLKA_EET_URL");
    qunsetenv("KASOLKA_EET_CA");
    const QString root = kasolka::core::Paths::dataRoot();
    QDir().mkpath(root);
    const QString ini = kasolka::core::Paths::join(root, QStringLiteral("eet.ini"));
    // Without eet.ini, load must fall back to the built-in addresses and the eettest::icaRoots
    // roots.
    QFile::remove(ini);

    ServiceSettings plain = ServiceSettings::load();
    QCOMPARE(plain.productionUrl, QUrl(QStringLiteral("https://prod.eet.cz:443/eet/services/EETServiceSOAP/v3")));
    QCOMPARE(plain.playgroundUrl, QUrl(QStringLiteral("https://pg.eet.cz:443/eet/services/EETServiceSOAP/v3")));
    QVERIFY(plain.extraRootsDer.isEmpty());
    QCOMPARE(plain.answerRootsDer(), eettest::icaRoots());

    // Removes any copy left by an earlier run, since QFile::copy will not overwrite an existing
    // file.
    QFile::remove(kasolka::core::Paths::join(root, QStringLiteral("dealer.pem")));
    QVERIFY(QFile::copy(m_certPem, kasolka::core::Paths::join(root, QStringLiteral("dealer.pem"))));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // CertifikatSluzby gives a file name relative to the data root. load reads that PEM file, and
    // the expected DER bytes show it is converted.
    file.write("[eet]\r\nAdresaSluzby=" + m_url.toEncoded() + "\r\nCertifikatSluzby=dealer.pem\r\n");
    file.close();
    ServiceSettings dealer = ServiceSettings::load();
    QCOMPARE(dealer.productionUrl, m_url);
    QCOMPARE(dealer.extraRootsDer, QList<QByteArray>{m_certDer});

    // The dealer's settings reach a real sending.
    m_service.mode = LocalService::Mode::Accept;
    V3Client c(dealer);
    c.setCredentials(eettest::playground(QStringLiteral("CZ00000019")));
    c.setClock([] { return eettest::in2019(); });
    c.SetOption(true);
    Answer answer;
    // Succeeds only because the certificate from the ini file is trusted for both the TLS
    // connection and the answer's signature.
    QCOMPARE(c.Send(false, header(), sale(), answer, 10000), Status::S_OK);
    QVERIFY(answer.signatureVerified);

    // The variable's URL replaces both addresses, as the next check shows.
    qputenv("KASOLKA_EET_URL", "https://127.0.0.1:9/jinam");
    qputenv("KASOLKA_EET_CA", QFile::encodeName(m_certPem));
    ServiceSettings overridden = ServiceSettings::load();
    QCOMPARE(overridden.productionUrl, QUrl(QStringLiteral("https://127.0.0.1:9/jinam")));
    QCOMPARE(overridden.playgroundUrl, overridden.productionUrl);
    // The ini file still names dealer.pem, and the variable names the same certificate, so the
    // roots hold two equal copies.
    QCOMPARE(overridden.extraRootsDer, (QList<QByteArray>{m_certDer, m_certDer}));
    qunsetenv("KASOLKA_EET_URL");
    qunsetenv("KASOLKA_EET_CA");
    // Clears the overrides and the ini file so later runs start from the defaults again.
    QFile::remove(ini);
}

QTEST_GUILESS_MAIN(TestV3Transport)
#include "tst_v3transport.moc"
