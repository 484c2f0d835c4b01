/*
 * Checks that only one instance of the program runs per user. The first start runs a local socket
 * server in a folder private to the user, and a later start connects to it, hands over its command
 * line and a number, and reads back whether to end or continue. startAnother runs that later start
 * on a worker thread while the main thread's event loop lets the first instance serve it. init
 * gives each row a new temporary folder, so a socket named m_name never outlives a row. Other
 * tests cover the static helpers instanceName, answer and defaultFolder, folders that others can
 * reach, idle connections and peers run as another user.
 */
#include "app/instancemanager.h"
#include "core/error.h"

#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalSocket>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kasolka;
using app::InstanceManager;
using Outcome = InstanceManager::Outcome;

// Registers Outcome as a metatype, which addColumn and QFETCH need to use it as a data column.
Q_DECLARE_METATYPE(InstanceManager::Outcome)

class TstInstanceManager : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and every data row; each slot ending in _data
    // supplies the rows for the slot of the same name.
    void init();
    void name();
    void answer_data();
    void answer();
    void laterStartHandsOver_data();
    void laterStartHandsOver();
    void leftoverSocketDoesNotBlock_data();
    void leftoverSocketDoesNotBlock();
    void folderOfOthersRefused_data();
    void folderOfOthersRefused();
    void defaultFolderIsTheUsersOwn();
    void silentConnectionDropped();
    void otherUserNotListenedTo();

private:
    // Starts another instance on its own thread (it waits for the answer
    // the way another process would) while this one serves it.
    Outcome startAnother(const QStringList &commandLine, quint32 number);

    // Replaced in every init. The old QTemporaryDir removes its folder, leftover socket files
    // included, when the pointer lets it go.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The server name used by both the first instance and the one startAnother builds, so both
    // meet at the same path; leftoverSocketDoesNotBlock builds that path itself as folder plus
    // this name.
    const QString m_name = QStringLiteral("Lumo_Instance_Manager_tst");
};

// A failed QVERIFY here fails the row before its test body runs.
void TstInstanceManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// instanceName keeps only the program's base name, without folder or extension, and keeps its
// case: "/usr/bin/kasolka" gives "kasolka" and the Windows path gives "KasolkaEET", each after the
// same fixed prefix.
void TstInstanceManager::name()
{
    QCOMPARE(InstanceManager::instanceName(QStringLiteral("/usr/bin/kasolka")),
             QStringLiteral("Lumo_Instance_Manager_kasolka"));
    QCOMPARE(InstanceManager::instanceName(QStringLiteral("C:/Program Files/Kasolka/KasolkaEET.exe")),
             QStringLiteral("Lumo_Instance_Manager_KasolkaEET"));
}

// answer gives the code the first instance replies with: 0 only when the window is registered and
// the start's number is not zero, and 1 in the other three cases.
void TstInstanceManager::answer_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<quint32>("number");
    QTest::addColumn<qint32>("expected");

    QTest::newRow("window not yet there") << false << 0u << 1;
    QTest::newRow("window not yet there, automation") << false << 1u << 1;
    QTest::newRow("window there") << true << 0u << 1;
    QTest::newRow("window there, automation") << true << 1u << 0;
}

void TstInstanceManager::answer()
{
    QFETCH(bool, registered);
    QFETCH(quint32, number);
    QFETCH(qint32, expected);
    QCOMPARE(InstanceManager::answer(registered, number), expected);
}

// The result stays First unless start sets something else. The later instance is built, used and
// destroyed inside the thread, while the first instance's server stays on this thread.
Outcome TstInstanceManager::startAnother(const QStringList &commandLine, quint32 number)
{
    Outcome outcome = Outcome::First;
    const QString folder = m_dir->path();
    QThread *thread = QThread::create([&] {
        InstanceManager other(m_name, folder);
        outcome = other.start(commandLine, number);
    });
    // The first instance serves only from this thread's event loop, so waiting on the thread
    // without running events would leave the later start unanswered. finished reaches the loop as
    // a queued call, so a thread that ends before exec starts still quits the loop.
    QEventLoop loop;
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // wait makes sure the thread has fully returned before it is deleted, and outcome, written
    // through the reference, is read only after that.
    thread->wait();
    delete thread;
    return outcome;
}

// Each row starts a second instance with an input argument. Before registration the start ends and
// nothing is brought to the front. After registration the callback runs once. Only the start with
// number 1 after registration continues, which is the one case where answer_data expects 0.
void TstInstanceManager::laterStartHandsOver_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<quint32>("number");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("broughtToFront");

    QTest::newRow("before the window registers") << false << 0u << Outcome::End << 0;
    QTest::newRow("after the window registers") << true << 0u << Outcome::End << 1;
    QTest::newRow("automation start after it registers") << true << 1u << Outcome::Continue << 1;
}

