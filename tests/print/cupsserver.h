#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace kasolka::testing {

// A throw-away CUPS server for tests: its own cupsd with its own folders in
// a temporary folder, listening on a Unix socket there, with queues whose
// jobs are kept as files. start() also points this process at it
// (CUPS_SERVER), so it must run before Qt first asks for printers
// (QPrinterInfo, QPrinter): libcups reads the variable once.
//
//     testing::CupsServer cups;
//     if (!cups.start())
//         QSKIP(qPrintable(cups.errorString()));
//     ... print to cups.queueName() ...
//     QVERIFY(cups.waitForJobs(1));
//     cups.jobs().first().file  // the job's bytes as the printer got them
//
// Each queue is raw: the bytes a program sends (Qt sends PDF, an ESC/POS
// printer gets its bytes) reach the backend unchanged. The backend writes
// every job as <outputDir>/job-<id>.prn and beside it job-<id>.args: the
// user, title, copies and options the printer was given. The destructor
// stops cupsd by its process id.
class CupsServer
{
public:
    struct Job
    {
        int id = 0;
        QString queue;
        QString file;    // the job's bytes
        QString title;
        int copies = 0;  // the copies asked for (the printer's job attribute)
        QString options; // the job's other options as cupsd passed them
    };

    CupsServer() = default;
    CupsServer(const CupsServer &) = delete;
    CupsServer &operator=(const CupsServer &) = delete;
    ~CupsServer() { stop(); }

