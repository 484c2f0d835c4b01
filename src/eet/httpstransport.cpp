/*
 * Sends one SOAP request body over HTTPS and waits for it on the calling thread, then sorts what
 * happened into an Outcome the client can act on. post() builds a TLS configuration and a request
 * from the object's url, extraRootsDer, proxy and soapAction. It uploads through a
 * QNetworkAccessManager that lives only for the call and runs a local event loop, which ends when
 * the reply finishes, the answer grows too large, or the timer reaches the limit. A thread-local
 * flag refuses a nested post on the same thread, and notSentText turns a Qt network error into a
 * Czech sentence naming the host or the proxy.
 */
#include "eet/httpstransport.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

namespace kasolka::eet {

namespace {

// Set for the whole of one post() on this thread, so a call that reaches post() again from inside
// the wait sees it and returns Busy.
thread_local bool t_posting = false;
// The service's answers take a few kilobytes; more is no answer of it and
// is not read into memory.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

QString proxyName(const QNetworkProxy &proxy)
{
    return QStringLiteral("%1:%2").arg(proxy.hostName()).arg(proxy.port());
}

// The reason a request could not leave, for the cashier.
QString notSentText(QNetworkReply::NetworkError error, const QUrl &url, const QNetworkProxy &proxy,
                    const QString &detail)
{
    const QString host = url.host();
    // Qt reports a proxy that refuses the connection itself as an unknown
    // network error; through a proxy a refusal is the proxy's.
    if (proxy.type() == QNetworkProxy::HttpProxy
        && (error == QNetworkReply::UnknownNetworkError || error == QNetworkReply::ConnectionRefusedError))
        error = QNetworkReply::ProxyConnectionRefusedError;
    // Each error maps to one Czech sentence: refusals, unknown hosts and TLS failures name the
    // service host, proxy errors name the proxy, and any other error falls to the default with
    // Qt's own detail text.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("služba EET (%1) odmítla spojení").arg(host);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("adresu služby EET (%1) se nepodařilo najít; je počítač připojen k internetu?").arg(host);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("zabezpečené spojení se službou EET (%1) se nepodařilo navázat (%2)").arg(host, detail);
    case QNetworkReply::ProxyConnectionRefusedError:
        return QStringLiteral("proxy server %1 odmítl spojení").arg(proxyName(proxy));
    case QNetworkReply::ProxyNotFoundError:
        return QStringLiteral("proxy server %1 se nepodařilo najít").arg(proxyName(proxy));
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("proxy server %1 odmítl přihlášení uživatele").arg(proxyName(proxy));
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("proxy server %1 nepropustil spojení ke službě EET (%2)").arg(proxyName(proxy), detail);
    // A timeout and a cancelled operation both read as the connection not being made in time.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("spojení se službou EET (%1) se nepodařilo navázat včas").arg(host);
    default:
        return QStringLiteral("spojení se službou EET (%1) se nepodařilo navázat (%2)").arg(host, detail);
    }
}

} // namespace

