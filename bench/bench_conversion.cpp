// Moving a SQLite company to PostgreSQL ("Převést firmu na PostgreSQL"),
// and the moved company opening as fast as the SQLite original.
//
//   bench_conversion [SALES]          (default 100,000 sales)
//   bench_conversion --open FOLDER    (child) open, report time and memory
//
// A SQLite company of SALES sales with three items each (bench/companies.h)
// is moved by data::CompanyConversion::toPostgreSQL into an empty database
// of a throw-away PostgreSQL server (tests/data/pgserver.h, fsync on, as a
// shop's server; everything in a temporary folder, made again at every
// run). Printed: the time of the move and its rows a second. The move
// must pass (its own comparison of counts and sums, then the company's
// "eet.ini" pointing at the server); the benchmark checks besides that the
// server holds every sale and item and that the row counters match them.
// Anything else prints "FAULT" and ends with exit code 1.
//
// Then opening the moved company and showing its list on the newest sale
// (bench_opencompany's measurement: OpenCompany, the list model finding the
// newest sale and reading the 40 rows above it, each in a fresh process,
// the median of seven openings; beside it the bare connection to the
// database, which on PostgreSQL starts a server process) beside the same
// on a copy of the SQLite original, three processes each taking turns:
// first right after the move, as the program reopens the company, then
// once more after ANALYZE, as the server's autovacuum leaves the tables
// later. These figures are for comparison: a connection to a server costs
// a new server process and a round trip a statement, which no SQLite file
// has, and the program's start hides the connection behind the building of
// its window (data::EarlyConnection).
//
// Last, what the shopkeeper sees: the program's start, from starting the
// process to the sales list painted on the newest sale (bench_windowstart),
// on both companies, seven processes each. Target: PostgreSQL / SQLite
// <= 1.2, the moved company opening and listing as fast as the original.

#include "benchcommon.h"
#include "companies.h"
#include "data/companyconversion.h"
#include "data/databaselocation.h"
#include "data/pgserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kasolka;
using bench::median;

