// What the company file costs on disk per sale, and which of its indexes
// the program's statements use.
//
//   bench_filesize [N]   (default 20000 sales of three items each)
//
// The company is filled the way the cashier fills it: 1000 stock cards
// through the stock import's writer, then N sales posted through the sale
// entry (SaleEntry, three stock items scanned by bar code, each through
// the item dialog's steps, then OK), so every row, index entry, row
// counter and number the record rules write is there. The program's
// connection runs with synchronous=OFF while filling, which changes the
// time it takes, not what is stored.
//
// Beside it, the same values in a file with the narrowest schema: the same
// columns, keys as INTEGER PRIMARY KEY (no AUTOINCREMENT), no other index,
// no row counter, no numbering table. Two variants: (a) the values stored
// as the program stores them; (b) as (a) with the times as whole
// milliseconds since 1970 instead of ISO text.
//
// Prints bytes per sale of each file after a checkpoint of the WAL and a
// VACUUM (page_count x page_size; the program's file also as the posting
// left it, before the VACUUM), the ratios (target <= 1.5), and from
// SQLite's dbstat table the share of every table and index of the
// program's file.
//
// Then every statement the program ran (all of them are traced while it
// fills the company and then works it the way its windows do: every index
// tag of every list browsed and paged, the sales filter, the look-ups of
// the sale entry and the stock, a card's movements, the receipt, the
// numbering, the reports, a deleted sale and a goods receipt) is planned
// with EXPLAIN QUERY PLAN, and for each index of the program's schema the
// statements that use it are listed; an index none uses is marked so.
//
// Files go to KASOLKA_BENCH_DIR (default ./bench-data)/filesize, cleared
// first.

#include "core/error.h"
#include "data/connection.h"
#include "data/czechorder.h"
#include "data/salesfilter.h"
#include "data/sqlitehandle.h"
#include "data/stockcardwriter.h"
#include "data/stocklookup.h"
#include "data/stockqueries.h"
#include "data/stockreportconditions.h"
#include "data/table.h"
#include "data/tablemodel.h"
#include "data/tdataeet.h"
#include "print/receiptsale.h"
#include "reports/salesoverviewreport.h"
#include "reports/stockreport.h"
#include "reports/tablerows.h"
#include "sale/saleentry.h"
#include "sale/saleitems.h"
#include "settings/companysettings.h"
#include "settings/userstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

using namespace kasolka;

namespace {

constexpr int kCards = 1000;
constexpr int kItemsPerSale = 3;
const char *const kTyp[3] = {"A Základní sazba", "B Snížená sazba 1", "C Snížená sazba 2"};

QString ean(int card)
{
    return QStringLiteral("859%1").arg(card, 10, 10, QChar(u'0'));
}

// Every distinct statement text a connection runs, in the order first seen.
struct StatementLog
{
    QSet<QByteArray> seen;
    QList<QByteArray> texts;

    static int onStatement(unsigned, void *context, void *statement, void *)
    {
        auto *self = static_cast<StatementLog *>(context);
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        if (!sql)
            return 0;
        const QByteArray text(sql);
        if (!self->seen.contains(text)) {
            self->seen.insert(text);
            self->texts.append(text);
        }
        return 0;
    }
};

void run(sqlite3 *db, const QByteArray &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK)
        qFatal("%s: %s", sql.left(120).constData(), message ? message : sqlite3_errmsg(db));
}

// The rows of a statement, every column as text.
QList<QStringList> rows(sqlite3 *db, const QByteArray &sql, bool *ok = nullptr)
{
    QList<QStringList> result;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        if (!ok)
            qFatal("%s: %s", sql.left(120).constData(), sqlite3_errmsg(db));
        *ok = false;
        return result;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
        result.append(row);
    }
    sqlite3_finalize(stmt);
    if (ok)
        *ok = true;
    return result;
}

sqlite3 *openFile(const QString &file)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        qFatal("open %s: %s", qPrintable(file), sqlite3_errmsg(db));
    data::addCzechCollation(db);
    return db;
}

