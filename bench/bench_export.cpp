// "Export do Excelu" of the sales list: the time and peak memory of the
// export to .xlsx, beside LibreOffice converting the same rows from CSV to
// .xlsx (soffice --headless --convert-to xlsx) when it is installed.
//
//   bench_export [N ...]       default 100000; companies of N sales filled
//                              and cached under KASOLKA_BENCH_DIR (default
//                              ./bench-data), as bench_opencompany fills them
//   bench_export --export FOLDER OUT.xlsx
//                              (child) export the company's sales; prints
//                              milliseconds and peak memory in kB
//
// Target: the export is faster than LibreOffice's conversion; its memory
// does not grow with N (libxlsxwriter's constant-memory mode, the table
// read in pages).

#include "benchcommon.h"
#include "data/connection.h"
#include "data/tdataeet.h"
#include "reports/spreadsheetexport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <optional>

using namespace kasolka;
using bench::median;
using bench::peakRssKb;

namespace {

// n sales, as bench_opencompany fills them (no items: the export reads the
// sales alone).
void fill(const QString &folder, qint64 n)
{
    {
        // The data module opens the folder once and is destroyed before the raw connection below
        // writes into it.
        data::TDataEET module;
        module.OpenCompany(folder);
    }
    data::Connection c(QStringLiteral("fill"));
    c.connectTo(folder);
    // Filling runs with synchronous=OFF and in one transaction, committed only after all n rows
    // are inserted; any failed insert ends the run.
    c.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    data::Transaction t(c);
    QSqlQuery sale(c.database());
    sale.prepare(QStringLiteral(
        "INSERT INTO \"PokladnaEET\" (\"IdPokladnaEET\", \"Cislo\", \"Datum\", \"Text\", \"Celkem\", \"Zaklad1\", \"DPH1\", "
        "\"ZjednRezim\", \"PrvniZaslani\", \"CenaSDPH\", \"Overeno\") VALUES (?, ?, ?, ?, ?, ?, ?, 0, 1, 1, 0)"));
    // Sale times start from a fixed moment and step 97 s each: sale 1 is at 08:01:37, sale 2 at
    // 08:03:14. The amounts are the same in every row.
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
    }
    t.commit();
}

// Both the export filter and the CSV header use this list, so the two files hold the same stored
// columns.
const QStringList kLeftOut{"IdPokladnaEET", "PrvniZaslani", "CenaSDPH", "XML", "XMLResp"};

// Runs in its own process, so the peak memory printed belongs to this export alone. The timer
// starts after OpenCompany and covers only the write. The parent splits the single output line "ms
// kB" at the space. An outcome other than Written exits with 2 and prints nothing.
int childExport(const QString &folder, const QString &out)
{
    data::TDataEET module;
    module.OpenCompany(folder);
    reports::SpreadsheetExport e;
    e.sheetName = QStringLiteral("Přehled tržeb");
    e.filter = [](const data::Table &, const data::ColumnDef &f) { return !kLeftOut.contains(f.name); };
    QElapsedTimer timer;
    timer.start();
    if (e.write(*module.TableEET, out) != reports::SpreadsheetExport::Outcome::Written)
        return 2;
    std::printf("%.1f %ld\n", timer.nsecsElapsed() / 1e6, peakRssKb());
    return 0;
}

