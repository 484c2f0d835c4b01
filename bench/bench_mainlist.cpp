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
//   bench_mainlist --orders FOLDER
//                                 (child) the sales list standing on the
//                                 middle sale: a change to each order
//   bench_mainlist --cards FOLDER
//                                 (child) the price list and the stock cards
//                                 (companies of cards filled and cached here
//                                 as C<n>, 1,000 and 100,000 cards)
//
// Measured per round: OpenCompany, the list following the table to its
// newest sale, and the list painted (a grab of the widget, which reads the
// rows it shows). Also a jump to the middle of the list, 40 rows on from
// there, a step of 1 % of the rows further (the scroll bar dragged) and a
// jump to 100 rows before the end. Target: the opening ratio <= 1.2. The
// same is measured with the list filtered to a month and to a year around
// the middle sale: a filtered list must open as quickly as the whole one
// (ratio filtered / whole <= 1.2).
//
// With the current sale in the middle (far from both ends), a change of the
// list's order to each order the main window offers: the list finds the
// sale's place in the new order, selects it and is painted. The same for
// the lists of the price list and of the stock cards (their orders, then
// the jumps of the sales list). Target for all of these: the ratio of the
// largest company to the smallest <= 1.5.

#include "benchcommon.h"
#include "app/salesgrid.h"
#include "data/connection.h"
#include "data/salesfilter.h"
#include "data/tablemodel.h"
#include "data/tdataeet.h"
#include "widgets/tablegrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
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

    std::vector<double> open, jump, step, drag, nearEnd;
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

        timer.restart();
        grid.scrollTo(grid.model()->index(rows - 100, 0), QAbstractItemView::PositionAtTop);
        grid.grab();
        nearEnd.push_back(timer.nsecsElapsed() / 1e6);
        module.CloseCompany();
    }
    std::printf("%.3f %.3f %.3f %.3f %ld %.3f\n", median(open), median(jump), median(step), median(drag), peakRssKb(),
                median(nearEnd));
    return 0;
}

// The row the list shows as current is the table's current row.
bool listOnTableRow(const widgets::DataGrid &grid)
{
    const data::Row *row = grid.tableModel()->rowAt(grid.currentIndex().row());
    return row && row->key() == grid.table()->key();
}

const char *const kSalesOrders[] = {"Cislo", "Datum", "Text", "Celkem"};

int childOrders(int argc, char *argv[], const QString &folder)
{
    QApplication app(argc, argv);
    data::TDataEET module;
    app::SalesGrid grid(module.TableEET);
    grid.resize(1002, 600);
    grid.show();
    module.OpenCompany(folder);
    QCoreApplication::processEvents();
    // The sales' keys run from 1 (bench_opencompany): the middle one.
    if (!module.TableEET->gotoKey(grid.model()->rowCount() / 2))
        return 2;
    QCoreApplication::processEvents();

    std::vector<double> times[std::size(kSalesOrders)];
    for (int round = 0; round < 7; ++round) {
        for (size_t i = 0; i < std::size(kSalesOrders); ++i) {
            QElapsedTimer timer;
            timer.start();
            module.TableEET->setIndexName(QString::fromLatin1(kSalesOrders[i]));
            QCoreApplication::processEvents();
            grid.grab();
            times[i].push_back(timer.nsecsElapsed() / 1e6);
            if (!listOnTableRow(grid))
                return 3;
        }
    }
    for (const auto &t : times)
        std::printf("%.3f ", median(t));
    std::printf("\n");
    return 0;
}

// Fills an empty company with n price list rows and n stock cards whose
// numbers and texts sort in different orders than they were added.
void fillCards(const QString &folder, qint64 n)
{
    {
        data::TDataEET module;
        module.OpenCompany(folder);
    }
    data::Connection c(QStringLiteral("fill"));
    c.connectTo(folder);
    c.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    data::Transaction t(c);
    QSqlQuery price(c.database());
    price.prepare(QStringLiteral("INSERT INTO \"CenikEET\" (\"Cislo\", \"Text\", \"Cena\", \"MJ\") VALUES (?, ?, 25, 'ks')"));
    QSqlQuery card(c.database());
    card.prepare(QStringLiteral("INSERT INTO \"SkladEET\" (\"Cislo\", \"Nazev\", \"NaSkl\", \"MJ\", \"ProdCena1\") "
                                "VALUES (?, ?, 10, 'ks', 25)"));
    for (qint64 i = 1; i <= n; ++i) {
        const QString number = QString::number(i);
        const QString text = QStringLiteral("Zboží %1").arg((i * 7919) % n);
        for (QSqlQuery *q : {&price, &card}) {
            q->addBindValue(number);
            q->addBindValue(text);
            if (!q->exec())
                qFatal("fill: %s", qPrintable(q->lastError().text()));
        }
    }
    t.commit();
}

