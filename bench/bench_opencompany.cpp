// Opening a company and showing its sales list on the newest sale must cost
// the same whether the company has a thousand sales or a million.
//
//   bench_opencompany [N ...]        fill companies (cached under
//                                    KASOLKA_BENCH_DIR, default ./bench-data)
//                                    and measure each in a fresh process
//   bench_opencompany --open FOLDER  (child) open, report time and peak memory
//
// Measured: OpenCompany (which stands on the newest sale), then the list
// model of the main window finding that row and reading the 40 rows a
// screen shows above it.
//
// Prints the figures for each N and the ratios of the largest to the
// smallest. Target: both ratios <= 1.2.

#include "benchcommon.h"
#include "core/paths.h"
#include "data/connection.h"
#include "data/tablemodel.h"
#include "data/tdataeet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kasolka;
using bench::median;
using bench::peakRssKb;

namespace {

// Fills an empty company with n sales of three items each, straight
// through prepared statements in one transaction.
void fill(const QString &folder, qint64 n)
{
    {
        data::TDataEET module;
        module.OpenCompany(folder); // creates the tables and tags
    }
    data::Connection c(QStringLiteral("fill"));
    c.connectTo(folder);
    c.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    data::Transaction t(c);
    QSqlQuery sale(c.database());
    sale.prepare(QStringLiteral(
        "INSERT INTO \"PokladnaEET\" (\"IdPokladnaEET\", \"Cislo\", \"Datum\", \"Text\", \"Celkem\", \"Zaklad1\", \"DPH1\", "
        "\"ZjednRezim\", \"PrvniZaslani\", \"CenaSDPH\", \"Overeno\") VALUES (?, ?, ?, ?, ?, ?, ?, 0, 1, 1, 0)"));
    QSqlQuery item(c.database());
    item.prepare(QStringLiteral("INSERT INTO \"PolPokladnaEET\" (\"IdPokladnaEET\", \"Cislo\", \"Text\", \"Mnozstvi\", "
                                "\"MJ\", \"CenaJedn\", \"Cena\", \"Typ\") VALUES (?, ?, ?, 1, 'ks', ?, ?, 'A Základní sazba')"));
    QDateTime when(QDate(2017, 3, 1), QTime(8, 0));
    for (qint64 i = 1; i <= n; ++i) {
        when = when.addSecs(97);
        sale.addBindValue(i);
        sale.addBindValue(QString::number(i));
        sale.addBindValue(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        sale.addBindValue(QStringLiteral("Tržba %1").arg(i));
        sale.addBindValue(363.0);
        sale.addBindValue(363.0);
        sale.addBindValue(63.0);
        if (!sale.exec())
            qFatal("fill: %s", qPrintable(sale.lastError().text()));
        for (int k = 0; k < 3; ++k) {
            item.addBindValue(i);
            item.addBindValue(QString::number(100 + k));
            item.addBindValue(QStringLiteral("Zboží %1").arg(k));
            item.addBindValue(121.0);
            item.addBindValue(121.0);
            if (!item.exec())
                qFatal("fill: %s", qPrintable(item.lastError().text()));
        }
    }
    t.commit();
}

int childOpen(const QString &folder)
{
    std::vector<double> times;
    data::TDataEET module;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        module.OpenCompany(folder);
        data::TableModel list(module.TableEET);
        list.setColumns({{QStringLiteral("Cislo"), {}}, {QStringLiteral("Datum"), {}}, {QStringLiteral("Text"), {}},
                         {QStringLiteral("Celkem"), {}}, {QStringLiteral("ZakladTisk1"), {}}});
        const int current = list.currentRow();
        for (int r = std::max(0, current - 40); r <= current; ++r) {
            for (int c = 0; c < list.columnCount(); ++c)
                list.data(list.index(r, c), Qt::DisplayRole);
        }
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (module.TableEET->isEmpty() || current != list.rowCount() - 1)
            return 2;
        module.CloseCompany();
    }
    std::sort(times.begin(), times.end());
    std::printf("%.3f %ld\n", times[times.size() / 2], peakRssKb());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--open"))
        return childOpen(args[1]);

    QList<qint64> sizes;
    for (const QString &a : args)
        sizes << a.toLongLong();
    if (sizes.isEmpty())
        sizes = {1000, 1000000};

    const QString base = QDir(qEnvironmentVariable("KASOLKA_BENCH_DIR", QStringLiteral("bench-data"))).absolutePath();
    qputenv("KASOLKA_DATA_ROOT", base.toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());

    struct Result
    {
        qint64 n;
        double ms;
        long kb;
    };
    QList<Result> results;
    for (qint64 n : sizes) {
        const QString folder = base + QStringLiteral("/N%1").arg(n);
        if (!QFile::exists(folder + QStringLiteral("/filled"))) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            QElapsedTimer timer;
            timer.start();
            fill(folder, n);
            QFile(folder + QStringLiteral("/filled")).open(QIODevice::WriteOnly);
            std::printf("filled N=%lld in %.1f s\n", static_cast<long long>(n), timer.elapsed() / 1000.0);
        }
        QProcess child;
        child.start(app.applicationFilePath(), {QStringLiteral("--open"), folder});
        child.waitForFinished(-1);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || parts.size() != 2) {
            std::fprintf(stderr, "measuring N=%lld failed: %s\n", static_cast<long long>(n),
                         child.readAllStandardError().constData());
            return 1;
        }
        results.append({n, parts[0].toDouble(), parts[1].toLong()});
        std::printf("N=%-8lld OpenCompany + list on newest sale: %8.3f ms   peak memory: %7.1f MB\n",
                    static_cast<long long>(n), results.last().ms, results.last().kb / 1024.0);
    }
    if (results.size() >= 2) {
        const Result &small = results.first();
        const Result &large = results.last();
        std::printf("ratio N=%lld / N=%lld: time %.2f, memory %.2f (target <= 1.2)\n",
                    static_cast<long long>(large.n), static_cast<long long>(small.n), large.ms / small.ms,
                    double(large.kb) / double(small.kb));
    }
    return 0;
}