// Checkpoints the WAL into the file and returns its size in bytes.
qint64 checkpointedSize(sqlite3 *db)
{
    run(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    const qint64 pages = rows(db, "PRAGMA page_count").first().first().toLongLong();
    const qint64 pageSize = rows(db, "PRAGMA page_size").first().first().toLongLong();
    return pages * pageSize;
}

// Checkpoints the WAL into the file, rebuilds it and returns its size in
// bytes.
qint64 compactedSize(sqlite3 *db)
{
    run(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    run(db, "VACUUM");
    run(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    const qint64 pages = rows(db, "PRAGMA page_count").first().first().toLongLong();
    const qint64 pageSize = rows(db, "PRAGMA page_size").first().first().toLongLong();
    return pages * pageSize;
}

// One sale as the sale entry window posts it: new sale, three stock items
// by bar code, each through the item dialog accepted as it comes, then OK.
void postSale(data::TDataEET &dm, const QString *codes)
{
    sale::SaleEntry entry(dm);
    entry.DPHDirty = {true, true, true};
    entry.open(true);
    for (int k = 0; k < kItemsPerSale; ++k) {
        const data::EanLookup lookup = data::FindByEAN(dm, codes[k]);
        if (lookup.found != 1)
            qFatal("bar code %s: %d cards", qPrintable(codes[k]), lookup.found);
        if (k == 0)
            sale::PostSale(dm);
        sale::AppendStockItem(dm, lookup.card, entry.priceLevel);
        sale::BeginPickedItem(dm);
        const double openingQuantity = dm.TablePolEET->asFloat(QStringLiteral("Mnozstvi"));
        sale::CheckItemRange(dm);
        if (sale::NotEnoughStock(dm, openingQuantity))
            qFatal("the card ran out of stock");
        sale::FinishSaleItem(dm, true);
        entry.showItem(lookup.card.Typ);
    }
    entry.recalcDPH(false);
    entry.close(sale::SaleEntry::Close::Ok);
}

void addCards(data::TDataEET &dm)
{
    data::StockCardWriter writer(dm.ConnectionEET, true);
    writer.expectCards(kCards);
    QRandomGenerator random(20170301u);
    for (int i = 1; i <= kCards; ++i) {
        const QString code = ean(i);
        const QString cislo = QStringLiteral("ART%1").arg(i, 6, 10, QChar(u'0'));
        const QString nazev = QStringLiteral("Zboží č. %1").arg(i);
        const QString typ = QString::fromUtf8(kTyp[i % 3]);
        const QString mj = QStringLiteral("ks");
        data::StockCardWriter::NewCard card;
        card.ean = code;
        card.cislo = cislo;
        card.nazev = nazev;
        card.mj = mj;
        card.typ = typ;
        const double price = random.bounded(1, 2000) + random.bounded(100) / 100.0;
        for (int p = 0; p < 5; ++p)
            card.prices[size_t(p)] = price * (1 - p * 0.05);
        card.naSkl = 1000000;
        writer.insert(card);
    }
    writer.commit();
    dm.TableSkladEET->refresh();
}

// Reads a list of the table the way a window's grid does: the rows a
// screen shows at the top, in the middle and at the end.
void browse(data::Table &table)
{
    table.first();
    table.next();
    table.last();
    table.prior();
    data::TableModel list(&table);
    QList<data::TableModel::Column> columns;
    for (const data::ColumnDef &c : table.def().columns)
        columns.append({c.name, {}});
    list.setColumns(columns);
    const int count = list.rowCount();
    for (int r : {0, 70, count / 2, count / 2 + 70, count - 1}) {
        if (r >= 0 && r < count)
            list.data(list.index(r, 0), Qt::DisplayRole);
    }
    if (count > 0)
        list.setCurrentRow(count / 3);
}

// Works the company the way the windows do, beyond posting sales.
void workCompany(data::TDataEET &dm)
{
    for (data::Table *table : dm.tables()) {
        if (table == dm.TablePolEET)
            continue; // below, under its sale
        const QString tagBefore = table->indexName();
        for (const data::TagDef &tag : table->def().tags) {
            table->setIndexName(tag.name);
            browse(*table);
        }
        table->setIndexName(tagBefore);
    }
    // The items of a sale, under the sale, in every order they offer.
    dm.TableEET->first();
    for (const data::TagDef &tag : dm.TablePolEET->def().tags) {
        dm.TablePolEET->setIndexName(tag.name);
        browse(*dm.TablePolEET);
    }
    dm.TablePolEET->setIndexName(QStringLiteral("IdPokladnaEET"));
    dm.TableEET->last();

    // The sales filter, each field alone and all together.
    const QDate today = QDate::currentDate();
    QList<data::SalesFilter> filters(4);
    filters[0].from = today.addDays(-1);
    filters[0].to = today;
    filters[1].docFrom = QStringLiteral("100");
    filters[1].docTo = QStringLiteral("200");
    filters[2].text = QStringLiteral("Zb");
    filters[3] = {today.addDays(-1), today, QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("Zb")};
    for (const data::SalesFilter &f : filters) {
        for (const data::TagDef &tag : dm.TableEET->def().tags) {
            dm.TableEET->setIndexName(tag.name);
            f.applyTo(*dm.TableEET);
            browse(*dm.TableEET);
            reports::SalesOverviewReport overview(*dm.TableEET, QStringLiteral("Firma"), true);
        }
        data::clearSalesFilter(*dm.TableEET);
    }
    dm.TableEET->setIndexName(QStringLiteral("Datum"));

    // The overview over all sales, read as it prints: page by page.
    {
        reports::TableRows sales(*dm.TableEET);
        for (int r = 0; r < sales.count(); r += 250)
            sales.value(r, QStringLiteral("Celkem"));
        reports::SalesOverviewReport overview(*dm.TableEET, QStringLiteral("Firma"), false);
    }

    // Typing in the price list and the stock window jumps to the first row
    // beginning with what was typed.
    for (const QString &column : {QStringLiteral("Cislo"), QStringLiteral("Text")}) {
        dm.TableCenikEET->setIndexName(column);
        dm.TableCenikEET->locateStartingWith(column, QStringLiteral("zb"));
    }
    for (const QString &column : {QStringLiteral("Cislo"), QStringLiteral("Nazev")}) {
        dm.TableSkladEET->setIndexName(column);
        dm.TableSkladEET->locateStartingWith(column, QStringLiteral("zb"));
        dm.TableSkladEET->locateStartingWith(column, QStringLiteral("ART0005"));
    }

    // The look-ups of the sale entry and the stock window.
    data::FindByEAN(dm, ean(5));
    data::FindByEAN(dm, QStringLiteral("0000"));
    data::StockOnCard(dm, 5);
    data::StockMovements(dm, 5);
    dm.TableSkladEET->gotoKey(5);
    dm.TableEET->gotoKey(1);
    dm.TableEET->locate(QStringLiteral("Cislo"), QStringLiteral("1"));
    print::ReceiptSale::fromCurrentSale(dm);
    {
        data::StockCardWriter writer(dm.ConnectionEET, true);
        writer.findByEan(ean(7));
    }

    // The stock reports.
    for (reports::StockReportKind kind : {reports::StockReportKind::CardOverview, reports::StockReportKind::BelowMinimum,
                                          reports::StockReportKind::UpToMaximum, reports::StockReportKind::Inventory})
        reports::StockReport report(*dm.TableSkladEET, kind, QStringLiteral("Firma"));

    // A goods receipt, a deleted sale, the numbering checked again.
    try {
        dm.TablePrijemEET->append();
        dm.TablePrijemEET->setValue(QStringLiteral("IdSkladEET"), 5);
        dm.TablePrijemEET->setValue(QStringLiteral("Mnozstvi"), 10.0);
        dm.TablePrijemEET->setValue(QStringLiteral("Cena"), 100.0);
        dm.TablePrijemEET->post();
        browse(*dm.TablePrijemEET);
        data::StockMovements(dm, 5);
    } catch (const core::Error &e) {
        std::printf("(goods receipt not posted: %s)\n", qPrintable(e.message()));
        dm.TablePrijemEET->cancel();
    }
    try {
        dm.TableEET->last();
        dm.TableEET->remove();
    } catch (const core::Error &e) {
        std::printf("(sale not deleted: %s)\n", qPrintable(e.message()));
    }
    dm.SyncNumbering();
}

// The index names a plan line names, and "(key)" for a search by the
// table's own key.
QStringList indexesOf(const QString &detail)
{
    static const QRegularExpression named(QStringLiteral("USING (?:COVERING )?INDEX (\\S+)"));
    QStringList found;
    for (auto m = named.globalMatch(detail); m.hasNext();)
        found << m.next().captured(1);
    if (detail.contains(QStringLiteral("INTEGER PRIMARY KEY")))
        found << QStringLiteral("(key)");
    return found;
}

// A statement on one line, a long list of columns read shortened to "…",
// so that what tells statements apart (condition, order, limit) shows.
QString oneLine(const QByteArray &sql)
{
    static const QRegularExpression longList(QStringLiteral("^(select )((?:(?! from ).){40,})( from )"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString text = QString::fromUtf8(sql).simplified();
    text.replace(longList, QStringLiteral("\\1…\\3"));
    if (text.size() > 240)
        text = text.left(237) + QStringLiteral("...");
    return text;
}

void reportIndexUse(sqlite3 *db, const StatementLog &log)
{
    QMap<QString, QString> indexTable; // index -> table
    for (const QStringList &r : rows(db, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' ORDER BY tbl_name, name"))
        indexTable.insert(r[0], r[1]);

    QSet<QString> tables;
    for (const QStringList &r : rows(db, "SELECT name FROM sqlite_master WHERE type = 'table'"))
        tables.insert(r[0]);

    QMap<QString, QStringList> users; // index -> statements
    QMap<QString, QStringList> scans; // table -> statements reading it all
    int planned = 0;
    for (const QByteArray &sql : log.texts) {
        const QByteArray head = sql.trimmed().left(6).toUpper();
        if (head != "SELECT" && head != "UPDATE" && head != "DELETE" && head != "INSERT" && !head.startsWith("WITH"))
            continue;
        bool ok = false;
        const QList<QStringList> plan = rows(db, "EXPLAIN QUERY PLAN " + sql, &ok);
        if (!ok)
            continue;
        ++planned;
        QSet<QString> used;
        for (const QStringList &line : plan) {
            const QString detail = line.value(3);
            for (const QString &index : indexesOf(detail))
                used.insert(index);
            static const QRegularExpression scan(QStringLiteral("^SCAN (\\S+)$"));
            const auto m = scan.match(detail);
            if (m.hasMatch() && tables.contains(m.captured(1)) && !scans[m.captured(1)].contains(oneLine(sql)))
                scans[m.captured(1)] << oneLine(sql);
        }
        for (const QString &index : used) {
            if (!users[index].contains(oneLine(sql)))
                users[index] << oneLine(sql);
        }
    }

    std::printf("\n%lld distinct statements ran, %d of them planned with EXPLAIN QUERY PLAN.\n",
                static_cast<long long>(log.texts.size()), planned);
    std::printf("\nIndexes of the program's schema and the statements that use them:\n");
    QStringList unused;
    for (auto it = indexTable.cbegin(); it != indexTable.cend(); ++it) {
        const QStringList &statements = users.value(it.key());
        std::printf("\n%s (on %s): %s\n", qPrintable(it.key()), qPrintable(it.value()),
                    statements.isEmpty() ? "UNUSED: no statement uses it"
                                         : qPrintable(QStringLiteral("%1 statement shape(s)").arg(statements.size())));
        for (const QString &s : statements)
            std::printf("    %s\n", qPrintable(s));
        if (statements.isEmpty())
            unused << it.key();
    }
    if (!users.value(QStringLiteral("(key)")).isEmpty())
        std::printf("\n(searches by a table's own key: %lld statements)\n",
                    static_cast<long long>(users.value(QStringLiteral("(key)")).size()));
    std::printf("\nStatements that read a whole table (SCAN without an index):\n");
    for (auto it = scans.cbegin(); it != scans.cend(); ++it) {
        for (const QString &s : it.value())
            std::printf("    [%s] %s\n", qPrintable(it.key()), qPrintable(s));
    }
    std::printf("\nIndexes no statement uses: %s\n",
                unused.isEmpty() ? "none" : qPrintable(unused.join(QStringLiteral(", "))));
}

// The narrowest schema for the program's tables: every column of the
// program's declaration, keys as INTEGER PRIMARY KEY, nothing else.
// `timesAsNumbers`: a time is whole milliseconds since 1970.
void fillMinimal(const QString &file, const QString &programFile, bool timesAsNumbers)
{
    QFile::remove(file);
    sqlite3 *db = openFile(file);
    run(db, "PRAGMA journal_mode=OFF");
    run(db, "PRAGMA synchronous=OFF");
    run(db, "ATTACH DATABASE '" + programFile.toUtf8() + "' AS program");
    run(db, "BEGIN");
    for (const data::TableDef *def : data::schema::all()) {
        QStringList columns;
        QStringList values;
        for (const data::ColumnDef &c : def->columns) {
            const QString name = QStringLiteral("\"%1\"").arg(c.name);
            QString type;
            QString value = name;
            switch (c.type) {
            case data::ColumnType::AutoInc:
                type = QStringLiteral("INTEGER PRIMARY KEY");
                break;
            case data::ColumnType::Integer:
            case data::ColumnType::Logical:
                type = QStringLiteral("INTEGER");
                break;
            case data::ColumnType::Char:
            case data::ColumnType::Memo:
                type = QStringLiteral("TEXT");
                break;
            case data::ColumnType::CurDouble:
            case data::ColumnType::Double:
                type = QStringLiteral("REAL");
                break;
            case data::ColumnType::TimeStamp:
                if (timesAsNumbers) {
                    type = QStringLiteral("INTEGER");
                    value = QStringLiteral("CAST(round((julianday(%1) - 2440587.5) * 86400000) AS INTEGER)").arg(name);
                } else {
                    type = QStringLiteral("TEXT");
                }
                break;
            }
            columns << name + QLatin1Char(' ') + type;
            values << value;
        }
        run(db, QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(def->name, columns.join(QStringLiteral(", "))).toUtf8());
        run(db, QStringLiteral("INSERT INTO main.\"%1\" SELECT %2 FROM program.\"%1\"")
                    .arg(def->name, values.join(QStringLiteral(", ")))
                    .toUtf8());
    }
    run(db, "COMMIT");
    run(db, "DETACH DATABASE program");
    run(db, "PRAGMA journal_mode=DELETE");
    const qint64 bytes = compactedSize(db);
    Q_UNUSED(bytes);
    sqlite3_close(db);
}

qint64 fileBytes(const QString &file)
{
    sqlite3 *db = openFile(file);
    const qint64 bytes = compactedSize(db);
    sqlite3_close(db);
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int sales = args.isEmpty() ? 20000 : args.first().toInt();
    if (sales <= 0) {
        std::fprintf(stderr, "usage: bench_filesize [SALES]\n");
        return 1;
    }

    const QString base =
        QDir(qEnvironmentVariable("KASOLKA_BENCH_DIR", QStringLiteral("bench-data"))).absoluteFilePath(QStringLiteral("filesize"));
    QDir(base).removeRecursively();
    const QString folder = base + QStringLiteral("/FIRMA");
    QDir().mkpath(folder);
    qputenv("KASOLKA_DATA_ROOT", base.toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    const QString programFile = QDir(folder).filePath(QString::fromLatin1(data::Connection::kFileName));

    StatementLog log;
    {
        settings::UserStore store(base + QStringLiteral("/store.reg"));
        data::TDataEET dm;
        dm.Store = &store;
        dm.LoadCompanySettings(folder);
        dm.Settings.DataBase = QDir(folder).dirName();
        dm.Settings.PlatceDPH = true;
        dm.Settings.DPHZakladni = 21;
        dm.Settings.DPHSnizena1 = 15;
        dm.Settings.DPHSnizena2 = 10;
        dm.ReplaceDisplay = true;
        dm.OpenCompany(folder);
        sqlite3 *handle = data::sqliteHandle(dm.ConnectionEET);
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &StatementLog::onStatement, &log);
        dm.ConnectionEET.exec(QStringLiteral("PRAGMA synchronous=OFF"));

        addCards(dm);

        QRandomGenerator random(20170302u);
        QElapsedTimer timer;
        timer.start();
        for (int s = 0; s < sales; ++s) {
            QString codes[kItemsPerSale];
            for (int k = 0; k < kItemsPerSale; ++k)
                codes[k] = ean(random.bounded(1, kCards + 1));
            postSale(dm, codes);
            if ((s + 1) % 5000 == 0)
                std::fprintf(stderr, "%d sales posted\n", s + 1);
        }
        const double seconds = timer.elapsed() / 1000.0;
        std::printf("%d sales of %d stock items posted through the sale entry in %.1f s (%.0f sales/s)\n", sales,
                    kItemsPerSale, seconds, sales / seconds);

        workCompany(dm);
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        dm.CloseCompany();
    }

    qint64 programBytesAsWritten = 0;
    {
        sqlite3 *written = openFile(programFile);
        programBytesAsWritten = checkpointedSize(written);
        sqlite3_close(written);
    }
    const qint64 programBytes = fileBytes(programFile);
    const QString minimalFile = base + QStringLiteral("/minimal.sqlite");
    const QString minimalTimesFile = base + QStringLiteral("/minimal-times.sqlite");
    fillMinimal(minimalFile, programFile, false);
    fillMinimal(minimalTimesFile, programFile, true);
    const qint64 minimalBytes = fileBytes(minimalFile);
    const qint64 minimalTimesBytes = fileBytes(minimalTimesFile);

    sqlite3 *db = openFile(programFile);
    const qint64 stored = rows(db, "SELECT COUNT(*) FROM PokladnaEET").first().first().toLongLong();
    const qint64 items = rows(db, "SELECT COUNT(*) FROM PolPokladnaEET").first().first().toLongLong();
    std::printf("\nstored: %lld sales, %lld items, %d stock cards (after one sale deleted)\n",
                static_cast<long long>(stored), static_cast<long long>(items), kCards);
    const auto perSale = [&](qint64 bytes) { return double(bytes) / double(stored); };
    std::printf("program's file as written:      %10lld bytes  %8.1f bytes/sale  (before VACUUM)\n",
                static_cast<long long>(programBytesAsWritten), perSale(programBytesAsWritten));
    std::printf("program's file:                 %10lld bytes  %8.1f bytes/sale\n", static_cast<long long>(programBytes),
                perSale(programBytes));
    std::printf("minimal schema, same values:    %10lld bytes  %8.1f bytes/sale\n", static_cast<long long>(minimalBytes),
                perSale(minimalBytes));
    std::printf("minimal schema, times as ms:    %10lld bytes  %8.1f bytes/sale\n",
                static_cast<long long>(minimalTimesBytes), perSale(minimalTimesBytes));
    std::printf("ratio program / minimal (same values): %.2f\n", double(programBytes) / double(minimalBytes));
    std::printf("ratio program / minimal (times as ms): %.2f   (target <= 1.5)\n",
                double(programBytes) / double(minimalTimesBytes));

    const auto printShares = [&](sqlite3 *file, const char *title, qint64 total) {
        bool haveDbstat = false;
        const QList<QStringList> shares = rows(
            file, "SELECT name, SUM(pgsize) FROM dbstat GROUP BY name ORDER BY SUM(pgsize) DESC", &haveDbstat);
        if (!haveDbstat) {
            std::printf("\n(the system's SQLite has no dbstat table: no shares)\n");
            return;
        }
        std::printf("\nShares of the %s (dbstat):\n", title);
        for (const QStringList &r : shares) {
            const qint64 bytes = r[1].toLongLong();
            std::printf("  %-40s %10lld bytes  %5.1f %%  %7.1f bytes/sale\n", qPrintable(r[0]),
                        static_cast<long long>(bytes), 100.0 * double(bytes) / double(total), perSale(bytes));
        }
    };
    printShares(db, "program's file", programBytes);
    sqlite3 *minimal = openFile(minimalTimesFile);
    printShares(minimal, "minimal file, times as ms", minimalTimesBytes);
    sqlite3_close(minimal);

    reportIndexUse(db, log);
    sqlite3_close(db);
    return 0;
}
