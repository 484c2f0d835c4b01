// The program itself, started as a cashier or another program would.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TstProgram : public QObject
{
    Q_OBJECT

private slots:
    void withoutDisplaySaysSoInCzech();
    void batchRunsWithoutDisplay();

private:
    // The program's environment: its own data root, store and runtime
    // folder in `dir`, no display unless `platform` names one.
    static QProcessEnvironment environment(const QTemporaryDir &dir, const QString &platform);
    static QString run(const QProcessEnvironment &env, const QStringList &arguments, int *exitCode);
};

QProcessEnvironment TstProgram::environment(const QTemporaryDir &dir, const QString &platform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("KASOLKA_DATA_ROOT"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("KASOLKA_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("KASOLKA_PROGRAM_DIR"), dir.filePath(QStringLiteral("program")));
    return env;
}

QString TstProgram::run(const QProcessEnvironment &env, const QStringList &arguments, int *exitCode)
{
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KASOLKA_PROGRAM), arguments);
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
    }
    *exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1000;
    return QString::fromUtf8(program.readAllStandardError());
}

void TstProgram::withoutDisplaySaysSoInCzech()
{
    QTemporaryDir dir;
    int exitCode = 0;
    const QString error = run(environment(dir, QString()), {}, &exitCode);
    QCOMPARE(exitCode, 1); // ended by the program, not aborted by Qt
    QVERIFY2(error.startsWith(QStringLiteral("Kasolka EET: není k dispozici grafické prostředí")), qPrintable(error));
    // Nothing was started: no data root was made.
    QVERIFY(!QDir(dir.filePath(QStringLiteral("data"))).exists());
}

void TstProgram::batchRunsWithoutDisplay()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("vstup.txt"));
    const QString output = dir.filePath(QStringLiteral("vystup.txt"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1;100\n");
    file.close();

    // No display and no platform named: the batch runs offscreen. A new
    // company has no certificate, so the sale is stored and not sent.
    int exitCode = -1;
    const QString error = run(environment(dir, QString()),
                              {QStringLiteral("-IN:") + input, QStringLiteral("/out:") + output}, &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY2(error.contains(QStringLiteral("102;")), qPrintable(error));
    QFile written(output);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY2(written.readLine().startsWith("102;"), qPrintable(error));
}

QTEST_GUILESS_MAIN(TstProgram)
#include "tst_program.moc"