    // Starts cupsd, waits until it answers and adds the queue queueName()
    // as the server's default printer (withQueue false: a server without
    // printers). False with errorString() when cupsd cannot run here.
    bool start(bool withQueue = true)
    {
        const QString cupsd = findCupsd();
        if (cupsd.isEmpty())
            return fail(QStringLiteral("cupsd is not installed (Debian packages cups-daemon, cups-client)"));
        if (QStandardPaths::findExecutable(QStringLiteral("lpadmin")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("lpstat")).isEmpty())
            return fail(QStringLiteral("lpadmin or lpstat is missing (Debian package cups-client)"));
        // A short path: a Unix socket's path has room for about 100 bytes.
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/kasolka-cups-XXXXXX"));
        if (!m_dir->isValid())
            return fail(QStringLiteral("no temporary folder for cupsd"));
        if (!writeFiles())
            return false;

        m_cupsd.setProgram(cupsd);
        m_cupsd.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), path("root/cupsd.conf"),
                              QStringLiteral("-s"), path("root/cups-files.conf")});
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // A test that crashes takes its cupsd with it.
        m_cupsd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_cupsd.start();
        if (!m_cupsd.waitForStarted())
            return fail(QStringLiteral("cupsd did not start: ") + m_cupsd.errorString());

        qputenv("CUPS_SERVER", socketPath().toLocal8Bit());
        // The user's own choice of printer must not decide the tests' one.
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");

        const QDeadlineTimer deadline(30000);
        while (!run(QStringLiteral("lpstat"), {QStringLiteral("-r")})) {
            if (m_cupsd.state() != QProcess::Running || deadline.hasExpired()) {
                return fail(QStringLiteral("cupsd does not answer: ")
                            + QString::fromLocal8Bit(m_cupsd.readAll()).trimmed() + QLatin1Char(' ')
                            + readFile(path("log/error_log")));
            }
            QThread::msleep(100);
        }
        if (withQueue && !(addQueue(queueName()) && setDefault(queueName())))
            return false;
        return true;
    }

    const QString &errorString() const { return m_error; }
    QString queueName() const { return QStringLiteral("KasolkaTest"); }
    QString socketPath() const { return path("run/cups.sock"); }
    QString outputDir() const { return path("out"); }

    // A raw queue that keeps its jobs in outputDir(), accepting jobs.
    bool addQueue(const QString &name)
    {
        // A server busy with another test's work may turn lpadmin away
        // once; the reason stays in errorString().
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (run(QStringLiteral("lpadmin"),
                    {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                     QStringLiteral("savefile:") + outputDir(), QStringLiteral("-m"), QStringLiteral("raw")}))
                return true;
            QThread::msleep(500);
        }
        return false;
    }
    bool removeQueue(const QString &name) { return run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}); }
    bool setDefault(const QString &name) { return run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name}); }
    // The queues the server has now.
    QStringList queues()
    {
        QStringList names;
        QString out;
        run(QStringLiteral("lpstat"), {QStringLiteral("-p")}, &out);
        static const QRegularExpression printer(QStringLiteral("^printer (\\S+)"), QRegularExpression::MultilineOption);
        for (auto it = printer.globalMatch(out); it.hasNext();)
            names << it.next().captured(1);
        return names;
    }
    void removeAllQueues()
    {
        for (const QString &name : queues())
            removeQueue(name);
    }

    // The files of the jobs printed so far, oldest first.
    QStringList outputs() const
    {
        QStringList files;
        for (const Job &job : jobs())
            files << job.file;
        return files;
    }
    // The jobs printed so far, oldest first. A job appears once its
    // printer has received all of it.
    QList<Job> jobs() const
    {
        QList<Job> list;
        const QDir out(outputDir());
        for (const QString &args : out.entryList({QStringLiteral("job-*.args")}, QDir::Files)) {
            const QStringList lines = readFile(out.filePath(args)).split(QLatin1Char('\n'));
            Job job;
            job.id = args.mid(4, args.size() - 9).toInt();
            job.file = out.filePath(QStringLiteral("job-%1.prn").arg(job.id));
            job.queue = lines.value(0);
            job.title = lines.value(1);
            job.copies = lines.value(2).toInt();
            job.options = lines.value(3);
            list << job;
        }
        std::sort(list.begin(), list.end(), [](const Job &a, const Job &b) { return a.id < b.id; });
        return list;
    }
    // Waits until `count` jobs have come out; false when they have not
    // within the time given (a job that never comes out is a failure, not
    // a hang).
    bool waitForJobs(int count, int timeoutMs = 60000) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (jobs().size() < count) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(100);
        }
        return true;
    }
    // cupsd's error log, for a failure's message.
    QString log() const { return readFile(path("log/error_log")); }

    // Runs a CUPS command line tool against this server; true when it ends
    // with 0. Its output goes to *output when given.
    bool run(const QString &tool, const QStringList &args, QString *output = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, QStringList{QStringLiteral("-h"), socketPath()} + args);
        const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        const QString text = QString::fromLocal8Bit(p.readAll());
        if (output)
            *output = text;
        if (!ok)
            m_error = tool + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") + text.trimmed();
        return ok;
    }

    void stop()
    {
        if (m_cupsd.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_cupsd.processId()), SIGTERM);
        if (!m_cupsd.waitForFinished(10000)) {
            ::kill(pid_t(m_cupsd.processId()), SIGKILL);
            m_cupsd.waitForFinished(5000);
        }
    }

