#pragma once

// A small HTTP server for the tests, on 127.0.0.1 and a free port, run by
// the test's own event loop. Each path answers as set with answer(); other
// paths get 404. Every connection is closed after its answer.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class TestHttpServer : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        // Bytes of the body sent; the rest is never sent. -1: all.
        qsizetype sendOnly = -1;
        // After sending, the connection stays open (a transfer that hangs).
        bool hold = false;
        QByteArray extraHeaders;
    };

    TestHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    ~TestHttpServer() override
    {
        for (const QPointer<QTcpSocket> &socket : m_held) {
            if (socket)
                socket->abort();
        }
    }

    bool isListening() const { return m_server.isListening(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }

    void answer(const QByteArray &path, const Answer &a) { m_answers[path] = a; }
    void answer(const QByteArray &path, const QByteArray &body)
    {
        Answer a;
        a.body = body;
        m_answers[path] = a;
    }

    // The request heads received, in order.
    QList<QByteArray> requests;
    // The paths requested, in order.
    QList<QByteArray> paths;

    // Closes the connections kept open.
    void releaseHeld()
    {
        for (const QPointer<QTcpSocket> &socket : m_held) {
            if (socket)
                socket->disconnectFromHost();
        }
        m_held.clear();
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            buffer->clear();
            requests << head;
            const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
            QByteArray path = requestLine.size() > 1 ? requestLine[1] : QByteArray();
            // A request through a proxy names the whole address.
            if (path.startsWith("http://"))
                path = path.mid(path.indexOf('/', 7));
            paths << path;
            Answer missing;
            missing.status = 404;
            missing.reason = "Not Found";
            missing.body = "not found";
            const Answer a = m_answers.value(path, missing);
            QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
            out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
            out += "Content-Type: application/octet-stream\r\n";
            out += a.extraHeaders;
            if (!a.hold)
                out += "Connection: close\r\n";
            out += "\r\n";
            out += a.sendOnly < 0 ? a.body : a.body.left(a.sendOnly);
            socket->write(out);
            if (a.hold)
                m_held << socket;
            else
                socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<QPointer<QTcpSocket>> m_held;
};
