// A batch run of the real program, from the process's start to its output
// file, against the local EET service, beside a bare Qt Widgets program
// that starts, shows a window and ends. The batch's one-second wait before
// sending is taken off. Prints both times per run and the ratio (target
// ≤ 2).
//
// Usage: bench_batch [ROUNDS]  (default 10)

#include "eet/eetservice.h"
#include "settings/companysettings.h"
#include "settings/userstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace kasolka;

namespace {

// Subtracted from every timed batch run inside the loop, so a run of 1350 ms counts as 350 ms of
// work.
constexpr double kBatchWaitMs = 1000;

// Times one child process from just before its start to its end, using the elapsed nanoseconds. A
// child that has not ended after 120 s, that crashes, or that exits non-zero stops the whole
// benchmark with its standard error, so any time returned comes from a successful run.
double runMs(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    // Converts nanoseconds to milliseconds, for example 1,234,500,000 ns gives 1234.5 ms.
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 10;

    // The local service must be running before the company is set up: the certificate issued here
    // is written into the company, and the service's URL and CA file go into the children's
    // environment below.
    testing::EetService eet;
    if (!eet.start())
        qFatal("%s", qPrintable(eet.errorString()));
    const QString p12 = eet.issueTaxpayer(QStringLiteral("CZ00000019"), QStringLiteral("heslo"));

    // Everything lives under this temporary folder: the company in data/DATA, the user store in
    // config, a program folder, and the runtime folder that is passed as XDG_RUNTIME_DIR.
    QTemporaryDir dir;
    const QString company = dir.filePath(QStringLiteral("data/DATA"));
    for (const char *folder : {"data/DATA", "config", "program", "runtime"})
        QDir().mkpath(dir.filePath(QString::fromLatin1(folder)));
    // Qt expects XDG_RUNTIME_DIR to be readable, writable and searchable by its owner only.
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        settings::UserStore store(dir.filePath(QStringLiteral("config/user.reg")));
        // Set in this process before the settings are loaded, to the same folder the children are
        // given further down.
        qputenv("KASOLKA_PROGRAM_DIR", QFile::encodeName(dir.filePath(QStringLiteral("program"))));
        settings::CompanySettings s;
        settings::LoadCompanySettings(s, company, store);
        s.CertPath = p12;
        s.Heslo = QStringLiteral("heslo");
        s.DIC = QStringLiteral("CZ00000019");
        // Only these three values are written to the store, under the key of the company folder
        // DATA. The store is destroyed at the end of this scope, before any child starts.
        for (const char *name : {"CertPath", "Psw2", "DIC"})
            settings::writeCompanyValue(s, store, settings::companyKey(QStringLiteral("DATA")), QString::fromLatin1(name));
    }

    // Both programs get the same environment. The offscreen platform lets each of them show its
    // window without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("KASOLKA_DATA_ROOT"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("KASOLKA_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("KASOLKA_PROGRAM_DIR"), dir.filePath(QStringLiteral("program")));
    env.insert(QStringLiteral("KASOLKA_EET_URL"), QString::fromLatin1(eet.url().toEncoded()));
    env.insert(QStringLiteral("KASOLKA_EET_CA"), eet.caFile());

    const QString input = dir.filePath(QStringLiteral("vstup.txt"));
    const QString output = dir.filePath(QStringLiteral("vystup.txt"));
    QFile in(input);
    if (!in.open(QIODevice::WriteOnly))
        qFatal("no input file");
    in.write("1;121.00;21.00;;;;;;;;;;;;\"Zkouška\"\r\n");
    in.close();

    // The bare program is looked up next to this benchmark's own executable; the program under
    // test comes from the compile-time path KASOLKA_PROGRAM.
    const QString dirPath = QCoreApplication::applicationDirPath();
    const QString kasolka = QStringLiteral(KASOLKA_PROGRAM);
    const QString bare = dirPath + QStringLiteral("/bench_barewidgets");
    // The first runs fill the company and the caches of the system.
    runMs(kasolka, {QStringLiteral("-IN:") + input, QStringLiteral("-OUT:") + output}, env);
    // Warms up the bare program too, so that neither side pays for first-time loading.
    runMs(bare, {}, env);

    double batch = 0;
    double plain = 0;
    // The two programs take turns in each round, so any drift in the machine's load affects both.
    for (int i = 0; i < rounds; ++i) {
        batch += runMs(kasolka, {QStringLiteral("-IN:") + input, QStringLiteral("-OUT:") + output}, env) - kBatchWaitMs;
        QFile result(output);
        // A round counts only if the output file begins with this exact line.
        if (!result.open(QIODevice::ReadOnly) || result.readLine() != "0;\r\n")
            qFatal("the batch did not register its sale");
        plain += runMs(bare, {}, env);
    }
    // These are means over the rounds, not medians.
    batch /= rounds;
    plain /= rounds;
    std::printf("batch run (start to output file, without the 1 s wait): %8.1f ms\n", batch);
    std::printf("bare Qt Widgets program (start, window, end):          %8.1f ms\n", plain);
    std::printf("ratio: %.2f (target <= 2)\n", batch / plain);
    return 0;
}
