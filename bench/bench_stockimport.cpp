// Importing stock cards from a file must not take much longer than the
// plainest load of the same file SQLite itself offers.
//
//   bench_stockimport [LINES]      (default 100000)
//   bench_stockimport LINES --import-only
//                                  only the import into an empty company,
//                                  five times: what to run under a profiler
//   bench_stockimport LINES --full-only
//                                  only the import of the second file into
//                                  a company that holds the first, five
//                                  times: the same for the full stock
//
// Writes a file of LINES records in Windows-1250 (Czech names, decimal
// commas, about every tenth record repeating an earlier bar code), then
// measures in one run, five rounds each:
// - StockImport in import mode into an empty company (the tables with
//   their tags and the bar code index, the row counter, one transaction);
// - the same file loaded again in update mode (every record finds its card);
// - a second file of as many other cards imported into that company, where
//   the indexes are kept up row by row;
// - `sqlite3 DB ".import"` of the file into a plain table of 13 text
//   columns (no key, no index), as the command-line shell does it.
// Prints the medians and the ratios import / sqlite3, into the empty company
// and into the full one (about 90,000 cards at 100,000 lines). Target: <= 3
// for both.
//
// Files go to KASOLKA_BENCH_DIR (default ./bench-data), cleared first.

#include "benchcommon.h"
#include "data/tdataeet.h"
#include "settings/textdecoding.h"
#include "settings/userstore.h"
#include "stock/stockimport.h"
#include "stock/stockline.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using namespace kasolka;
using bench::median;
using bench::peakRssKb;

namespace {

QByteArray toWindows1250(const QString &text)
{
    static const QHash<char16_t, char> upper = [] {
        QHash<char16_t, char> map;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = char(b);
            map.insert(settings::fromWindows1250(QByteArrayView(&byte, 1)).at(0).unicode(), byte);
        }
        return map;
    }();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes += c.unicode() < 0x80 ? char(c.unicode()) : upper.value(c.unicode(), '?');
    return bytes;
}

QString ean13(QRandomGenerator &random)
{
    QString digits = QStringLiteral("859");
    while (digits.size() < 12)
        digits += QChar(u'0' + random.bounded(10));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[i].unicode() - u'0') * (i % 2 ? 3 : 1);
    return digits + QChar(u'0' + (10 - sum % 10) % 10);
}

QString price(QRandomGenerator &random, int maxCrowns)
{
    return QStringLiteral("%1,%2").arg(random.bounded(1, maxCrowns)).arg(random.bounded(100), 2, 10, QChar(u'0'));
}

// LINES records; every tenth or so repeats the bar code of an earlier one.
QByteArray stockFile(int lines, quint32 seed)
{
    static const QStringList goods = {
        QStringLiteral("Mýdlo jádrové"),     QStringLiteral("Čokoláda hořká"),  QStringLiteral("Rohlík tukový"),
        QStringLiteral("Máslo čerstvé"),     QStringLiteral("Šunka dušená"),    QStringLiteral("Jogurt bílý"),
        QStringLiteral("Pivo ležák světlý"), QStringLiteral("Káva zrnková"),    QStringLiteral("Čaj ovocný"),
        QStringLiteral("Těstoviny vřetena"), QStringLiteral("Rýže dlouhozrnná"), QStringLiteral("Žampiony krájené"),
        QStringLiteral("Sůl jodidovaná"),    QStringLiteral("Cukr krupice"),    QStringLiteral("Ořechy vlašské"),
        QStringLiteral("Škrob bramborový"),  QStringLiteral("Prací prášek"),    QStringLiteral("Zubní pasta"),
    };
    static const QStringList sizes = {QStringLiteral("100 g"), QStringLiteral("250 g"), QStringLiteral("0,5 l"),
                                      QStringLiteral("1 kg"), QStringLiteral("500 ml"), QStringLiteral("10 ks")};
    static const QStringList units = {QStringLiteral("ks"), QStringLiteral("ks"), QStringLiteral("kg"),
                                      QStringLiteral("l"), QStringLiteral("bal")};
    QRandomGenerator random(seed);
    std::vector<QString> eans;
    eans.reserve(lines);
    QString text;
    text.reserve(qsizetype(lines) * 90);
    for (int i = 1; i <= lines; ++i) {
        const bool repeat = !eans.empty() && random.bounded(10) == 0;
        const QString ean = repeat ? eans[random.bounded(int(eans.size()))] : ean13(random);
        eans.push_back(ean);
        const QString name = goods[random.bounded(goods.size())] + u' ' + sizes[random.bounded(sizes.size())];
        const int typ = random.bounded(10) < 7 ? 0 : random.bounded(1, 4);
        QStringList fields{ean, QStringLiteral("ART%1").arg(i, 6, 10, QChar(u'0')), name,
                           units[random.bounded(units.size())]};
        for (int p = 0; p < 5; ++p)
            fields << price(random, 2000);
        fields << QString::number(typ) << QString::number(random.bounded(1, 200)) << QString::number(random.bounded(5))
               << QString::number(random.bounded(20, 300));
        text += fields.join(u';') + QStringLiteral("\r\n");
    }
    return toWindows1250(text);
}