private:
    static QString findCupsd()
    {
        for (const QString &dir : {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")}) {
            if (QFileInfo(dir + QStringLiteral("/cupsd")).isExecutable())
                return dir + QStringLiteral("/cupsd");
        }
        return QStandardPaths::findExecutable(QStringLiteral("cupsd"));
    }

    static QString cupsLibDir()
    {
        for (const QString &dir : {QStringLiteral("/usr/lib/cups"), QStringLiteral("/usr/local/lib/cups")}) {
            if (QFileInfo(dir + QStringLiteral("/daemon")).isDir())
                return dir;
        }
        return QStringLiteral("/usr/lib/cups");
    }

    QString path(const char *relative) const
    {
        return m_dir ? m_dir->filePath(QString::fromLatin1(relative)) : QString();
    }

    bool fail(const QString &text)
    {
        m_error = text;
        return false;
    }

    static QString readFile(const QString &name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    bool writeFile(const char *relative, const QByteArray &text, QFile::Permissions perms)
    {
        QFile f(path(relative));
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.setPermissions(perms))
            return fail(QStringLiteral("cannot write ") + f.fileName());
        return true;
    }

    // The server's folders and configuration. cupsd runs its backends as
    // the user "lp" when it runs as root: the folders the backend reads or
    // writes are open to it.
    bool writeFiles()
    {
        QDir dir(m_dir->path());
        for (const char *sub : {"root", "spool", "cache", "log", "run", "state", "out", "serverbin/backend"}) {
            if (!dir.mkpath(QString::fromLatin1(sub)))
                return fail(QStringLiteral("cannot create the folders of cupsd"));
        }
        constexpr auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QFile::setPermissions(m_dir->path(), open);
        QFile::setPermissions(path("root"), open);
        QFile::setPermissions(path("serverbin"), open);
        QFile::setPermissions(path("serverbin/backend"), open);
        // The job files are written by the backend as "lp": the folder is
        // open to everyone, sticky like /tmp.
        ::chmod(QFile::encodeName(path("out")).constData(), 01777);

        // The server's own programs, but only our backend.
        const QDir lib(cupsLibDir());
        for (const QString &entry : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (entry != QLatin1String("backend"))
                QFile::link(lib.filePath(entry), dir.filePath(QStringLiteral("serverbin/") + entry));
        }
        // argv: job-id user title copies options [file]; the device URI is
        // savefile:<folder>. The .prn is complete before its .args appears.
        const QByteArray backend = R"(#!/bin/sh
[ $# -eq 0 ] && { echo 'file savefile "Unknown" "Save jobs as files"'; exit 0; }
umask 022
dir=${DEVICE_URI#savefile:}
if [ $# -ge 6 ]; then cat "$6" >"$dir/job-$1.prn.part"; else cat >"$dir/job-$1.prn.part"; fi || exit 1
mv "$dir/job-$1.prn.part" "$dir/job-$1.prn"
printf '%s\n%s\n%s\n%s\n' "$PRINTER" "$3" "$4" "$5" >"$dir/job-$1.args.part"
mv "$dir/job-$1.args.part" "$dir/job-$1.args"
)";
        if (!writeFile("serverbin/backend/savefile", backend, open))
            return false;

        const QByteArray root = m_dir->path().toLocal8Bit();
        QByteArray conf = "Listen " + root + "/run/cups.sock\n"
                          "WebInterface No\nBrowsing No\nBrowseLocalProtocols none\nLogLevel warn\n"
                          "DefaultAuthType None\n"
                          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                          "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";
        QByteArray files = "ServerRoot " + root + "/root\nRequestRoot " + root + "/spool\nCacheDir " + root
                           + "/cache\nStateDir " + root + "/state\nTempDir " + root + "/spool\nErrorLog " + root
                           + "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root
                           + "/log/page_log\nServerBin " + root + "/serverbin\nDataDir /usr/share/cups\n"
                           + "Printcap " + root + "/run/printcap\n";
        if (::getuid() == 0) {
            // cupsd refuses to run its jobs as root.
            files += "User lp\nGroup lp\nSystemGroup root\n";
        }
        if (!writeFile("root/cupsd.conf", conf, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
            || !writeFile("root/cups-files.conf", files,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
            return false;
        if (::getuid() == 0) {
            for (const char *sub : {"spool", "cache", "state"}) {
                if (::chown(QFile::encodeName(path(sub)).constData(), lpUid(), gid_t(-1)) != 0)
                    return fail(QStringLiteral("cannot give the folders of cupsd to the user lp"));
            }
        }
        return true;
    }

    static uid_t lpUid()
    {
        const passwd *lp = ::getpwnam("lp");
        return lp ? lp->pw_uid : uid_t(7);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_cupsd;
    QString m_error;
};

} // namespace kasolka::testing
