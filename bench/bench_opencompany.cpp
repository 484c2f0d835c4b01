// Opening a company and showing its sales list on the newest sale must cost
// the same whether the company has a thousand sales or a million, on SQLite
// and on a PostgreSQL server.
//
//   bench_opencompany [N ...]        SQLite companies (cached under
//                                    KASOLKA_BENCH_DIR, default ./bench-data)
//   bench_opencompany --postgresql [N ...]
//                                    the same companies in databases of a
//                                    throw-away PostgreSQL server
//   bench_opencompany --open FOLDER  (child) open, report time and peak memory
//
// Measured: OpenCompany (which stands on the newest sale), then the list
// model of the main window finding that row and reading the 40 rows a
// screen shows above it; each company in a fresh process, three times,
// the sizes taking turns, each process the median of seven openings.
//
// The PostgreSQL server (tests/data/pgserver.h: initdb in a temporary
// folder, a Unix socket there) lives as long as the benchmark, so its
// companies are filled again at every run: a million sales with three
// million items take well under two minutes, made on the server by
// INSERT … SELECT over generate_series; the fill checks that the row
// counters match the tables. The company folders (their "eet.ini" naming
// the database) go to a temporary folder too.
//
// Prints the figures for each N (the median of the three processes; beside
// them what the bare connection to the database costs, which on PostgreSQL
// is a new server process) and the ratios of the largest to the smallest.
// Target: both ratios <= 1.2.

#include "benchcommon.h"
#include "companies.h"
#include "data/pgserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kasolka;
using bench::median;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--open"))
        return bench::measureOpening(args[1]);
    const bool postgres = args.removeAll(QStringLiteral("--postgresql")) > 0;

    QList<qint64> sizes;
    for (const QString &a : std::as_const(args))
        sizes << a.toLongLong();
    if (sizes.isEmpty())
        sizes = {1000, 1000000};

    const QString base = QDir(qEnvironmentVariable("KASOLKA_BENCH_DIR", QStringLiteral("bench-data"))).absolutePath();
    QTemporaryDir scratch;
    // The server's notices ("relation … already exists, skipping" at every
    // opening) stay off the figures; the tills inherit it.
    qputenv("PGOPTIONS", "-c client_min_messages=warning");
    testing::PgServer server;
    QString root = base;
    if (postgres) {
        if (!server.start()) {
            std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(server.errorString()));
            return 1;
        }
        root = scratch.path();
    }
    qputenv("KASOLKA_DATA_ROOT", root.toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    std::printf("engine: %s\n", postgres ? "PostgreSQL (a throw-away server, Unix socket)" : "SQLite");

    QStringList folders;
    for (qint64 n : std::as_const(sizes)) {
        const QString folder = root + QStringLiteral("/N%1").arg(n);
        folders << folder;
        if (!postgres && QFile::exists(folder + QStringLiteral("/filled")))
            continue;
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QElapsedTimer timer;
        timer.start();
        try {
            if (postgres) {
                server.newCompanyDatabase().write(folder);
                bench::fillPostgres(folder, n);
                data::Connection check(QStringLiteral("check"));
                check.connectTo(folder);
                for (const data::TableDef *table : {&data::schema::pokladnaEET(), &data::schema::polPokladnaEET()}) {
                    const auto [counter, count] = bench::counterAndCount(check, *table);
                    const qint64 expected = table == &data::schema::pokladnaEET() ? n : 3 * n;
                    if (counter != count || count != expected) {
                        std::printf("FAULT: %s holds %lld rows, its row counter says %lld, %lld were filled\n",
                                    qPrintable(table->name), static_cast<long long>(count), static_cast<long long>(counter),
                                    static_cast<long long>(expected));
                        return 1;
                    }
                }
            } else {
                bench::fillSqlite(folder, n);
                QFile(folder + QStringLiteral("/filled")).open(QIODevice::WriteOnly);
            }
        } catch (const core::Error &e) {
            std::fprintf(stderr, "filling N=%lld failed: %s\n", static_cast<long long>(n), e.message().toUtf8().constData());
            return 1;
        }
        std::printf("filled N=%lld in %.1f s\n", static_cast<long long>(n), timer.elapsed() / 1000.0);
        std::fflush(stdout);
    }

    constexpr int kProcesses = 3;
    std::vector<std::vector<double>> ms(sizes.size());
    std::vector<std::vector<double>> kb(sizes.size());
    std::vector<std::vector<double>> connecting(sizes.size());
    for (int round = 0; round < kProcesses; ++round) {
        for (int i = 0; i < sizes.size(); ++i) {
            const bench::Opening o = bench::openInChild(app.applicationFilePath(), folders[i]);
            ms[i].push_back(o.ms);
            kb[i].push_back(double(o.kb));
            connecting[i].push_back(o.connectMs);
        }
    }
    for (int i = 0; i < sizes.size(); ++i) {
        QStringList each;
        for (double v : ms[i])
            each << QString::number(v, 'f', 3);
        std::printf("N=%-8lld OpenCompany + list on newest sale: %8.3f ms   peak memory: %7.1f MB   (processes: %s ms; "
                    "the bare connection: %.3f ms)\n",
                    static_cast<long long>(sizes[i]), median(ms[i]), median(kb[i]) / 1024.0, qPrintable(each.join(u' ')),
                    median(connecting[i]));
    }
    if (sizes.size() >= 2) {
        const qsizetype last = sizes.size() - 1;
        std::printf("ratio N=%lld / N=%lld: time %.2f, memory %.2f (target <= 1.2)\n", static_cast<long long>(sizes[last]),
                    static_cast<long long>(sizes[0]), median(ms[last]) / median(ms[0]), median(kb[last]) / median(kb[0]));
    }
    return 0;
}
