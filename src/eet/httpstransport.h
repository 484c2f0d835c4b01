#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

namespace kasolka::eet {

// One SOAP POST over HTTPS (TLS 1.2 or later; the given roots or the
// system's trust store), waited for on the caller's thread: a local event loop
// that excludes user input keeps windows repainting, and a timer ends the
// wait at the limit whatever the network does. Not re-entrant: a post
// while another is waited for on the same thread is refused at once.
class HttpsTransport
{
public:
    enum class Outcome {
        Answered,      // an HTTP answer came: httpStatus, body
        NotSent,       // no connection, TLS, proxy: the request did not leave
        Lost,          // the connection broke after the request left
        TimedOut,
        Busy,          // another post is being waited for
    };
    struct Result
    {
        Outcome outcome = Outcome::NotSent;
        int httpStatus = 0;
        QByteArray body;
        QString error;            // Czech, for NotSent and Lost
    };

    QUrl url;
    QList<QByteArray> extraRootsDer;
    QNetworkProxy proxy = QNetworkProxy(QNetworkProxy::DefaultProxy);
    QByteArray soapAction;

    Result post(const QByteArray &body, int limitMs) const;
};

} // namespace kasolka::eet
