#include "instancemanager.h"

#include "core/error.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace kasolka::app {

namespace {

// The handed-over message: number, then the command line. The answer is
// one qint32.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

} // namespace

QString InstanceManager::instanceName(const QString &programFilePath)
{
    return QStringLiteral("Lumo_Instance_Manager_") + QFileInfo(programFilePath).completeBaseName();
}

QString InstanceManager::defaultFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

InstanceManager::InstanceManager(const QString &name, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_folder(folder)
{
}

InstanceManager::~InstanceManager()
{
    if (m_server)
        m_server->close();
}

QString InstanceManager::serverPath() const
{
    return QDir(m_folder).filePath(m_name);
}

qint32 InstanceManager::answer(bool registered, quint32 number)
{
    if (!registered)
        return 1;
    return number == 1 ? 0 : 1;
}

InstanceManager::Outcome InstanceManager::start(const QStringList &commandLine, quint32 number)
{
    QDir().mkpath(m_folder);
    QLockFile lock(serverPath() + QStringLiteral(".lock"));
    if (!lock.tryLock(kWaitMs)) {
        if (lock.error() == QLockFile::LockFailedError)
            return Outcome::End;
        throw core::Error(QStringLiteral("Unable to register IMWndClass"));
    }

    QLocalSocket socket;
    socket.connectToServer(serverPath());
    if (socket.waitForConnected(kWaitMs))
        return handOver(socket, commandLine, number);

    // Nobody listens: no socket, or one left by an instance that crashed.
    QLocalServer::removeServer(serverPath());
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverPath())) {
        delete server;
        throw core::Error(QStringLiteral("Unable to CreateWindow"));
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceManager::onNewConnection);
    return Outcome::First;
}

InstanceManager::Outcome InstanceManager::handOver(QLocalSocket &socket, const QStringList &commandLine,
                                                    quint32 number)
{
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << number << commandLine;
    }
    socket.write(message);

    QDeadlineTimer deadline(kWaitMs);
    QDataStream in(&socket);
    in.setVersion(kStreamVersion);
    while (!deadline.hasExpired()) {
        in.startTransaction();
        qint32 reply = 0;
        in >> reply;
        if (in.commitTransaction())
            return reply > 0 ? Outcome::End : Outcome::Continue;
        if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        socket.waitForReadyRead(int(deadline.remainingTime()));
    }
    // The other instance runs but did not answer: it is busy, not gone.
    return Outcome::End;
}

void InstanceManager::registerWindow(std::function<void()> bringToFront)
{
    m_bringToFront = std::move(bringToFront);
}

void InstanceManager::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void InstanceManager::onReadyRead(QLocalSocket *socket)
{
    QDataStream in(socket);
    in.setVersion(kStreamVersion);
    in.startTransaction();
    quint32 number = 0;
    QStringList commandLine;
    in >> number >> commandLine;
    if (!in.commitTransaction())
        return; // the rest is still on its way
    m_received = commandLine;
    m_receivedNumber = number;
    const bool wasRegistered = registered();
    if (m_bringToFront)
        m_bringToFront();

    QByteArray reply;
    {
        QDataStream out(&reply, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << answer(wasRegistered, number);
    }
    socket->write(reply);
    socket->flush();
    socket->disconnectFromServer();
    emit handedOver();
}

} // namespace kasolka::app