void TstInstanceManager::laterStartHandsOver()
{
    QFETCH(bool, registered);
    QFETCH(quint32, number);
    QFETCH(Outcome, outcome);
    QFETCH(int, broughtToFront);

    // No server exists yet, so this start becomes First. registerWindow then installs the callback
    // that a later start triggers.
    InstanceManager first(m_name, m_dir->path());
    QCOMPARE(first.start({QStringLiteral("kasolka")}), Outcome::First);
    int calls = 0;
    if (registered)
        first.registerWindow([&] { ++calls; });

    const QStringList commandLine{QStringLiteral("kasolka"), QStringLiteral("-IN:vstup.txt")};
    QCOMPARE(startAnother(commandLine, number), outcome);
    QCOMPARE(calls, broughtToFront);
    // The first instance keeps the later start's command line and number in every row, even before
    // any window is registered.
    QCOMPARE(first.receivedCommandLine(), commandLine);
    QCOMPARE(first.receivedNumber(), number);
}

void TstInstanceManager::leftoverSocketDoesNotBlock_data()
{
    QTest::addColumn<bool>("socket");
    QTest::newRow("socket of a crashed instance") << true;
    QTest::newRow("ordinary file in its place") << false;
}

// Either kind of leftover takes the exact socket path. The first instance must still become First
// and then be reachable by a later start.
void TstInstanceManager::leftoverSocketDoesNotBlock()
{
    QFETCH(bool, socket);
    const QString path = m_dir->filePath(m_name);
    if (socket) {
        // Bound and never removed: what a killed process leaves behind.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        // sun_path has a fixed size, and qstrncpy cuts longer text and ends it with a zero. A
        // temporary path too long for it would be bound elsewhere, and the exists check below
        // would then fail.
        qstrncpy(address.sun_path, native.constData(), sizeof(address.sun_path));
        // bind creates the socket file. Closing without unlinking leaves the file behind with
        // nothing listening, so a connect to it is refused.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    } else {
        // Opening for writing creates an empty regular file, which is closed when file goes out of
        // scope at the brace.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::exists(path));

    InstanceManager first(m_name, m_dir->path());
    QCOMPARE(first.start({QStringLiteral("kasolka")}), Outcome::First);
    first.registerWindow([] {});
    // The reply End shows that the later start reached this instance's server and not the
    // leftover.
    QCOMPARE(startAnother({QStringLiteral("kasolka")}, 0), Outcome::End);
}

// The socket lives only in a folder that is the user's own and closed to
// others: another user who made the folder first could listen there.
void TstInstanceManager::folderOfOthersRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("open to the group") << "group";
    QTest::newRow("open to everybody") << "everybody";
    QTest::newRow("a link to a private folder") << "link";
    QTest::newRow("another user's folder") << "foreign";
}

// Each row makes a "runtime" folder and opens it up one way: group access (0770), world-writable
// with the sticky bit (01777), a private 0700 folder reached through a symbolic link, or a 0700
// folder handed to uid 65534. start must throw core::Error in every row.
void TstInstanceManager::folderOfOthersRefused()
{
    QFETCH(QString, kind);
    const QString folder = m_dir->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(folder));
    if (kind == QLatin1String("group")) {
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0770), 0);
    } else if (kind == QLatin1String("everybody")) {
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    } else if (kind == QLatin1String("link")) {
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        // The manager gets the link's path. The folder behind it is private, so only the link
        // makes this row a refusal.
        QVERIFY(QFile::link(folder, m_dir->filePath(QStringLiteral("link"))));
    } else {
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        // Changing the owner needs root; the QSKIP above ends the row for other users before any
        // chmod.
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }
    const QString used = kind == QLatin1String("link") ? m_dir->filePath(QStringLiteral("link")) : folder;
    InstanceManager first(m_name, used);
    QVERIFY_THROWS_EXCEPTION(core::Error, first.start({QStringLiteral("kasolka")}));
    // The check looks in the real folder, also for the link row, so it shows that the refusal came
    // before any socket was bound there.
    QVERIFY(!QFile::exists(QDir(folder).filePath(m_name)));
}

