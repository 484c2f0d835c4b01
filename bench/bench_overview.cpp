// "Přehled tržeb" of a busy shop's year must print in flat memory: the
// report reads its rows page by page and paints one page at a time.
//
//   bench_overview [N ...]          each filled company in a fresh process
//                                   (companies filled and cached by
//                                   bench_opencompany under KASOLKA_BENCH_DIR,
//                                   default ./bench-data)
//   bench_overview --print FOLDER   (child) print the overview of the
//                                   company's sales to a PDF; report the
//                                   time, the pages and the peak memory
//
// Target: peak memory of 200,000 sales / 1,000 sales <= 1.5.

#include "benchcommon.h"
#include "data/tdataeet.h"
#include "print/report/reportengine.h"
#include "reports/salesoverviewreport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace kasolka;
using bench::median;
using bench::peakRssKb;

namespace {

int childPrint(int argc, char *argv[], const QString &folder)
{
    QGuiApplication app(argc, argv);
    data::TDataEET module;
    module.OpenCompany(folder);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("overview.pdf"));
    QElapsedTimer timer;
    timer.start();
    {
        const reports::SalesOverviewReport overview(*module.TableEET, QStringLiteral("Pekařství U Vrby s.r.o."), true);
        QPdfWriter writer(path);
        print::report::ReportEngine(overview.report()).print(writer);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("%.1f %lld %ld\n", ms, static_cast<long long>(QFileInfo(path).size()), peakRssKb());
    module.CloseCompany();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--print") == 0)
        return childPrint(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    QList<qint64> sizes;
    for (const QString &a : app.arguments().mid(1))
        sizes << a.toLongLong();
    if (sizes.isEmpty())
        sizes = {1000, 200000};

    const QString base = QDir(qEnvironmentVariable("KASOLKA_BENCH_DIR", QStringLiteral("bench-data"))).absolutePath();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KASOLKA_DATA_ROOT"), base);
    env.insert(QStringLiteral("KASOLKA_CONFIG_HOME"), base + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    long first = 0, last = 0;
    for (qint64 n : sizes) {
        const QString folder = base + QStringLiteral("/N%1").arg(n);
        if (!QFile::exists(folder + QStringLiteral("/filled"))) {
            std::fprintf(stderr, "no company with %lld sales in %s: run bench_opencompany %lld first\n",
                         static_cast<long long>(n), qPrintable(base), static_cast<long long>(n));
            return 1;
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(app.applicationFilePath(), {QStringLiteral("--print"), folder});
        child.waitForFinished(-1);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || parts.size() != 3) {
            std::fprintf(stderr, "printing N=%lld failed: %s\n", static_cast<long long>(n),
                         child.readAllStandardError().constData());
            return 1;
        }
        const long kb = parts[2].toLong();
        std::printf("N=%-8lld overview to PDF: %10.1f ms   PDF %8.1f MB   peak memory: %6.1f MB\n",
                    static_cast<long long>(n), parts[0].toDouble(), parts[1].toLongLong() / 1048576.0, kb / 1024.0);
        if (first == 0)
            first = kb;
        last = kb;
    }
    if (sizes.size() >= 2)
        std::printf("peak memory ratio N=%lld / N=%lld: %.2f (target <= 1.5)\n", static_cast<long long>(sizes.last()),
                    static_cast<long long>(sizes.first()), double(last) / double(first));
    return 0;
}
