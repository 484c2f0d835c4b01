/*
 * Serves HTTP/1.1 over TLS for a ServiceHandler. HttpsServer wraps each accepted socket in a
 * Connection that is parented to the socket, so the Connection dies with it. A Connection buffers
 * incoming bytes, cuts out one head plus its Content-Length body at a time, passes the request to
 * the handler, and writes the serialised reply, optionally after the reply's delay. While a
 * delayed reply waits, m_busy stops further parsing, so replies keep request order. Framing errors
 * get a plain-text status, and the connection is closed.
 */
#include "eet/service/httpsserver.h"

#include "core/error.h"

#include <QSslSocket>
#include <QTimer>

namespace kasolka::eet::service {

namespace {

// These are the limits on the bytes before the blank line, on the Content-Length body, and on the
// idle time in milliseconds.
constexpr qsizetype kMaxHeadSize = 16 * 1024;
constexpr qsizetype kMaxBodySize = 1024 * 1024;
constexpr int kIdleMs = 30000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    // Codes not listed here still get a syntactically valid status line.
    default: return "Status";
    }
}

QByteArray serialise(const HttpReply &reply, bool close)
{
    // For example, status 404 gives "HTTP/1.1 404 Not Found\r\n".
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    // Content-Length is always computed from the body, so the handler does not set it.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &header : reply.headers)
        out += header.first + ": " + header.second + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    return out + "\r\n" + reply.body;
}

// One client's connection: reads requests, answers them in order.
class Connection : public QObject
{
public:
    Connection(QTcpSocket *socket, const ServiceHandler &handler, HttpsServer *server)
        : QObject(socket), m_socket(socket), m_handler(handler), m_server(server)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(kIdleMs);
        connect(&m_idle, &QTimer::timeout, m_socket, &QTcpSocket::disconnectFromHost);
        connect(m_socket, &QTcpSocket::readyRead, this, &Connection::read);
        connect(m_socket, &QTcpSocket::disconnected, m_socket, &QObject::deleteLater);
        m_idle.start();
        // This first read picks up any bytes that arrived before readyRead was connected.
        read();
    }

private:
    void read()
    {
        m_buffer += m_socket->readAll();
        // Any incoming bytes restart the idle countdown.
        m_idle.start();
        // The loop serves pipelined requests that are already buffered. It stops when the data is
        // incomplete, when a reply is delayed, or after fail().
        while (!m_busy && takeRequest()) {
        }
    }

    // Handles one complete request from the buffer; false when there is
    // none yet (or the connection is being closed).
    bool takeRequest()
    {
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // More than 16 KiB without the end of the head gets 413 rather than an unbounded wait.
            if (m_buffer.size() > kMaxHeadSize)
                fail(413);
            return false;
        }
        HttpRequest request;
        // The lines are split on "\n"; trimming afterwards drops each trailing "\r".
        const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        // For example, "POST /x HTTP/1.1" splits into exactly three parts, the last of which
        // starts with "HTTP/1.".
        if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
            fail(400);
            return false;
        }
        request.method = requestLine.at(0);
        request.target = requestLine.at(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            // A colon at index 0 or no colon skips the line. Header names are lower-cased so later
            // lookups are case-insensitive.
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        // Chunked or other transfer encodings are not decoded, so any such header is refused with
        // 411.
        if (request.headers.contains("transfer-encoding")) {
            fail(411);
            return false;
        }
        bool numeric = true;
        // A missing Content-Length means an empty body.
        const qlonglong length = request.headers.value("content-length", "0").toLongLong(&numeric);
        if (!numeric || length < 0) {
            fail(400);
            return false;
        }
        if (length > kMaxBodySize) {
            fail(413);
            return false;
        }
        // For example, with headEnd 100 and length 50, 154 bytes must be buffered: 100 head bytes,
        // 4 for "\r\n\r\n" and 50 body bytes.
        if (m_buffer.size() < headEnd + 4 + length) {
            // curl and SOAP tools wait for this before sending the body.
            if (!m_continued && request.headers.value("expect").toLower() == "100-continue") {
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                m_continued = true;
            }
            return false;
        }
        m_continued = false;
        request.body = m_buffer.mid(headEnd + 4, length);
        // Only the consumed bytes are removed, which keeps any next pipelined request at the
        // front.
        m_buffer.remove(0, headEnd + 4 + length);
        // An HTTP/1.0 request always closes, whatever its Connection header says.
        const bool close = request.headers.value("connection").toLower() == "close"
                           || requestLine.at(2) == "HTTP/1.0";
        respond(request, close);
        return true;
    }

    void respond(const HttpRequest &request, bool close)
    {
        HttpReply reply;
        // Only core::Error becomes a 500 reply; any other exception leaves this method.
        try {
            reply = m_handler.handle(request);
        } catch (const core::Error &error) {
            reply = HttpReply();
            reply.status = 500;
            reply.contentType = "text/plain; charset=utf-8";
            reply.body = error.message().toUtf8() + '\n';
            reply.log = QStringLiteral("chyba služby: %1").arg(error.message());
        }
        if (!reply.log.isEmpty())
            emit m_server->logLine(reply.log);
        const QByteArray bytes = serialise(reply, close);
        if (reply.delayMs <= 0) {
            send(bytes, close);
            return;
        }
        // While the delay runs, the idle timer is off so the connection is not dropped mid-wait,
        // and m_busy holds back requests that arrive meanwhile.
        m_busy = true;
        m_idle.stop();
        // The lambda's context is this, so Qt drops the call if the connection is destroyed first.
        QTimer::singleShot(reply.delayMs, this, [this, bytes, close] {
            m_busy = false;
            send(bytes, close);
            // This picks up the requests buffered during the delay.
            if (!close)
                read();
        });
    }

    void send(const QByteArray &bytes, bool close)
    {
        m_socket->write(bytes);
        m_idle.start();
        if (close)
            m_socket->disconnectFromHost();
    }

    void fail(int status)
    {
        HttpReply reply;
        reply.status = status;
        reply.contentType = "text/plain; charset=utf-8";
        reply.body = reasonPhrase(status) + '\n';
        // Clearing the buffer and setting m_busy ensure nothing more is parsed before the socket
        // closes.
        m_buffer.clear();
        m_busy = true;
        send(serialise(reply, true), true);
    }

    QTcpSocket *m_socket;
    const ServiceHandler &m_handler;
    HttpsServer *m_server;
    QByteArray m_buffer;
    QTimer m_idle;
    bool m_busy = false;
    bool m_continued = false;
};

} // namespace

HttpsServer::HttpsServer(const ServiceHandler &handler, const QSslConfiguration &tls, QObject *parent)
    : QObject(parent), m_handler(handler)
{
    m_server.setSslConfiguration(tls);
    // QSslServer queues a socket as pending only after its TLS handshake, so each Connection
    // starts on an encrypted socket.
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpsServer::accept);
}

bool HttpsServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void HttpsServer::accept()
{
    // One signal can stand for several sockets, so the queue is drained. Each Connection is owned
    // by its socket.
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new Connection(socket, m_handler, this);
}

} // namespace kasolka::eet::service