// The same rows and columns as CSV, for LibreOffice to convert.
void writeCsv(const QString &folder, const QString &csv)
{
    data::TDataEET module;
    module.OpenCompany(folder);
    data::Table &sales = *module.TableEET;
    QFile file(csv);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(csv));
    QTextStream s(&file);
    QStringList names;
    // Header: the declared columns not in kLeftOut, then every calculated column; each row is then
    // printed in the same order.
    for (const data::ColumnDef &c : sales.def().columns) {
        if (!kLeftOut.contains(c.name))
            names << c.name;
    }
    for (const data::ColumnDef &c : sales.calculatedColumns())
        names << c.name;
    s << names.join(u';') << '\n';
    std::optional<QVector<QVariant>> after;
    for (;;) {
        // Reads 1000 rows a page, each page starting after the position of the previous page's
        // last row. A page shorter than 1000 ends the loop: 2500 rows are read as pages of 1000,
        // 1000 and 500.
        const QList<data::Row> page = sales.fetchRows(after ? &*after : nullptr, true, 1000);
        for (const data::Row &row : page) {
            QStringList cells;
            for (const QString &n : names)
                cells << row.displayText(n).replace(u';', u',');
            s << cells.join(u';') << '\n';
        }
        if (page.size() < 1000)
            break;
        after = sales.positionOf(page.last());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Uses the offscreen platform unless the caller has already chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--export"))
        return childExport(args[1], args[2]);

    QList<qint64> sizes;
    for (const QString &a : args)
        sizes << a.toLongLong();
    if (sizes.isEmpty())
        sizes = {100000};

    const QString base = QDir(qEnvironmentVariable("KASOLKA_BENCH_DIR", QStringLiteral("bench-data"))).absolutePath();
    qputenv("KASOLKA_DATA_ROOT", base.toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));

    for (qint64 n : sizes) {
        const QString folder = base + QStringLiteral("/E%1").arg(n);
        // The empty "filled" marker is created only after fill returns, so a folder left by an
        // interrupted fill is deleted and filled again on the next run.
        if (!QFile::exists(folder + QStringLiteral("/filled"))) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            QElapsedTimer timer;
            timer.start();
            fill(folder, n);
            QFile(folder + QStringLiteral("/filled")).open(QIODevice::WriteOnly);
            std::printf("filled N=%lld in %.1f s\n", static_cast<long long>(n), timer.elapsed() / 1000.0);
        }
        const QString out = base + QStringLiteral("/E%1.xlsx").arg(n);
        // The child is this same executable. It inherits KASOLKA_DATA_ROOT and
        // KASOLKA_CONFIG_HOME, which were set in this process just above.
        QProcess child;
        child.start(app.applicationFilePath(), {QStringLiteral("--export"), folder, out});
        child.waitForFinished(-1);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || parts.size() != 2) {
            std::fprintf(stderr, "export N=%lld failed: %s\n", static_cast<long long>(n),
                         child.readAllStandardError().constData());
            return 1;
        }
        const double ms = parts[0].toDouble();
        // Microseconds per row is ms × 1000 / n: 2500 ms for 100000 sales gives 25.0 µs.
        std::printf("N=%-8lld export to .xlsx: %9.1f ms  (%.1f µs a row)  peak memory %7.1f MB  file %.1f MB\n",
                    static_cast<long long>(n), ms, ms * 1000 / n, parts[1].toLong() / 1024.0,
                    QFileInfo(out).size() / 1048576.0);

        // Without soffice on the PATH, only the export line is printed for this size.
        if (soffice.isEmpty()) {
            std::printf("N=%-8lld LibreOffice: not installed (no soffice on PATH), no comparison\n",
                        static_cast<long long>(n));
            continue;
        }
        const QString csv = base + QStringLiteral("/E%1.csv").arg(n);
        // The CSV is written before the timer starts. The time covers the whole soffice process,
        // including its own start, and the result goes to the "lo" folder.
        writeCsv(folder, csv);
        QElapsedTimer timer;
        timer.start();
        QProcess lo;
        lo.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                           QStringLiteral("--outdir"), base + QStringLiteral("/lo"), csv});
        lo.waitForFinished(-1);
        const double loMs = timer.nsecsElapsed() / 1e6;
        // A ratio below 1 means the export was faster than the soffice conversion.
        std::printf("N=%-8lld LibreOffice CSV → .xlsx: %9.1f ms   ratio export / LibreOffice %.2f (target < 1)\n",
                    static_cast<long long>(n), loMs, ms / loMs);
    }
    return 0;
}
