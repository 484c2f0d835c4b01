/*
 * Loads a certificate into credentials, builds a signed EET v3 request into an Answer, and sends
 * it. buildRequest or buildStoredRequest first pass through beginBuild, which checks the header,
 * the certificate and the key at the injected clock. They then fill in the PKP and BKP and end in
 * finishBuild, whose WS-Security signature is the only step that sets requestXml. transmit refuses
 * to run until requestXml is set; it posts the request over HTTPS, through a proxy when one is
 * set, and hands the reply to V3Answer to decide the status. Proxy settings and answer checking
 * are plain state that transmit reads.
 */
#include "eet/v3client.h"

#include "core/error.h"
#include "eet/httpstransport.h"
#include "eet/v3answer.h"
#include "eet/v3message.h"
#include "eet/wssecurity.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

namespace kasolka::eet {

namespace {

// The certificate file holds the taxpayer's private key: a file of the
// user's own that group or others may use is made the owner's alone (its
// owner's bits kept, 0644 becoming 0600) before it is read. Another user's
// file is left as it is; a file that cannot be changed is read as it is.
void keepToOwner(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st {};
    // Nothing is changed when stat fails, the path is not a regular file, or the effective user
    // does not own it.
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return;
    // Any group or other bit triggers the change, e.g. 0640 becomes 0600 and 0755 becomes 0700;
    // the result of chmod is not checked, so a failure leaves the file as it was.
    if ((st.st_mode & 077) != 0)
        ::chmod(path.constData(), st.st_mode & 0700);
}

} // namespace

std::unique_ptr<EetClient> createEetClient()
{
    // The client gets ServiceSettings::load() through the constructor's default argument.
    return std::make_unique<V3Client>();
}

// Until a certificate is loaded, beginBuild reports the initial m_certificateError text; the clock
// defaults to the system's current UTC time.
V3Client::V3Client(ServiceSettings settings)
    : m_settings(std::move(settings)),
      m_certificateError(QStringLiteral("Není nastaven certifikát pro EET.")),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

bool V3Client::SetCertificate(const QString &fileName, const QString &password)
{
    // Credentials are dropped first, so a failed load leaves no earlier key in use and beginBuild
    // reports m_certificateError instead.
    m_credentials = Credentials();
    if (!fileName.isEmpty())
        keepToOwner(fileName);
    QFile file(fileName);
    // An empty name fails without any file being opened; the message quotes the name as given.
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        m_certificateError = QStringLiteral("Soubor certifikátu „%1“ nelze otevřít.").arg(fileName);
        return false;
    }
    try {
        // fromPkcs12 reports a wrong password or an unreadable PKCS#12 by throwing core::Error,
        // whose text becomes certificateError().
        setCredentials(Credentials::fromPkcs12(file.readAll(), password));
        return true;
    } catch (const core::Error &error) {
        m_certificateError = error.message();
        return false;
    }
}

void V3Client::setCredentials(const Credentials &credentials)
{
    m_credentials = credentials;
    // An empty error text marks the certificate as loaded.
    m_certificateError.clear();
}

QDateTime V3Client::certificateExpiry() const
{
    if (m_credentials.isNull())
        return {};
    // The round trip through the protocol's date form gives notAfter in Europe/Prague time,
    // without fractions of a second.
    return V3Message::parseDate(V3Message::formatDate(m_credentials.notAfter));
}

Status V3Client::beginBuild(const Header &header, Answer &answer)
{
    // The answer is reset before any check, so no PKP, BKP or request XML of an earlier message
    // survives a failure.
    answer = Answer();
    // Order of checks: a bad header gives E_INVALIDARG; a missing certificate, one outside its
    // validity at m_clock(), or one without an RSA-2048 key gives E_FAIL.
    if (const QString why = V3Message::checkHeader(header); !why.isEmpty()) {
        answer.failureText = why;
        return Status::E_INVALIDARG;
    }
    if (m_credentials.isNull()) {
        answer.failureText = m_certificateError;
        return Status::E_FAIL;
    }
    if (const QString why = V3Message::checkCredentials(m_credentials, m_clock()); !why.isEmpty()) {
        answer.failureText = why;
        return Status::E_FAIL;
    }
    answer.certificateSerialNumber = m_credentials.serialNumber;
    return Status::S_OK;
}

Status V3Client::finishBuild(const QByteArray &unsignedEnvelope, Answer &answer)
{
    try {
        // requestXml is set only after signing succeeds, so transmit refuses a message whose
        // signature failed.
        answer.requestXml = signEnvelope(unsignedEnvelope, m_credentials);
    } catch (const core::Error &error) {
        answer.failureText = error.message();
        return Status::E_FAIL;
    }
    return Status::S_OK;
}

Status V3Client::buildRequest(const Header &header, const SaleData &data, Answer &answer)
{
    if (const Status begun = beginBuild(header, answer); begun != Status::S_OK)
        return begun;
    if (const QString why = V3Message::checkSaleData(data); !why.isEmpty()) {
        answer.failureText = why;
        return Status::E_FAIL;
    }
    try {
        // The PKP is signed over the pipe-joined plaintext; the BKP is computed from the raw 256
        // signature bytes, not from the Base64 text kept in answer.pkp.
        const QByteArray pkp = V3Message::pkp(V3Message::pkpPlaintext(data), m_credentials);
        answer.pkp = QString::fromLatin1(pkp.toBase64());
        answer.bkp = V3Message::bkp(pkp);
        return finishBuild(V3Message::envelope(header, data, pkp, answer.bkp), answer);
    } catch (const core::Error &error) {
        answer.failureText = error.message();
        return Status::E_FAIL;
    }
}

