#pragma once

#include "eet/service/servicehandler.h"

#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>

namespace kasolka::eet::service {

// A small HTTPS/1.1 server for the service's handler: requests with a
// Content-Length body (at most 1 MiB; more is 413 and the connection is
// closed), kept-alive connections answered one request after another, an
// idle connection closed after 30 seconds. Runs in the thread's event loop;
// a reply's delay does not hold up other connections.
class HttpsServer : public QObject
{
    Q_OBJECT
public:
    HttpsServer(const ServiceHandler &handler, const QSslConfiguration &tls, QObject *parent = nullptr);

    // False with errorString() when the address cannot be listened on.
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

signals:
    void logLine(const QString &line);

private:
    void accept();

    const ServiceHandler &m_handler;
    QSslServer m_server;
};

} // namespace kasolka::eet::service
