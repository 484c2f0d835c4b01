#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace kasolka::app {

// One instance of the program per user. The first instance listens on a
// local socket named after the program; a later start connects to it,
// hands over its command line and ends when the first one says so. The
// running instance then brings its main window to the front.
//
// A lock file beside the socket plays the named mutex: it is held only
// while an instance checks for another one and starts listening, so two
// starts at the same moment cannot both become the first. A socket left
// behind by a crashed instance answers no connection; it is removed and
// the new start becomes the first.
//
// Errors: start() throws core::Error with a Czech text when the folder is
// not the user's own, "Unable to register IMWndClass" when the lock cannot
// be taken for another reason than a running check, "Unable to
// FindWindow" when the instance listening runs as another user, and
// "Unable to CreateWindow" when the first instance cannot listen.
// GUI thread only.
class InstanceManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWaitMs = 5000;

    // "Lumo_Instance_Manager_" followed by the program file's name without
    // its extension.
    static QString instanceName(const QString &programFilePath);

    // The folder of the socket and the lock: the user's own runtime folder
    // (XDG_RUNTIME_DIR) when it is the user's alone, else a folder
    // "kasolka-<uid>" in the temporary folder, so users of one machine
    // never meet. start() makes it (mode 700) or refuses one that is not
    // the user's own and closed to others.
    static QString defaultFolder();

    // The process at the other end of a local socket runs as this user.
    static bool isOwnPeer(qintptr descriptor);

    // How long a connection may stay silent before it is dropped.
    void setIdleTimeout(int ms) { m_idleTimeoutMs = ms; }

    InstanceManager(const QString &name, const QString &folder, QObject *parent = nullptr);
    ~InstanceManager() override;

    enum class Outcome {
        First,    // no other instance: this one listens now
        Continue, // another instance runs and let this one go on
        End,      // another instance runs (or did not answer in time): end with exit code 0
    };

    // The single-instance check. `number` is 1 for a start that serves an
    // automation client, else 0.
    Outcome start(const QStringList &commandLine, quint32 number = 0);

    // The main window registers its bring-to-front call once it exists.
    // Before that every start that reaches the first instance is told to
    // end; afterwards only a start with number 1 may go on.
    void registerWindow(std::function<void()> bringToFront);
    bool registered() const { return bool(m_bringToFront); }

    // What the first instance answers a start with `number`: greater than
    // zero tells it to end.
    static qint32 answer(bool registered, quint32 number);

    // The last command line and number handed over (nothing else uses them).
    QStringList receivedCommandLine() const { return m_received; }
    quint32 receivedNumber() const { return m_receivedNumber; }

    QString serverPath() const;

signals:
    void handedOver();

private:
    void ensurePrivateFolder() const;
    Outcome handOver(QLocalSocket &socket, const QStringList &commandLine, quint32 number);
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QString m_name;
    QString m_folder;
    QLocalServer *m_server = nullptr;
    std::function<void()> m_bringToFront;
    QStringList m_received;
    quint32 m_receivedNumber = 0;
    int m_idleTimeoutMs = 3000;
};

} // namespace kasolka::app
