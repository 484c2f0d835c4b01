// The main window's sales list must show a company's newest sale as
// quickly with a million sales as with a thousand.
//
//   bench_mainlist [N ...]        measure each filled company in a fresh
//                                 process (companies filled and cached by
//                                 bench_opencompany under KASOLKA_BENCH_DIR,
//                                 default ./bench-data)
//   bench_mainlist --list FOLDER [FROM TO]
//                                 (child) open the company under the list,
//                                 filtered to the days FROM..TO (yyyy-MM-dd)
//                                 when given; report times and peak memory
//
// Measured per round: OpenCompany, the list following the table to its
// newest sale, and the list painted (a grab of the widget, which reads the
// rows it shows). Also a jump to the middle of the list, 40 rows on from
// there, and a step of 1 % of the rows further (the scroll bar dragged).
// Target: the opening ratio <= 1.2. The same is measured with the list
// filtered to a month and to a year around the middle sale: a filtered list
// must open as quickly as the whole one (ratio filtered / whole <= 1.2).

#include "benchcommon.h"
#include "app/salesgrid.h"
#include "data/salesfilter.h"
#include "data/tdataeet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kasolka;
using bench::median;
using bench::peakRssKb;

namespace {

int childList(int argc, char *argv[], const QString &folder, const data::SalesFilter &filter)
{
    QApplication app(argc, argv);
    data::TDataEET module;
    app::SalesGrid grid(module.TableEET);
    grid.resize(1002, 600);
    grid.show();

    std::vector<double> open, jump, step, drag;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The filter set on the closed list applies as it opens.
        filter.applyTo(*module.TableEET);
        module.OpenCompany(folder);
        QCoreApplication::processEvents();
        grid.grab();
        open.push_back(timer.nsecsElapsed() / 1e6);
        const int rows = grid.model()->rowCount();
        if (rows == 0 || grid.currentIndex().row() != rows - 1)
            return 2;

        timer.restart();
        grid.scrollTo(grid.model()->index(rows / 2, 0), QAbstractItemView::PositionAtTop);
        grid.grab();
        jump.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        grid.scrollTo(grid.model()->index(rows / 2 + 40, 0), QAbstractItemView::PositionAtTop);
        grid.grab();
        step.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        grid.scrollTo(grid.model()->index(rows / 2 + 40 + rows / 100, 0), QAbstractItemView::PositionAtTop);
        grid.grab();
        drag.push_back(timer.nsecsElapsed() / 1e6);
        module.CloseCompany();
    }
    std::printf("%.3f %.3f %.3f %.3f %ld\n", median(open), median(jump), median(step), median(drag), peakRssKb());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if ((argc == 3 || argc == 5) && qstrcmp(argv[1], "--list") == 0) {
        data::SalesFilter filter;
        if (argc == 5) {
            filter.from = QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate);
            filter.to = QDate::fromString(QString::fromLatin1(argv[4]), Qt::ISODate);
        }
        return childList(argc, argv, QString::fromLocal8Bit(argv[2]), filter);
    }

    QCoreApplication app(argc, argv);
    QList<qint64> sizes;
    for (const QString &a : app.arguments().mid(1))
        sizes << a.toLongLong();
    if (sizes.isEmpty())
        sizes = {1000, 1000000};

    const QString base = QDir(qEnvironmentVariable("KASOLKA_BENCH_DIR", QStringLiteral("bench-data"))).absolutePath();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KASOLKA_DATA_ROOT"), base);
    env.insert(QStringLiteral("KASOLKA_CONFIG_HOME"), base + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    struct Result
    {
        qint64 n;
        double open, jump, step, drag;
        long kb;
    };
    QList<Result> results;
    for (qint64 n : sizes) {
        const QString folder = base + QStringLiteral("/N%1").arg(n);
        if (!QFile::exists(folder + QStringLiteral("/filled"))) {
            std::fprintf(stderr, "no company with %lld sales in %s: run bench_opencompany %lld first\n",
                         static_cast<long long>(n), qPrintable(base), static_cast<long long>(n));
            return 1;
        }
        // The sales are 97 s apart from 1 March 2017, 8:00 (bench_opencompany).
        const QDate middle = QDateTime(QDate(2017, 3, 1), QTime(8, 0)).addSecs(n / 2 * 97).date();
        const struct
        {
            const char *name;
            QStringList extra;
        } runs[] = {
            {"whole list", {}},
            {"one month", {middle.addDays(-15).toString(Qt::ISODate), middle.addDays(15).toString(Qt::ISODate)}},
            {"one year", {middle.addDays(-182).toString(Qt::ISODate), middle.addDays(182).toString(Qt::ISODate)}},
        };
        double whole = 0;
        for (const auto &run : runs) {
            QProcess child;
            child.setProcessEnvironment(env);
            child.start(app.applicationFilePath(), QStringList{QStringLiteral("--list"), folder} + run.extra);
            child.waitForFinished(-1);
            const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
            if (child.exitCode() != 0 || parts.size() != 5) {
                std::fprintf(stderr, "measuring N=%lld (%s) failed: %s\n", static_cast<long long>(n), run.name,
                             child.readAllStandardError().constData());
                return 1;
            }
            const Result r{n, parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(),
                           parts[4].toLong()};
            std::printf("N=%-8lld %-10s list on newest sale: %8.3f ms   jump to middle: %8.3f ms   40 rows on: %7.3f ms   "
                        "1 %% on: %7.3f ms   peak memory: %6.1f MB\n",
                        static_cast<long long>(n), run.name, r.open, r.jump, r.step, r.drag, r.kb / 1024.0);
            if (run.extra.isEmpty()) {
                results.append(r);
                whole = r.open;
            } else {
                std::printf("           ratio %s / whole list: %.2f (target <= 1.2)\n", run.name, r.open / whole);
            }
        }
    }
    if (results.size() >= 2) {
        const Result &small = results.first();
        const Result &large = results.last();
        std::printf("ratio N=%lld / N=%lld: list on newest sale %.2f, memory %.2f (target <= 1.2)\n",
                    static_cast<long long>(large.n), static_cast<long long>(small.n), large.open / small.open,
                    double(large.kb) / double(small.kb));
    }
    return 0;
}