int childCards(int argc, char *argv[], const QString &folder)
{
    QApplication app(argc, argv);
    data::TDataEET module;
    module.OpenCompany(folder);
    const struct
    {
        data::Table *table;
        const char *orders[2];
        const char *amount;
    } lists[] = {
        {module.TableCenikEET, {"Cislo", "Text"}, "Cena"},
        {module.TableSkladEET, {"Cislo", "Nazev"}, "NaSkl"},
    };
    for (const auto &list : lists) {
        widgets::TableGrid grid(list.table, {{QString::fromLatin1(list.orders[0]), {}},
                                             {QString::fromLatin1(list.orders[1]), {}},
                                             {QString::fromLatin1(list.amount), {}}});
        grid.resize(800, 600);
        grid.show();
        QCoreApplication::processEvents();
        const int rows = grid.model()->rowCount();
        // The cards' keys run from 1 (fillCards): the middle one.
        if (rows == 0 || !list.table->gotoKey(rows / 2))
            return 2;
        QCoreApplication::processEvents();
        std::vector<double> orders[2], jump, drag, nearEnd;
        auto measure = [&](std::vector<double> &times, const std::function<void()> &step) {
            QElapsedTimer timer;
            timer.start();
            step();
            QCoreApplication::processEvents();
            grid.grab();
            times.push_back(timer.nsecsElapsed() / 1e6);
        };
        for (int round = 0; round < 7; ++round) {
            for (int i = 0; i < 2; ++i) {
                measure(orders[i], [&] { list.table->setIndexName(QString::fromLatin1(list.orders[i])); });
                if (!listOnTableRow(grid))
                    return 3;
            }
            auto scroll = [&](int row) {
                return [&grid, row] { grid.scrollTo(grid.model()->index(row, 0), QAbstractItemView::PositionAtTop); };
            };
            measure(jump, scroll(rows / 2));
            measure(drag, scroll(rows / 2 + rows / 100));
            measure(nearEnd, scroll(rows - 100));
        }
        std::printf("%.3f %.3f %.3f %.3f %.3f ", median(orders[0]), median(orders[1]), median(jump), median(drag),
                    median(nearEnd));
    }
    std::printf("\n");
    return 0;
}

// Runs this program as a child and returns the numbers it printed; empty
// when it failed.
QList<double> runChild(const QProcessEnvironment &env, const QStringList &arguments)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    QList<double> numbers;
    for (const QByteArray &part : child.readAllStandardOutput().simplified().split(' '))
        numbers << part.toDouble();
    if (child.exitCode() != 0 || child.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "%s %s failed (%d): %s\n", qPrintable(arguments.value(0)), qPrintable(arguments.value(1)),
                     child.exitCode(), child.readAllStandardError().constData());
        return {};
    }
    return numbers;
}