// Writes out what earlier steps left in the page cache, so the disk's
// catching up does not fall into the next measurement.
void settle()
{
    ::sync();
}

struct ImportTimes
{
    double import = 0;
    double update = 0;
    double more = 0;
};

// A new company of its own store, opened, with an import into it.
struct EmptyCompany
{
    EmptyCompany(const QString &base, const QString &name)
        : store(base + u'/' + name + QStringLiteral(".reg"))
    {
        const QString folder = base + u'/' + name;
        QDir().mkpath(folder);
        module.Store = &store;
        module.LoadCompanySettings(folder);
        module.OpenCompany(folder);
        import.setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    }

    settings::UserStore store;
    data::TDataEET module;
    stock::StockImport import{module};
};

ImportTimes ourImport(const QString &base, int round, const QString &file, const QString &moreFile, int lines)
{
    EmptyCompany company(base, QStringLiteral("FIRMA%1").arg(round));
    stock::StockImport &import = company.import;
    ImportTimes t;
    settle();
    QElapsedTimer timer;
    timer.start();
    const stock::StockImport::Result first = import.run(file, stock::StockImport::Mode::Import);
    t.import = timer.nsecsElapsed() / 1e6;
    settle();
    timer.restart();
    const stock::StockImport::Result second = import.run(file, stock::StockImport::Mode::Update);
    t.update = timer.nsecsElapsed() / 1e6;
    settle();
    timer.restart();
    const stock::StockImport::Result third = import.run(moreFile, stock::StockImport::Mode::Import);
    t.more = timer.nsecsElapsed() / 1e6;
    if (first.lines != lines || first.added + first.skipped != lines || second.updated != lines
        || third.added + third.skipped != lines)
        qFatal("unexpected result: %lld added, %lld skipped, %lld updated", first.added, first.skipped, second.updated);
    return t;
}

double sqliteImport(const QString &base, int round, const QString &file)
{
    const QString db = base + QStringLiteral("/plain%1.sqlite").arg(round);
    QStringList columns;
    for (int i = 1; i <= stock::kStockFieldCount; ++i)
        columns << QStringLiteral("c%1 TEXT").arg(i);
    QProcess create;
    create.start(QStringLiteral("sqlite3"),
                 {db, QStringLiteral("CREATE TABLE plain (%1)").arg(columns.join(QStringLiteral(", ")))});
    if (!create.waitForFinished(-1) || create.exitCode() != 0)
        qFatal("sqlite3 could not create the table: %s", create.readAllStandardError().constData());

    QProcess load;
    settle();
    QElapsedTimer timer;
    timer.start();
    load.start(QStringLiteral("sqlite3"), {db, QStringLiteral(".mode csv"), QStringLiteral(".separator ;"),
                                           QStringLiteral(".import \"%1\" plain").arg(file)});
    if (!load.waitForFinished(-1) || load.exitCode() != 0)
        qFatal("sqlite3 .import failed: %s", load.readAllStandardError().constData());
    return timer.nsecsElapsed() / 1e6;
}

