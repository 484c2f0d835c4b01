#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/types.h>

namespace kasolka::testing {

// A local EET service (kasolka-eet-service) for tests: its own process with
// its state folder in a temporary folder, listening on a free port of
// 127.0.0.1.
//
//     testing::EetService eet;
//     if (!eet.start())
//         QFAIL(qPrintable(eet.errorString()));
//     qputenv("KASOLKA_EET_URL", eet.url().toEncoded());
//     qputenv("KASOLKA_EET_CA", QFile::encodeName(eet.caFile()));
//     const QString p12 = eet.issueTaxpayer("CZ00000019", "heslo");
//
// start() takes the service's further options (e.g. {"--scenario",
// "reject:8"}, {"--clock", "2019-08-11T15:36:30+02:00"}); a single request
// chooses its own scenario with the HTTP header "X-Kasolka-Scenar" or an
// id_pokl "scenar:<scenario>". The program is found beside the build's top
// (KASOLKA_EET_SERVICE_PROGRAM when defined, else the first folder above
// the test program that holds kasolka-eet-service). The destructor stops
// the service by its process id.
class EetService
{
public:
    EetService() = default;
    EetService(const EetService &) = delete;
    EetService &operator=(const EetService &) = delete;
    ~EetService() { stop(); }

    // Starts the service, exports its CA and waits until it listens. With
    // `stateDir` the service keeps its certificates there (a later start on
    // the same folder has the same CA). False with errorString().
    bool start(const QStringList &options = {}, const QString &stateDir = QString())
    {
        if (!m_dir) {
            m_dir = std::make_unique<QTemporaryDir>();
            if (!m_dir->isValid())
                return fail(QStringLiteral("no temporary folder for the EET service"));
        }
        m_program = program();
        if (m_program.isEmpty())
            return fail(QStringLiteral("kasolka-eet-service was not found above ") + QCoreApplication::applicationDirPath());
        m_state = stateDir.isEmpty() ? m_dir->filePath(QStringLiteral("state")) : stateDir;
        if (!runTool({QStringLiteral("--export-ca"), caFile()}))
            return false;

        m_process = std::make_unique<QProcess>();
        m_process->setProgram(m_program);
        m_process->setArguments(QStringList{QStringLiteral("--dir"), m_state, QStringLiteral("--port"),
                                            QStringLiteral("0")}
                                + options);
        // A test that crashes takes its service with it.
        m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process->start();
        if (!m_process->waitForStarted())
            return fail(QStringLiteral("kasolka-eet-service did not start: ") + m_process->errorString());

        static const QRegularExpression listening(QStringLiteral("Naslouchám na (https://\\S+)"));
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            readOutput();
            for (const QString &line : std::as_const(m_log)) {
                const QRegularExpressionMatch match = listening.match(line);
                if (match.hasMatch()) {
                    m_url = QUrl(match.captured(1));
                    return true;
                }
            }
            if (m_process->state() != QProcess::Running)
                return fail(QStringLiteral("kasolka-eet-service ended: ")
                            + QString::fromUtf8(m_process->readAllStandardError()).trimmed());
            m_process->waitForReadyRead(100);
        }
        return fail(QStringLiteral("kasolka-eet-service does not listen"));
    }

    // Stops the service by its process id and waits for it.
    void stop()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process->processId()), SIGTERM);
        if (!m_process->waitForFinished(10000)) {
            ::kill(static_cast<pid_t>(m_process->processId()), SIGKILL);
            m_process->waitForFinished(10000);
        }
    }

    const QString &errorString() const { return m_error; }
    // https://127.0.0.1:<port>/eet/services/EETServiceSOAP/v3
    QUrl url() const { return m_url; }
    // The service's CA certificate (PEM), which a client must trust.
    QString caFile() const { return m_dir ? m_dir->filePath(QStringLiteral("ca.pem")) : QString(); }
    QString stateDir() const { return m_state; }
    qint64 processId() const { return m_process ? m_process->processId() : 0; }

    // A taxpayer's certificate for `dic` issued by the service's CA, as a
    // PKCS#12 file in the temporary folder; its path, empty on failure.
    // Valid for a year, or for `validDays` days from now when above 0.
    QString issueTaxpayer(const QString &dic, const QString &password, int validDays = 0)
    {
        const QString file = m_dir->filePath(dic + QStringLiteral("-%1.p12").arg(++m_issued));
        QStringList arguments{QStringLiteral("--issue-taxpayer"), dic, QStringLiteral("--password"), password,
                              QStringLiteral("--out"), file};
        if (validDays > 0)
            arguments << QStringLiteral("--valid-days") << QString::number(validDays);
        if (!runTool(arguments))
            return {};
        return file;
    }

    // The lines the service has written so far (one a request).
    QStringList log()
    {
        readOutput();
        return m_log;
    }

private:
    static QString program()
    {
#ifdef KASOLKA_EET_SERVICE_PROGRAM
        if (QFileInfo::exists(QStringLiteral(KASOLKA_EET_SERVICE_PROGRAM)))
            return QStringLiteral(KASOLKA_EET_SERVICE_PROGRAM);
#endif
        for (QDir dir(QCoreApplication::applicationDirPath());; ) {
            const QString candidate = dir.filePath(QStringLiteral("kasolka-eet-service"));
            if (QFileInfo(candidate).isExecutable())
                return candidate;
            if (!dir.cdUp())
                return {};
        }
    }

    bool runTool(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(m_program, QStringList{QStringLiteral("--dir"), m_state} + arguments);
        if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return fail(QStringLiteral("kasolka-eet-service %1 failed: %2")
                            .arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(tool.readAllStandardError())));
        return true;
    }

    void readOutput()
    {
        if (!m_process)
            return;
        m_pending += m_process->readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_log << QString::fromUtf8(m_pending.left(end));
            m_pending.remove(0, end + 1);
        }
    }

    bool fail(const QString &error)
    {
        m_error = error;
        return false;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_program;
    QString m_state;
    QString m_error;
    QUrl m_url;
    QStringList m_log;
    QByteArray m_pending;
    int m_issued = 0;
};

} // namespace kasolka::testing