void printRatio(const char *what, double small, double large)
{
    std::printf("    %-28s %8.3f ms -> %8.3f ms   ratio %5.2f (target <= 1.5)\n", what, small, large, large / small);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--orders") == 0)
        return childOrders(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--cards") == 0)
        return childCards(argc, argv, QString::fromLocal8Bit(argv[2]));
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
        double nearEnd;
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
            if (child.exitCode() != 0 || parts.size() != 6) {
                std::fprintf(stderr, "measuring N=%lld (%s) failed: %s\n", static_cast<long long>(n), run.name,
                             child.readAllStandardError().constData());
                return 1;
            }
            Result r{n, parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(),
                     parts[4].toLong(), parts[5].toDouble()};
            std::printf("N=%-8lld %-10s list on newest sale: %8.3f ms   jump to middle: %8.3f ms   40 rows on: %7.3f ms   "
                        "1 %% on: %7.3f ms   peak memory: %6.1f MB\n",
                        static_cast<long long>(n), run.name, r.open, r.jump, r.step, r.drag, r.kb / 1024.0);
            if (run.extra.isEmpty()) {
                std::printf("           100 rows before the end: %.3f ms\n", r.nearEnd);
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

    // The ratios: the smallest and the largest company measured in turn,
    // kRuns times each, the median of each figure.
    constexpr int kRuns = 3;
    auto alternate = [&](const QString &mode, const QString &smallFolder, const QString &largeFolder,
                         QList<double> &small, QList<double> &large) {
        QList<QList<double>> runs[2];
        for (int run = 0; run < kRuns; ++run) {
            for (int k = 0; k < 2; ++k) {
                const QList<double> numbers = runChild(env, {mode, k == 0 ? smallFolder : largeFolder});
                if (numbers.isEmpty())
                    return false;
                runs[k] << numbers;
            }
        }
        for (int k = 0; k < 2; ++k) {
            QList<double> &out = k == 0 ? small : large;
            out.clear();
            for (qsizetype i = 0; i < runs[k].first().size(); ++i) {
                std::vector<double> v;
                for (const QList<double> &numbers : runs[k])
                    v.push_back(numbers.value(i));
                out << median(v);
            }
        }
        return true;
    };

    if (sizes.size() >= 2) {
        const QString smallFolder = base + QStringLiteral("/N%1").arg(sizes.first());
        const QString largeFolder = base + QStringLiteral("/N%1").arg(sizes.last());
        QList<double> smallList, largeList, smallOrders, largeOrders;
        if (!alternate(QStringLiteral("--list"), smallFolder, largeFolder, smallList, largeList)
            || !alternate(QStringLiteral("--orders"), smallFolder, largeFolder, smallOrders, largeOrders))
            return 1;
        std::printf("sales list, N=%lld -> N=%lld (medians of %d alternating runs):\n",
                    static_cast<long long>(sizes.first()), static_cast<long long>(sizes.last()), kRuns);
        for (size_t i = 0; i < std::size(kSalesOrders); ++i)
            printRatio(qPrintable(QStringLiteral("order change to %1").arg(QLatin1String(kSalesOrders[i]))),
                       smallOrders[i], largeOrders[i]);
        printRatio("jump to the middle", smallList[1], largeList[1]);
        printRatio("40 rows on", smallList[2], largeList[2]);
        printRatio("1 % on", smallList[3], largeList[3]);
        printRatio("100 rows before the end", smallList[5], largeList[5]);
    }

    // The price list and the stock cards.
    const qint64 cardSizes[] = {1000, 100000};
    QString cardFolders[2];
    for (int k = 0; k < 2; ++k) {
        const qint64 n = cardSizes[k];
        cardFolders[k] = base + QStringLiteral("/C%1").arg(n);
        if (!QFile::exists(cardFolders[k] + QStringLiteral("/filled"))) {
            QDir(cardFolders[k]).removeRecursively();
            QDir().mkpath(cardFolders[k]);
            qputenv("KASOLKA_DATA_ROOT", base.toUtf8());
            qputenv("KASOLKA_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
            fillCards(cardFolders[k], n);
            QFile(cardFolders[k] + QStringLiteral("/filled")).open(QIODevice::WriteOnly);
        }
    }
    QList<double> cards[2];
    if (!alternate(QStringLiteral("--cards"), cardFolders[0], cardFolders[1], cards[0], cards[1]) || cards[0].size() != 10
        || cards[1].size() != 10)
        return 1;
    const char *const cardLists[] = {"price list", "stock cards"};
    const char *const cardOrders[2][2] = {{"Cislo", "Text"}, {"Cislo", "Nazev"}};
    for (int list = 0; list < 2; ++list) {
        std::printf("%s, %lld -> %lld cards (medians of %d alternating runs):\n", cardLists[list],
                    static_cast<long long>(cardSizes[0]), static_cast<long long>(cardSizes[1]), kRuns);
        const double *small = cards[0].constData() + 5 * list;
        const double *large = cards[1].constData() + 5 * list;
        for (int i = 0; i < 2; ++i)
            printRatio(qPrintable(QStringLiteral("order change to %1").arg(QLatin1String(cardOrders[list][i]))), small[i],
                       large[i]);
        printRatio("jump to the middle", small[2], large[2]);
        printRatio("1 % on", small[3], large[3]);
        printRatio("100 rows before the end", small[4], large[4]);
    }
    return 0;
}