// defaultFolder takes XDG_RUNTIME_DIR only when that folder is closed to others. Otherwise, and
// when the variable is unset, it falls back to the temporary folder plus "/kasolka-" and the
// effective user id; with tempPath "/tmp" and uid 1000 that is "/tmp/kasolka-1000".
void TstInstanceManager::defaultFolderIsTheUsersOwn()
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString own = QDir::tempPath() + QStringLiteral("/kasolka-%1").arg(::geteuid());

    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(InstanceManager::defaultFolder(), own);

    // A runtime folder others may enter is not taken.
    const QString open = m_dir->filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkdir(open));
    QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    QCOMPARE(InstanceManager::defaultFolder(), own);

    const QString closed = m_dir->filePath(QStringLiteral("closed"));
    QVERIFY(QDir().mkdir(closed));
    QCOMPARE(::chmod(QFile::encodeName(closed).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(closed));
    // A 0700 folder is taken exactly as given.
    QCOMPARE(InstanceManager::defaultFolder(), closed);

    // The folder made in the temporary folder is closed to others.
    const QString made = m_dir->filePath(QStringLiteral("made"));
    // made does not exist yet, so start creates it. The mask below picks out the six group and
    // other permission bits, and all must be clear.
    InstanceManager first(m_name, made);
    QCOMPARE(first.start({QStringLiteral("kasolka")}), Outcome::First);
    QCOMPARE(QFileInfo(made).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                              | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFileDevice::Permissions());

    // isNull tells an unset variable from one set to an empty value, so the environment is put
    // back as it was found.
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

// A connection that sends nothing is dropped after a while: hundreds of
// them cannot keep the instance's files open.
void TstInstanceManager::silentConnectionDropped()
{
    // The idle timeout is in milliseconds and is set before start; 100 ms keeps the wait below
    // short.
    InstanceManager first(m_name, m_dir->path());
    first.setIdleTimeout(100);
    QCOMPARE(first.start({QStringLiteral("kasolka")}), Outcome::First);
    QList<QLocalSocket *> silent;
    for (int i = 0; i < 5; ++i) {
        auto *socket = new QLocalSocket(this);
        socket->connectToServer(first.serverPath());
        QVERIFY(socket->waitForConnected(1000));
        silent << socket;
    }
    // QTRY polls while it processes events, and that is what lets the server on this thread notice
    // the idle clients and close them. Each client must reach UnconnectedState within 5 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(silent.cbegin(), silent.cend(),
                                         [](QLocalSocket *s) { return s->state() == QLocalSocket::UnconnectedState; }),
                             5000);
    qDeleteAll(silent);
    // A real start is still served.
    first.registerWindow([] {});
    QCOMPARE(startAnother({QStringLiteral("kasolka")}, 0), Outcome::End);
}

// A process of another user that reaches the socket anyway (a folder
// opened by hand) is not listened to: it gets no answer and hands nothing.
void TstInstanceManager::otherUserNotListenedTo()
{
    if (::geteuid() != 0)
        QSKIP("only root can run a process as another user");
    InstanceManager first(m_name, m_dir->path());
    QCOMPARE(first.start({QStringLiteral("kasolka")}), Outcome::First);
    first.registerWindow([] {});
    // 0711 lets the other user pass through the folder to the socket without listing it, and 0777
    // on the socket lets connect through. The refusal can then come only from the server itself.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0711), 0);
    QCOMPARE(::chmod(QFile::encodeName(first.serverPath()).constData(), 0777), 0);

    QByteArray message;
    {
        // The message is built in the parent with the Qt_6_4 stream format, the number first and
        // then the command line, so the child only has to send raw bytes.
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint32(0) << QStringList{QStringLiteral("kasolka"), QStringLiteral("-IN:cizi.txt")};
    }
    const QByteArray path = QFile::encodeName(first.serverPath());
    // A parent that ignores its children's ends would leave none to wait for.
    ::signal(SIGCHLD, SIG_DFL);
    // The child sets its group before its user, because after giving up root it could no longer
    // change its group. Exit codes 3, 4 and 5 mark failures before the message is written; 0 and 1
    // tell whether any reply came.
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls safe after fork: no Qt here.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            ::_exit(4);
        if (::write(fd, message.constData(), size_t(message.size())) != message.size())
            ::_exit(5);
        // read blocks until the server answers or closes the connection. More than zero bytes
        // means an answer (exit 0); zero or an error means the connection was closed unanswered
        // (exit 1).
        char reply[4];
        ::_exit(::read(fd, reply, sizeof reply) > 0 ? 0 : 1);
    }
    QVERIFY(child > 0);
    int status = -1;
    bool ended = false;
    // ended latches after the first successful waitpid, so QTRY's later calls never wait on a
    // child that is already reaped. WNOHANG keeps each poll from blocking the event loop that the
    // server needs.
    const auto reap = [&] { return ended = ended || ::waitpid(child, &status, WNOHANG) == child; };
    QTRY_VERIFY_WITH_TIMEOUT(reap(), 10000);
    // WIFEXITED fails the test if the child was ended by a signal instead of exiting.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 1); // connected, answered nothing
    // Nothing from the other user was stored as a handed-over command line.
    QCOMPARE(first.receivedCommandLine(), QStringList());
}

// A QCoreApplication is enough, because the instance manager is tested without widgets.
QTEST_GUILESS_MAIN(TstInstanceManager)
#include "tst_instancemanager.moc"
