#pragma once

// A throw-away PostgreSQL server for tests: a cluster made by initdb in a
// temporary folder, listening only on a Unix socket in that folder, run as
// the user "postgres" when the tests run as root (the server refuses
// root), stopped by its process id when the object goes.

#include "data/databaselocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace kasolka::testing {

class PgServer
{
public:
    ~PgServer() { stop(); }

    // Makes the cluster and starts the server; false with errorString()
    // when PostgreSQL is not installed or does not start.
    bool start()
    {
        if (m_pid > 0)
            return true;
        const QString bin = binDir();
        if (bin.isEmpty())
            return failed(QStringLiteral("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/postgres)"));
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kasolka-pg-XXXXXX"));
        if (!m_dir->isValid())
            return failed(QStringLiteral("no temporary folder"));
        m_root = m_dir->path();
        QDir().mkpath(socketDir());
        if (::geteuid() == 0) {
            const passwd *pg = ::getpwnam("postgres");
            if (!pg)
                return failed(QStringLiteral("running as root and there is no user postgres"));
            m_uid = pg->pw_uid;
            m_gid = pg->pw_gid;
            for (const QString &path : {m_root, socketDir()})
                if (::chown(QFile::encodeName(path).constData(), m_uid, m_gid) != 0)
                    return failed(QStringLiteral("cannot give %1 to postgres").arg(path));
        }
        QProcess initdb;
        initdb.setWorkingDirectory(m_root);
        initdb.setProcessChannelMode(QProcess::MergedChannels);
        run(initdb, bin + QStringLiteral("/initdb"),
            {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QStringLiteral("postgres"),
             QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
             QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")});
        if (!initdb.waitForFinished(120000) || initdb.exitCode() != 0)
            return failed(QStringLiteral("initdb failed: ") + QString::fromLocal8Bit(initdb.readAll()));

        return startServer();
    }

    // Stops the server (fast shutdown) and waits for it to end.
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(pid_t(m_pid), SIGINT);
        if (!m_server->waitForFinished(30000)) {
            ::kill(pid_t(m_pid), SIGKILL);
            m_server->waitForFinished(5000);
        }
        m_pid = 0;
        m_server.reset();
    }

    // A setting the server starts with after the tests' own, which it
    // overrides ("fsync=on" for a server as durable as a shop's); takes
    // effect at the next start or restart.
    void addSetting(const QString &setting) { m_settings << setting; }

    // Stops and starts the same cluster again (a server that restarts).
    bool restart()
    {
        stop();
        return startServer();
    }

    // A fresh database on the server, as a company's "[databaze]" names it.
    data::DatabaseLocation newCompanyDatabase()
    {
        data::DatabaseLocation where;
        where.engine = data::DatabaseLocation::Engine::PostgreSQL;
        where.host = socketDir();
        where.port = port();
        where.user = user();
        where.database = createDatabase();
        return where;
    }

    // A new empty database on the server, its name. Its own collation is
    // Czech, as on a shop's server set up in Czech.
    QString createDatabase()
    {
        static int n = 0;
        const QString name = QStringLiteral("kasolka_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
        admin(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'cs-CZ'").arg(name));
        return name;
    }

    // Runs a statement as the server's superuser on database "postgres".
    void admin(const QString &sql)
    {
        const QString connection = QStringLiteral("pgadmin-") + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            db.setHostName(socketDir());
            db.setPort(port());
            db.setUserName(QStringLiteral("postgres"));
            db.setDatabaseName(QStringLiteral("postgres"));
            if (!db.open())
                qFatal("PostgreSQL: %s", qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            if (!q.exec(sql))
                qFatal("PostgreSQL: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(connection);
    }

    QString socketDir() const { return m_root + QStringLiteral("/socket"); }
    int port() const { return 5432; }
    QString user() const { return QStringLiteral("postgres"); }
    QString errorString() const { return m_error; }
    QString log() const
    {
        QFile f(m_root + QStringLiteral("/server.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    static QString binDir()
    {
        const QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
            if (QFile::exists(bin + QStringLiteral("/postgres")))
                return bin;
        }
        return QString();
    }

private:
    QString dataDir() const { return m_root + QStringLiteral("/data"); }

    // Starts `program` as the user postgres when running as root: the
    // process itself changes its user before it runs the program, so its
    // id is the server's.
    void run(QProcess &process, const QString &program, const QStringList &arguments)
    {
        // The server ends with the test process, also when a test aborts.
        if (m_uid == uid_t(-1)) {
            process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
            process.start(program, arguments);
            return;
        }
        const uid_t uid = m_uid;
        const gid_t gid = m_gid;
        process.setChildProcessModifier([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
            // After the change of user, which clears it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_root);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
    }

    // The server on the cluster made by start(), its log appended to.
    bool startServer()
    {
        m_server = std::make_unique<QProcess>();
        m_server->setWorkingDirectory(m_root);
        m_server->setStandardOutputFile(m_root + QStringLiteral("/server.log"), QIODevice::Append);
        m_server->setStandardErrorFile(m_root + QStringLiteral("/server.log"), QIODevice::Append);
        QStringList arguments{QStringLiteral("-D"), dataDir(), QStringLiteral("-k"), socketDir(), QStringLiteral("-p"),
                              QString::number(port()), QStringLiteral("-c"), QStringLiteral("listen_addresses="),
                              QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                              QStringLiteral("max_connections=40"), QStringLiteral("-c"), QStringLiteral("autovacuum=off")};
        for (const QString &setting : std::as_const(m_settings))
            arguments << QStringLiteral("-c") << setting;
        run(*m_server, binDir() + QStringLiteral("/postgres"), arguments);
        if (!m_server->waitForStarted(10000))
            return failed(QStringLiteral("postgres did not start"));
        m_pid = m_server->processId();
        return waitUntilReady();
    }

    bool waitUntilReady()
    {
        QElapsedTimer timer;
        timer.start();
        const QString connection = QStringLiteral("pgready-") + QUuid::createUuid().toString();
        bool ready = false;
        while (!ready && timer.elapsed() < 30000 && m_server->state() == QProcess::Running) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
                db.setHostName(socketDir());
                db.setPort(port());
                db.setUserName(QStringLiteral("postgres"));
                db.setDatabaseName(QStringLiteral("postgres"));
                ready = db.open();
            }
            QSqlDatabase::removeDatabase(connection);
            if (!ready)
                QThread::msleep(50);
        }
        if (!ready) {
            stop();
            return failed(QStringLiteral("the server did not answer: ") + log());
        }
        return true;
    }

    bool failed(const QString &why)
    {
        m_error = why;
        return false;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    std::unique_ptr<QProcess> m_server;
    qint64 m_pid = 0;
    uid_t m_uid = uid_t(-1);
    gid_t m_gid = gid_t(-1);
    QString m_error;
    QStringList m_settings;
};

} // namespace kasolka::testing