Status V3Client::buildStoredRequest(const Header &header, const QByteArray &storedRequest, Answer &answer)
{
    if (const Status begun = beginBuild(header, answer); begun != Status::S_OK)
        return begun;
    try {
        // restamp keeps the stored Data and security codes and replaces only the header, so the
        // PKP and BKP stay those of the stored message.
        const V3Message::Stored stored = V3Message::restamp(header, storedRequest);
        answer.pkp = stored.pkp;
        answer.bkp = stored.bkp;
        return finishBuild(stored.envelope, answer);
    } catch (const core::Error &error) {
        answer.failureText = error.message();
        return Status::E_FAIL;
    }
}

Status V3Client::transmit(bool testEnvironment, Answer &answer, int limitMs)
{
    // A negative limit or a request that was never built is a caller error; a limit of 0 then
    // aborts at once, without sending and without failureText.
    if (answer.requestXml.isEmpty() || limitMs < 0) {
        answer.failureText = QStringLiteral("Zpráva tržby není sestavena.");
        return Status::E_INVALIDARG;
    }
    if (limitMs == 0)
        return Status::E_ABORT;

    // The echo the answer must carry, from the request itself.
    static const QRegularExpression uuidAttr(QStringLiteral("uuid_zpravy=\"([^\"]*)\""));
    V3Answer::Request expected;
    // The expected uuid is the first uuid_zpravy attribute in the request text, the one in
    // Hlavicka; the answer must echo it together with the BKP.
    expected.uuid = uuidAttr.match(QString::fromUtf8(answer.requestXml)).captured(1);
    expected.bkp = answer.bkp;
    expected.verifySignature = m_verifyAnswers;
    expected.trustRootsDer = m_settings.answerRootsDer();
    expected.now = m_clock();

    HttpsTransport transport;
    transport.url = testEnvironment ? m_settings.playgroundUrl : m_settings.productionUrl;
    // Roots from ServiceSettings::icaRootsDer() plus the settings' extra roots are given to the
    // TLS check.
    transport.extraRootsDer = ServiceSettings::icaRootsDer() + m_settings.extraRootsDer;
    transport.soapAction = QByteArrayLiteral("\"http://fs.mfcr.cz/eet/OdeslaniTrzby\"");
    if (!m_proxy.isEmpty()) {
        // The port follows the last colon, e.g. "cache:3128" gives host "cache" and port 3128; no
        // colon, a colon at the start, or a port outside 1..65535 fails before any connection.
        const qsizetype colon = m_proxy.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        const int port = colon > 0 ? m_proxy.mid(colon + 1).toInt(&portOk) : 0;
        if (!portOk || port <= 0 || port > 65535) {
            answer.failureText = QStringLiteral("Proxy server „%1“ není zadán ve tvaru adresa:port.").arg(m_proxy);
            return Status::E_FAIL;
        }
        transport.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, m_proxy.left(colon), quint16(port), m_proxyUser,
                                        m_proxyPassword);
    }
    // Checked after the proxy, so a bad proxy text is reported first; only https URLs are posted
    // to.
    if (!transport.url.isValid() || transport.url.scheme() != QLatin1String("https")) {
        answer.failureText = QStringLiteral("Adresa služby EET „%1“ není platná adresa https.").arg(transport.url.toString());
        return Status::E_FAIL;
    }

    const HttpsTransport::Result result = transport.post(answer.requestXml, limitMs);
    switch (result.outcome) {
    case HttpsTransport::Outcome::TimedOut:
        answer.failureText = QStringLiteral("Byla překročena maximální doba odezvy.");
        return Status::E_ABORT;
    case HttpsTransport::Outcome::NotSent:
    case HttpsTransport::Outcome::Busy:
        // The transport's error text is shown capitalised with a full stop; the request did not
        // reach the service, which maps to E_FAIL.
        answer.failureText = result.error.left(1).toUpper() + result.error.mid(1) + QLatin1Char('.');
        return Status::E_FAIL;
    case HttpsTransport::Outcome::Lost:
        answer.failureText = result.error.left(1).toUpper() + result.error.mid(1) + QLatin1Char('.');
        // The connection broke after the request was sent, so the service may have processed it;
        // this is E_UNEXPECTED rather than E_FAIL.
        return Status::E_UNEXPECTED;
    case HttpsTransport::Outcome::Answered:
        break;
    }
    if (result.httpStatus != 200) {
        // A SOAP fault comes with status 500; its text says more than the status.
        Answer fault = answer;
        V3Answer::read(result.body, expected, fault);
        answer.answerXml = result.body;
        answer.failureText = QStringLiteral("Služba EET odpověděla chybou HTTP %1.").arg(result.httpStatus);
        if (fault.failureText.startsWith(QStringLiteral("Služba EET vrátila chybu SOAP")))
            answer.failureText += QLatin1Char(' ') + fault.failureText;
        return Status::E_UNEXPECTED;
    }
    // For HTTP 200, V3Answer alone decides the status and fills answer.
    return V3Answer::read(result.body, expected, answer);
}

} // namespace kasolka::eet
