// Several tills on one PostgreSQL company: how many sales a second one,
// two and three till processes post together, beside one till on a SQLite
// company.
//
//   bench_tills [SECONDS] [ROUNDS]      (default 10 s of posting, 3 rounds)
//   bench_tills --till FOLDER STORE TILL SECONDS   (child: one till)
//
// Each till is this program started again with --till: it opens the
// company as till TILL, says "ready", waits for "go" on its standard input
// (so the tills start posting together), then posts sales for SECONDS
// through data::TDataEET as the sale entry does: the sale, then one to
// three items of the same five stock cards (1 to 3 pieces each, the
// numbering and the stock moved by the record rules). A post that fails
// (another till holds the row) is tried again, as the cashier would press
// OK again, and counted as a retry. It ends with what it posted.
//
// Every round makes fresh companies: SQLite 1 till, then PostgreSQL 1, 2
// and 3 tills, each on a company of its own with five cards of 1,000,000
// pieces. The PostgreSQL server is a throw-away one (tests/data/pgserver.h)
// with fsync on, so that a commit waits for the disk as SQLite's does
// (WAL, synchronous=FULL). After each run the company is checked: every
// sale the tills reported is there, each under its till, with its total
// the sum of its items, no till's number twice, and each card's stock the
// start less all its items sold (which the tills' own count of pieces must
// match too). Anything else prints "FAULT" and ends with exit code 1.
//
// Prints per configuration and round: sales/s of all tills together (all
// sales over the longest till's posting time), sales/s of each till, the
// retries; then the medians of the rounds and the ratios PostgreSQL 1 till /
// SQLite 1 till and 2 and 3 tills together / 1 till, each taken within a
// round (the disk's pace drifts with what else the machine writes) and
// their median printed with every round's. Targets: PostgreSQL's one till at
// least half of SQLite's rate (ratio >= 0.5); two and three tills together
// no slower than one (ratios >= 1).

#include "benchcommon.h"
#include "core/error.h"
#include "data/pgserver.h"
#include "data/tdataeet.h"
#include "settings/userstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace kasolka;
using bench::median;

namespace {

constexpr int kCards = 5;
constexpr double kStart = 1000000;

// ----- the till (child) -----

int g_retries = 0;

// Runs a step until it succeeds; the table keeps what was typed.
void retried(data::Table *table, const std::function<void()> &step)
{
    for (int attempt = 0;; ++attempt) {
        try {
            step();
            return;
        } catch (const core::Error &e) {
            ++g_retries;
            if (attempt == 200) {
                std::fprintf(stderr, "gave up: %s\n", e.message().toUtf8().constData());
                std::exit(3);
            }
            QThread::msleep(20);
        }
        if (!table->isEditing())
            return;
    }
}

int till(const QString &folder, const QString &storeFile, const QString &tillKey, double seconds)
{
    settings::UserStore store(storeFile);
    data::TDataEET dm;
    dm.Store = &store;
    dm.LoadCompanySettings(folder);
    dm.Settings.DataBase = QStringLiteral("OBCHOD");
    dm.Settings.Pokladna = tillKey;
    QList<int> cards;
    try {
        dm.OpenCompany(folder);
        data::Table *card = dm.TableSkladEET;
        for (card->first(); !card->eof(); card->next())
            cards << card->asInteger(QStringLiteral("IdSkladEET"));
    } catch (const core::Error &e) {
        std::fprintf(stderr, "opening failed: %s\n", e.message().toUtf8().constData());
        return 4;
    }
    if (cards.size() != kCards)
        return 5;
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin) || std::strncmp(line, "go", 2) != 0)
        return 6;

    QRandomGenerator random(QRandomGenerator::global()->generate());
    data::Table *sale = dm.TableEET;
    data::Table *item = dm.TablePolEET;
    qint64 sales = 0;
    qint64 pieces = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        sale->append();
        retried(sale, [&] { sale->post(); });
        const int items = 1 + random.bounded(3);
        for (int i = 0; i < items; ++i) {
            const int quantity = 1 + random.bounded(3);
            item->append();
            dm.RememberedCard = cards[random.bounded(cards.size())];
            item->setValue(QStringLiteral("IdSkladEET"), dm.RememberedCard);
            item->setValue(QStringLiteral("Mnozstvi"), double(quantity));
            item->setValue(QStringLiteral("Cena"), double(random.bounded(1000)) / 10.0);
            retried(item, [&] { item->post(); });
            pieces += quantity;
        }
        ++sales;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    dm.CloseCompany();
    std::printf("done %lld %.3f %d %lld\n", static_cast<long long>(sales), ms, g_retries, static_cast<long long>(pieces));
    return 0;
}