HttpsTransport::Result HttpsTransport::post(const QByteArray &body, int limitMs) const
{
    Result result;
    // Refused before touching the flag, so the outer post keeps it set until it returns.
    if (t_posting) {
        result.outcome = Outcome::Busy;
        result.error = QStringLiteral("odesílání jiné tržby ještě neskončilo");
        return result;
    }
    // Set before anything can run the event loop; Reset's destructor clears it on every return
    // path below, early ones included.
    t_posting = true;
    struct Reset
    {
        ~Reset() { t_posting = false; }
    } reset;

    // Without roots of its own the connection takes the system's store as
    // Qt reads it: only the root the service's chain names, when needed.
    // With them, the handshake checks against these few first; a chain they
    // do not trust is checked once more against the whole system store
    // below. Reading all of the system's roots for every sale would cost
    // more than the signing and the network together.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Protocol versions older than TLS 1.2 are refused in the handshake.
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    if (!extraRootsDer.isEmpty()) {
        QList<QSslCertificate> roots;
        for (const QByteArray &der : extraRootsDer)
            roots += QSslCertificate::fromData(der, QSsl::Der);
        // Replaces the CA list for this request only; the system store is consulted again only
        // through the sslErrors handler below.
        tls.setCaCertificates(roots);
    }

    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", soapAction);
    // Redirects are not followed: a redirect comes back as its own HTTP status for the caller to
    // judge.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/2 is not offered, so the request goes as HTTP/1.1.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    // The manager lives on the stack; the reply is deleted explicitly on every path before the
    // manager goes out of scope.
    QNetworkAccessManager manager;
    manager.setProxy(proxy);
    QNetworkReply *reply = manager.post(request, body);
    if (!extraRootsDer.isEmpty()) {
        const QString host = url.host();
        // When the few given roots reject the chain, the peer's chain is verified again against
        // the system store for the service host; only when that finds no error are the TLS errors
        // ignored and the handshake allowed to go on.
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, host](const QList<QSslError> &errors) {
            const QList<QSslCertificate> chain = reply->sslConfiguration().peerCertificateChain();
            if (!chain.isEmpty() && QSslCertificate::verify(chain, host).isEmpty())
                reply->ignoreSslErrors(errors);
        });
    }
    // Records whether any request bytes went out; an error with nothing uploaded means the request
    // did not leave.
    bool left = false;
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&left](qint64 sent, qint64) {
        if (sent > 0)
            left = true;
    });

    QEventLoop loop;
    bool tooLarge = false;
    // Stops the wait as soon as the bytes received or the announced length pass 1 MiB, e.g. an
    // announced length of 2 000 000 quits at once, before the body is read.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (received > kMaxAnswerBytes || total > kMaxAnswerBytes) {
            tooLarge = true;
            loop.quit();
        }
    });
    // A precise timer keeps the limit close to the millisecond instead of allowing coarse timer
    // slack.
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    // The loop runs only while the reply is still open; excluding user input keeps clicks and keys
    // unhandled during the wait.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // On a timeout or an oversized answer, the loop is disconnected first so the abort's signals
    // cannot reach it, then the reply is aborted and deleted here.
    if (tooLarge || !reply->isFinished()) {
        QObject::disconnect(reply, nullptr, &loop, nullptr);
        reply->abort();
        delete reply;
        // An oversized answer means the request left and something answered, hence Lost with a
        // text; a plain timeout is TimedOut with no text.
        result.outcome = tooLarge ? Outcome::Lost : Outcome::TimedOut;
        if (tooLarge)
            result.error = QStringLiteral("odpověď služby EET je delší než %1 bajtů").arg(kMaxAnswerBytes);
        return result;
    }

    // Any HTTP status, an error status included, counts as Answered, so a SOAP fault's body still
    // reaches the caller.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        result.outcome = Outcome::Answered;
        result.httpStatus = status.toInt();
        result.body = reply->readAll();
    } else if (reply->error() != QNetworkReply::NoError) {
        const QString detail = reply->errorString();
        const auto error = reply->error();
        // Counts as not sent when nothing was uploaded, or when the error can only arise before
        // request bytes leave: a refusal, an unknown host, a TLS handshake failure, or any proxy
        // error in Qt's range from ProxyConnectionRefusedError to UnknownProxyError.
        const bool beforeSending = !left || error == QNetworkReply::ConnectionRefusedError
                                   || error == QNetworkReply::HostNotFoundError
                                   || error == QNetworkReply::SslHandshakeFailedError
                                   || (error >= QNetworkReply::ProxyConnectionRefusedError
                                       && error <= QNetworkReply::UnknownProxyError);
        result.outcome = beforeSending ? Outcome::NotSent : Outcome::Lost;
        result.error = beforeSending ? notSentText(error, url, proxy, detail)
                                     : QStringLiteral("spojení se službou EET se po odeslání zprávy přerušilo (%1)").arg(detail);
    } else {
        result.outcome = Outcome::Lost;
        result.error = QStringLiteral("služba EET neodpověděla protokolem HTTP");
    }
    delete reply;
    return result;
}

} // namespace kasolka::eet