namespace {

[[noreturn]] void fault(const QString &what)
{
    std::printf("FAULT: %s\n", qPrintable(what));
    std::fflush(stdout);
    std::exit(1);
}

// Medians of three processes each, the two companies taking turns; prints
// them and returns PostgreSQL / SQLite.
double compareOpening(const QString &program, const QString &sqlite, const QString &postgres, const char *when)
{
    std::vector<double> s, p, sk, pk, sc, pc;
    for (int round = 0; round < 3; ++round) {
        const bench::Opening a = bench::openInChild(program, sqlite);
        const bench::Opening b = bench::openInChild(program, postgres);
        s.push_back(a.ms);
        sk.push_back(double(a.kb));
        p.push_back(b.ms);
        pk.push_back(double(b.kb));
        sc.push_back(a.connectMs);
        pc.push_back(b.connectMs);
    }
    const auto list = [](const std::vector<double> &v) {
        QStringList each;
        for (double x : v)
            each << QString::number(x, 'f', 3);
        return each.join(u' ');
    };
    std::printf("%s:\n", when);
    std::printf("  SQLite original      OpenCompany + list on newest sale: %8.3f ms  peak %6.1f MB  (processes: %s ms; "
                "the bare connection: %.3f ms)\n",
                median(s), median(sk) / 1024.0, qPrintable(list(s)), median(sc));
    std::printf("  PostgreSQL (moved)   OpenCompany + list on newest sale: %8.3f ms  peak %6.1f MB  (processes: %s ms; "
                "the bare connection: %.3f ms)\n",
                median(p), median(pk) / 1024.0, qPrintable(list(p)), median(pc));
    const double ratio = median(p) / median(s);
    std::printf("  ratio PostgreSQL / SQLite: %.2f (for comparison: a server connection and its round trips)\n", ratio);
    std::fflush(stdout);
    return ratio;
}

// The program's start as the shopkeeper sees it (bench_windowstart: from
// starting the process to the sales list painted on the newest sale, the
// window made offscreen), the two companies taking turns, seven processes
// each; prints the medians and returns PostgreSQL / SQLite.
double compareStart(const QString &sqliteCompany, const QString &postgresCompany)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_windowstart");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const auto start = [&](const QString &company) {
        QProcess child;
        child.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        child.start(program, {company});
        child.waitForFinished(-1);
        const double ms = timer.nsecsElapsed() / 1e6;
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || parts.size() != 2)
            fault(QStringLiteral("the program's start on %1 failed (exit %2): %3")
                      .arg(company)
                      .arg(child.exitCode())
                      .arg(QString::fromLocal8Bit(child.readAllStandardError())));
        return std::pair<double, int>(ms, parts[1].toInt());
    };
    start(sqliteCompany); // the once-a-day questions of a new user, and the files read once
    start(postgresCompany);
    std::vector<double> s, p;
    int questions = 0;
    for (int round = 0; round < 7; ++round) {
        const auto [sqliteMs, sqliteAsked] = start(sqliteCompany);
        const auto [postgresMs, postgresAsked] = start(postgresCompany);
        s.push_back(sqliteMs);
        p.push_back(postgresMs);
        questions += sqliteAsked + postgresAsked;
    }
    std::printf("the program's start to the painted list (process, window, opening; %d questions answered):\n",
                questions);
    std::printf("  SQLite original      %8.1f ms\n", median(s));
    std::printf("  PostgreSQL (moved)   %8.1f ms\n", median(p));
    const double ratio = median(p) / median(s);
    std::printf("  ratio PostgreSQL / SQLite: %.2f (target <= 1.2)\n", ratio);
    std::fflush(stdout);
    return ratio;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--open"))
        return bench::measureOpening(args[1]);
    const qint64 sales = args.isEmpty() ? 100000 : args[0].toLongLong();
    if (sales <= 0) {
        std::fprintf(stderr, "usage: bench_conversion [SALES]\n");
        return 2;
    }

    QTemporaryDir dir;
    qputenv("KASOLKA_DATA_ROOT", dir.path().toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    // The server's notices ("relation … already exists, skipping" at every
    // opening) stay off the figures; the tills inherit it.
    qputenv("PGOPTIONS", "-c client_min_messages=warning");
    testing::PgServer server;
    server.addSetting(QStringLiteral("fsync=on"));
    if (!server.start()) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    const QString folder = dir.path() + QStringLiteral("/FIRMA");
    const QString original = dir.path() + QStringLiteral("/PUVODNI");
    QDir().mkpath(folder);
    QDir().mkpath(original);
    QElapsedTimer timer;
    timer.start();
    try {
        bench::fillSqlite(folder, sales);
    } catch (const core::Error &e) {
        std::fprintf(stderr, "filling failed: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    std::printf("filled a SQLite company of %lld sales, %lld items in %.1f s\n", static_cast<long long>(sales),
                static_cast<long long>(3 * sales), timer.elapsed() / 1000.0);
    // The original to measure beside the moved company: the file and the
    // "eet.ini" without a [databaze] section.
    for (const char *file : {data::Connection::kFileName, "eet.ini"}) {
        const QString name = QString::fromLatin1(file);
        if (!QFile::copy(folder + u'/' + name, original + u'/' + name))
            qFatal("cannot copy %s", file);
    }

    const data::DatabaseLocation target = server.newCompanyDatabase();
    qint64 lastDone = 0;
    timer.restart();
    try {
        data::CompanyConversion::toPostgreSQL(folder, target, [&](qint64 done, qint64) {
            lastDone = done;
            return true;
        });
    } catch (const core::Error &e) {
        fault(QStringLiteral("the move failed: ") + e.message());
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 rows = 4 * sales;
    std::printf("moved to PostgreSQL in %.1f s, %.0f rows/s (%lld rows; progress reached %lld)\n", seconds, rows / seconds,
                static_cast<long long>(rows), static_cast<long long>(lastDone));
    if (!data::DatabaseLocation::read(folder).isPostgreSQL())
        fault(QStringLiteral("the move passed, but the company's eet.ini does not name the server"));
    {
        data::Connection check(QStringLiteral("check"));
        check.connectTo(folder);
        if (!check.dialect().driverName().contains(QLatin1String("PSQL")))
            fault(QStringLiteral("the moved company does not open on PostgreSQL"));
        for (const data::TableDef *table : {&data::schema::pokladnaEET(), &data::schema::polPokladnaEET()}) {
            const auto [counter, count] = bench::counterAndCount(check, *table);
            const qint64 expected = table == &data::schema::pokladnaEET() ? sales : 3 * sales;
            if (counter != count || count != expected)
                fault(QStringLiteral("%1 holds %2 rows on the server, its row counter says %3, the original had %4")
                          .arg(table->name)
                          .arg(count)
                          .arg(counter)
                          .arg(expected));
        }
    }
    std::printf("the move passed: counts and sums compared by the move, rows and row counters checked\n");
    std::fflush(stdout);

    const double fresh = compareOpening(app.applicationFilePath(), original, folder, "right after the move");
    {
        data::Connection c(QStringLiteral("analyse"));
        c.connectTo(folder);
        c.exec(QStringLiteral("ANALYZE"));
    }
    const double analysed = compareOpening(app.applicationFilePath(), original, folder, "after ANALYZE");
    const double started = compareStart(QStringLiteral("PUVODNI"), QStringLiteral("FIRMA"));
    std::printf("ratio PostgreSQL / SQLite: the program's start %.2f (target <= 1.2); OpenCompany alone %.2f right "
                "after the move, %.2f after ANALYZE\n",
                started, fresh, analysed);
    return 0;
}