// ----- the benchmark -----

struct TillResult
{
    qint64 sales = 0;
    double ms = 0;
    int retries = 0;
    qint64 pieces = 0;
};

struct Run
{
    double total = 0;   // sales/s of all tills
    double perTill = 0; // mean sales/s of one till
    int retries = 0;
};

[[noreturn]] void fault(const QString &what)
{
    std::printf("FAULT: %s\n", qPrintable(what));
    std::fflush(stdout);
    std::exit(1);
}

// A new company with the five cards, made as the program makes it.
void prepareCompany(const QString &folder, const QString &storeFile)
{
    settings::UserStore store(storeFile);
    data::TDataEET dm;
    dm.Store = &store;
    dm.LoadCompanySettings(folder);
    dm.Settings.DataBase = QStringLiteral("OBCHOD");
    dm.OpenCompany(folder);
    data::Table *card = dm.TableSkladEET;
    for (int i = 1; i <= kCards; ++i) {
        card->append();
        card->setValue(QStringLiteral("Cislo"), QString::number(i));
        card->setValue(QStringLiteral("Nazev"), QStringLiteral("Karta %1").arg(i));
        card->setValue(QStringLiteral("NaSkl"), kStart);
        card->post();
    }
    dm.CloseCompany();
}

qint64 single(data::Connection &c, const QString &sql)
{
    QSqlQuery q = c.exec(sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Everything the tills reported is in the company, whole.
void verify(const QString &folder, const QList<TillResult> &tills)
{
    data::Connection c(QStringLiteral("check"));
    c.connectTo(folder);
    qint64 sales = 0;
    qint64 pieces = 0;
    for (const TillResult &t : tills) {
        sales += t.sales;
        pieces += t.pieces;
    }
    const qint64 stored = single(c, QStringLiteral("SELECT COUNT(*) FROM PokladnaEET"));
    if (stored != sales)
        fault(QStringLiteral("%1 sales stored, the tills posted %2").arg(stored).arg(sales));
    QSqlQuery perTill = c.exec(QStringLiteral("SELECT Pokladna, COUNT(*), COUNT(DISTINCT Cislo) FROM PokladnaEET "
                                              "GROUP BY Pokladna ORDER BY Pokladna"));
    for (int t = 1; t <= tills.size(); ++t) {
        if (!perTill.next() || perTill.value(0).toString() != QString::number(t))
            fault(QStringLiteral("till %1 has no sales stored").arg(t));
        if (perTill.value(1).toLongLong() != tills[t - 1].sales)
            fault(QStringLiteral("till %1: %2 sales stored, it posted %3").arg(t).arg(perTill.value(1).toLongLong()).arg(tills[t - 1].sales));
        if (perTill.value(2).toLongLong() != perTill.value(1).toLongLong())
            fault(QStringLiteral("till %1 gave a number twice").arg(t));
    }
    if (perTill.next())
        fault(QStringLiteral("sales of a till that did not post: %1").arg(perTill.value(0).toString()));
    const qint64 wrongTotals = single(c, QStringLiteral(
        "SELECT COUNT(*) FROM PokladnaEET p WHERE abs(p.Celkem - (SELECT COALESCE(SUM(i.Cena), 0) FROM PolPokladnaEET i "
        "WHERE i.IdPokladnaEET = p.IdPokladnaEET)) > 0.00001"));
    if (wrongTotals != 0)
        fault(QStringLiteral("%1 sales whose total is not the sum of their items").arg(wrongTotals));
    const qint64 withoutItems = single(c, QStringLiteral(
        "SELECT COUNT(*) FROM PokladnaEET p WHERE NOT EXISTS (SELECT 1 FROM PolPokladnaEET i WHERE i.IdPokladnaEET = p.IdPokladnaEET)"));
    if (withoutItems != 0)
        fault(QStringLiteral("%1 sales without items").arg(withoutItems));
    const qint64 sold = single(c, QStringLiteral("SELECT CAST(SUM(Mnozstvi) AS INTEGER) FROM PolPokladnaEET"));
    if (sold != pieces)
        fault(QStringLiteral("%1 pieces in the items stored, the tills sold %2").arg(sold).arg(pieces));
    QSqlQuery stock = c.exec(QStringLiteral("SELECT s.Cislo, s.NaSkl, (SELECT COALESCE(SUM(i.Mnozstvi), 0) FROM PolPokladnaEET i "
                                            "WHERE i.IdSkladEET = s.IdSkladEET) FROM SkladEET s ORDER BY s.Cislo"));
    int cards = 0;
    while (stock.next()) {
        ++cards;
        const double onCard = stock.value(1).toDouble();
        const double out = stock.value(2).toDouble();
        if (onCard != kStart - out)
            fault(QStringLiteral("card %1 holds %2, the start less its sold items is %3")
                      .arg(stock.value(0).toString())
                      .arg(onCard, 0, 'f', 3)
                      .arg(kStart - out, 0, 'f', 3));
    }
    if (cards != kCards)
        fault(QStringLiteral("%1 cards instead of %2").arg(cards).arg(kCards));
}

Run runTills(const QString &program, const QString &folder, int count, double seconds)
{
    const QString root = QFileInfo(folder).path();
    const QString name = QFileInfo(folder).fileName();
    std::vector<std::unique_ptr<QProcess>> tills;
    for (int t = 1; t <= count; ++t) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program, {QStringLiteral("--till"), folder, root + QStringLiteral("/%1-till%2.reg").arg(name).arg(t),
                           QString::number(t), QString::number(seconds)});
        if (!p->waitForStarted())
            fault(QStringLiteral("till %1 did not start").arg(t));
        tills.push_back(std::move(p));
    }
    for (auto &p : tills) {
        while (!p->canReadLine() && p->state() == QProcess::Running)
            p->waitForReadyRead(1000);
        if (p->readLine().trimmed() != "ready")
            fault(QStringLiteral("a till did not open the company (exit %1)").arg(p->exitCode()));
    }
    for (auto &p : tills)
        p->write("go\n");
    for (auto &p : tills)
        p->waitForBytesWritten();
    QList<TillResult> results;
    for (auto &p : tills) {
        p->waitForFinished(-1);
        const QList<QByteArray> parts = p->readAllStandardOutput().trimmed().split(' ');
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0 || parts.size() != 5 || parts[0] != "done")
            fault(QStringLiteral("a till ended with exit code %1").arg(p->exitCode()));
        results.append({parts[1].toLongLong(), parts[2].toDouble(), parts[3].toInt(), parts[4].toLongLong()});
    }
    verify(folder, results);

    Run run;
    qint64 sales = 0;
    double longest = 0;
    QStringList each;
    for (const TillResult &r : std::as_const(results)) {
        sales += r.sales;
        longest = std::max(longest, r.ms);
        run.perTill += r.sales / (r.ms / 1000.0) / results.size();
        run.retries += r.retries;
        each << QString::number(r.sales / (r.ms / 1000.0), 'f', 1);
    }
    run.total = sales / (longest / 1000.0);
    std::printf("  %-12s %d till%s: %6lld sales, %7.1f sales/s together, %7.1f per till (%s), %d retries\n",
                qPrintable(name), count, count == 1 ? " " : "s", static_cast<long long>(sales), run.total, run.perTill,
                qPrintable(each.join(QStringLiteral(", "))), run.retries);
    std::fflush(stdout);
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 5 && args[0] == QLatin1String("--till"))
        return till(args[1], args[2], args[3], args[4].toDouble());
    const double seconds = args.size() > 0 ? args[0].toDouble() : 10;
    const int rounds = args.size() > 1 ? args[1].toInt() : 3;
    if (seconds <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_tills [SECONDS] [ROUNDS]\n");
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
    std::printf("%.0f s of posting per run, %d rounds; PostgreSQL with fsync on, SQLite with WAL and full sync\n", seconds,
                rounds);

    // Configurations: 0 SQLite 1 till, then PostgreSQL 1, 2, 3 tills.
    constexpr int kConfigurations = 4;
    const char *const labels[kConfigurations] = {"SQLite, 1 till", "PostgreSQL, 1 till", "PostgreSQL, 2 tills",
                                                 "PostgreSQL, 3 tills"};
    std::vector<std::vector<Run>> runs(kConfigurations);
    int company = 0;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d\n", round);
        for (int k = 0; k < kConfigurations; ++k) {
            const bool postgres = k > 0;
            const int tills = postgres ? k : 1;
            const QString folder = dir.path() + QStringLiteral("/%1%2").arg(postgres ? QLatin1String("PG") : QLatin1String("SQLITE")).arg(++company);
            QDir().mkpath(folder);
            try {
                if (postgres)
                    server.newCompanyDatabase().write(folder);
                prepareCompany(folder, folder + QStringLiteral("-setup.reg"));
            } catch (const core::Error &e) {
                std::fprintf(stderr, "making the company failed: %s\n", e.message().toUtf8().constData());
                return 1;
            }
            runs[k].push_back(runTills(app.applicationFilePath(), folder, tills, seconds));
        }
    }

    std::printf("medians of %d rounds:\n", rounds);
    for (int k = 0; k < kConfigurations; ++k) {
        std::vector<double> t, p, r;
        for (const Run &run : runs[k]) {
            t.push_back(run.total);
            p.push_back(run.perTill);
            r.push_back(run.retries);
        }
        std::printf("  %-20s %7.1f sales/s together, %7.1f sales/s per till, %.0f retries\n", labels[k], median(t),
                    median(p), median(r));
    }
    // The disk's pace drifts between rounds (what else the machine writes),
    // so each ratio is taken within a round, then the median of the rounds.
    const auto ratio = [&](int k, int base) {
        std::vector<double> each;
        QStringList texts;
        for (int r = 0; r < rounds; ++r) {
            each.push_back(runs[k][r].total / runs[base][r].total);
            texts << QString::number(each.back(), 'f', 2);
        }
        return std::pair{median(each), texts.join(QStringLiteral(", "))};
    };
    const auto [pgToSqlite, pgToSqliteEach] = ratio(1, 0);
    const auto [two, twoEach] = ratio(2, 1);
    const auto [three, threeEach] = ratio(3, 1);
    std::printf("ratio PostgreSQL 1 till / SQLite 1 till: %.2f (rounds: %s; target >= 0.5)\n", pgToSqlite,
                qPrintable(pgToSqliteEach));
    std::printf("ratio PostgreSQL 2 tills / 1 till: %.2f (rounds: %s; target >= 1)\n", two, qPrintable(twoEach));
    std::printf("ratio PostgreSQL 3 tills / 1 till: %.2f (rounds: %s; target >= 1)\n", three, qPrintable(threeEach));
    return 0;
}
