#include "instancemanager.h"

#include "core/error.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kasolka::app {

namespace {

// The handed-over message: number, then the command line. The answer is
// one qint32.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

// A command line longer than this is no command line of ours.
constexpr qint64 kMaxMessage = 1024 * 1024;

// The folder is a real folder (no link), the user's own, and nobody else
// may enter it.
bool isPrivateFolder(const QString &folder)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

bool InstanceManager::isOwnPeer(qintptr descriptor)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}

QString InstanceManager::instanceName(const QString &programFilePath)
{
    return QStringLiteral("Lumo_Instance_Manager_") + QFileInfo(programFilePath).completeBaseName();
}

QString InstanceManager::defaultFolder()
{
    // The session's runtime folder when it is the user's own; otherwise a
    // folder of the user's own in the temporary folder, never the shared
    // temporary folder itself.
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    return QDir::tempPath() + QStringLiteral("/kasolka-%1").arg(::geteuid());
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

void InstanceManager::ensurePrivateFolder() const
{
    // Made for the user alone; a folder that is already there must be the
    // user's own and closed to others, or another user could listen in.
    if (!QFileInfo::exists(m_folder)) {
        QDir().mkpath(QFileInfo(m_folder).absolutePath());
        ::mkdir(QFile::encodeName(m_folder).constData(), 0700);
    }
    if (!isPrivateFolder(m_folder)) {
        throw core::Error(QStringLiteral("Složka „%1“, ve které se spuštěný program domlouvá s dalším spuštěním, "
                                         "nepatří vám nebo do ní mohou i jiní uživatelé. Program ji z bezpečnostních "
                                         "důvodů nepoužije. Nastavte proměnnou XDG_RUNTIME_DIR na vlastní složku "
                                         "s právy jen pro vás (700), nebo složku smažte.")
                              .arg(QDir::toNativeSeparators(m_folder)));
    }
}

InstanceManager::Outcome InstanceManager::start(const QStringList &commandLine, quint32 number)
{
    ensurePrivateFolder();
    QLockFile lock(serverPath() + QStringLiteral(".lock"));
    if (!lock.tryLock(kWaitMs)) {
        if (lock.error() == QLockFile::LockFailedError)
            return Outcome::End;
        throw core::Error(QStringLiteral("Unable to register IMWndClass"));
    }

    QLocalSocket socket;
    socket.connectToServer(serverPath());
    if (socket.waitForConnected(kWaitMs)) {
        // Only an instance of the same user gets the command line.
        if (!isOwnPeer(socket.socketDescriptor()))
            throw core::Error(QStringLiteral("Unable to FindWindow"));
        return handOver(socket, commandLine, number);
    }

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
        // Another user's process is not listened to.
        if (!isOwnPeer(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A start hands its command line over at once; a connection that
        // says nothing is dropped, so none can keep files open for ever.
        QTimer::singleShot(m_idleTimeoutMs, socket, [socket] {
            if (socket->state() == QLocalSocket::ConnectedState)
                socket->abort();
        });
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
    if (!in.commitTransaction()) {
        if (socket->bytesAvailable() > kMaxMessage)
            socket->abort();
        return; // the rest is still on its way
    }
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
