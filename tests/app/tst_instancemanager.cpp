#include "app/instancemanager.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kasolka;
using app::InstanceManager;
using Outcome = InstanceManager::Outcome;

Q_DECLARE_METATYPE(InstanceManager::Outcome)

class TstInstanceManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void name();
    void answer_data();
    void answer();
    void laterStartHandsOver_data();
    void laterStartHandsOver();
    void leftoverSocketDoesNotBlock_data();
    void leftoverSocketDoesNotBlock();

private:
    // Starts another instance on its own thread (it waits for the answer
    // the way another process would) while this one serves it.
    Outcome startAnother(const QStringList &commandLine, quint32 number);

    std::unique_ptr<QTemporaryDir> m_dir;
    const QString m_name = QStringLiteral("Lumo_Instance_Manager_tst");
};

void TstInstanceManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstInstanceManager::name()
{
    QCOMPARE(InstanceManager::instanceName(QStringLiteral("/usr/bin/kasolka")),
             QStringLiteral("Lumo_Instance_Manager_kasolka"));
    QCOMPARE(InstanceManager::instanceName(QStringLiteral("C:/Program Files/Kasolka/KasolkaEET.exe")),
             QStringLiteral("Lumo_Instance_Manager_KasolkaEET"));
}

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

Outcome TstInstanceManager::startAnother(const QStringList &commandLine, quint32 number)
{
    Outcome outcome = Outcome::First;
    const QString folder = m_dir->path();
    QThread *thread = QThread::create([&] {
        InstanceManager other(m_name, folder);
        outcome = other.start(commandLine, number);
    });
    QEventLoop loop;
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
    return outcome;
}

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

    InstanceManager first(m_name, m_dir->path());
    QCOMPARE(first.start({QStringLiteral("kasolka")}), Outcome::First);
    int calls = 0;
    if (registered)
        first.registerWindow([&] { ++calls; });

    const QStringList commandLine{QStringLiteral("kasolka"), QStringLiteral("-IN:vstup.txt")};
    QCOMPARE(startAnother(commandLine, number), outcome);
    QCOMPARE(calls, broughtToFront);
    QCOMPARE(first.receivedCommandLine(), commandLine);
    QCOMPARE(first.receivedNumber(), number);
}

void TstInstanceManager::leftoverSocketDoesNotBlock_data()
{
    QTest::addColumn<bool>("socket");
    QTest::newRow("socket of a crashed instance") << true;
    QTest::newRow("ordinary file in its place") << false;
}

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
        qstrncpy(address.sun_path, native.constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::exists(path));

    InstanceManager first(m_name, m_dir->path());
    QCOMPARE(first.start({QStringLiteral("kasolka")}), Outcome::First);
    first.registerWindow([] {});
    QCOMPARE(startAnother({QStringLiteral("kasolka")}, 0), Outcome::End);
}

QTEST_GUILESS_MAIN(TstInstanceManager)
#include "tst_instancemanager.moc"