// Reading and splitting alone: the part of the import that is not the
// database's.
double parseOnly(const QString &file)
{
    settle();
    QElapsedTimer timer;
    timer.start();
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    const bool utf8 = settings::isValidUtf8(bytes);
    stock::StockLine line(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    double sum = 0;
    qint64 n = 0;
    for (qsizetype start = 0, end = 0; (end = bytes.indexOf('\n', start)) >= 0; start = end + 1) {
        const QByteArrayView l(bytes.constData() + start, end - start - 1); // without CR LF
        const QString text = utf8 ? QString::fromUtf8(l) : settings::fromWindows1250(l);
        line.setLine(++n, text);
        sum += line.text(stock::StockField::Nazev).size();
        for (int field = int(stock::StockField::ProdCena1); field <= int(stock::StockField::MaxMnoz); ++field) {
            if (field != int(stock::StockField::Typ))
                sum += line.real(stock::StockField(field));
        }
    }
    if (sum == 0)
        qFatal("nothing read");
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QString base = QDir(qEnvironmentVariable("KASOLKA_BENCH_DIR", QStringLiteral("bench-data"))).absolutePath()
                         + QStringLiteral("/stockimport");
    QDir(base).removeRecursively();
    QDir().mkpath(base);
    qputenv("KASOLKA_DATA_ROOT", base.toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());

    const QString file = base + QStringLiteral("/sklad.csv");
    const QString moreFile = base + QStringLiteral("/dalsi.csv");
    for (const auto &[name, seed] : {std::pair{file, 20170301u}, std::pair{moreFile, 20180301u}}) {
        QFile out(name);
        if (!out.open(QIODevice::WriteOnly) || out.write(stockFile(lines, seed)) < 0)
            qFatal("cannot write %s", qPrintable(name));
    }
    std::printf("%d lines, %.1f MB (Windows-1250)\n", lines, QFileInfo(file).size() / 1e6);

    std::vector<double> imports, updates, more, plain, parses;
    if (argc > 2 && qstrcmp(argv[2], "--import-only") == 0) {
        for (int round = 0; round < 5; ++round) {
            EmptyCompany company(base, QStringLiteral("ONLY%1").arg(round));
            QElapsedTimer timer;
            timer.start();
            company.import.run(file, stock::StockImport::Mode::Import);
            imports.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("StockImport, import into an empty company:       %9.1f ms\n", median(imports));
        QDir(base).removeRecursively();
        return 0;
    }
    if (argc > 2 && qstrcmp(argv[2], "--full-only") == 0) {
        for (int round = 0; round < 5; ++round) {
            EmptyCompany company(base, QStringLiteral("FULL%1").arg(round));
            company.import.run(file, stock::StockImport::Mode::Import);
            settle();
            QElapsedTimer timer;
            timer.start();
            company.import.run(moreFile, stock::StockImport::Mode::Import);
            more.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("StockImport, as many new cards into that company: %8.1f ms\n", median(more));
        QDir(base).removeRecursively();
        return 0;
    }
    for (int round = 0; round < 5; ++round) {
        const ImportTimes t = ourImport(base, round, file, moreFile, lines);
        imports.push_back(t.import);
        updates.push_back(t.update);
        more.push_back(t.more);
        plain.push_back(sqliteImport(base, round, file));
        parses.push_back(parseOnly(file));
    }
    const double ours = median(imports);
    const double theirs = median(plain);
    std::printf("StockImport, import into an empty company:       %9.1f ms\n", ours);
    std::printf("StockImport, update of all those cards:          %9.1f ms\n", median(updates));
    std::printf("StockImport, as many new cards into that company: %8.1f ms\n", median(more));
    std::printf("reading and converting the file alone:           %9.1f ms\n", median(parses));
    std::printf("sqlite3 .import into a plain table:              %9.1f ms\n", theirs);
    std::printf("ratio import / sqlite3: %.2f (target <= 3)\n", ours / theirs);
    std::printf("ratio import into a full stock / sqlite3: %.2f (target <= 3)\n", median(more) / theirs);
    QDir(base).removeRecursively();
    return 0;
}
