// Posting a sale from the sale entry must run at least 0.7 times as fast as
// the same writes made straight through SQLite.
//
//   bench_salepost [SALES] [ROUNDS]   (default 200 sales, 5 rounds)
//   bench_salepost --trace            the statements of one sale, listed
//
// A company is seeded once with 1000 stock cards (each with its bar code)
// and 5000 stored sales of three items each; every round works on a fresh
// copy of it, so nothing that grows with the database stays hidden.
//
// Measured in one run, SALES sales each, the two sides taking turns:
// - the program: what the sale entry window does for a new sale of five
//   stock items scanned by bar code, without the widgets: SaleEntry::open;
//   for each item FindByEAN, AppendStockItem, then the item dialog
//   confirmed unchanged (BeginPickedItem, CheckItemRange, NotEnoughStock,
//   FinishSaleItem) and the keypad showing the item; then OK: the VAT step
//   (recalcDPH) and SaleEntry::close(Ok). The record rules number the sale
//   (the company's own sequence, in the sale's transaction) and store each
//   item with its sale's amounts and its card's stock in one transaction.
// - plain SQLite (the C API, prepared statements, a connection of its own
//   with the program's journal_mode=WAL and synchronous=FULL): the same
//   rows written by the same rules in the fewest transactions those rules
//   allow: the new sale; per item the card read by its bar code, then one
//   transaction with the item, the amounts summed per VAT class into the
//   sale and the card's stock; last the VAT into the sale. No number store.
// Prints each round's wall and processor time, the medians in sales per
// second and the ratio program / SQLite (target >= 0.7); then per sale the
// processor time of each side, what a write of the settings store alone
// costs (which a sale no longer makes), where the program's time goes, and the statements and the
// commits (those that wrote) of one sale on each side.
//
// Files go to KASOLKA_BENCH_DIR (default ./bench-data), cleared first.

#include "benchcommon.h"
#include "core/error.h"
#include "data/connection.h"
#include "data/czechorder.h"
#include "data/sqlitehandle.h"
#include "data/stocklookup.h"
#include "data/tdataeet.h"
#include "data/vatclass.h"
#include "sale/saleentry.h"
#include "sale/saleitems.h"
#include "sale/vat.h"
#include "settings/companysettings.h"
#include "settings/userstore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QStringList>

#include <sqlite3.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kasolka;
using bench::median;
using bench::peakRssKb;

namespace {

constexpr int kCards = 1000;
constexpr int kStoredSales = 5000;
constexpr int kItemsPerSale = 5;
const QString kCompany = QStringLiteral("FIRMA");

const char *const kTyp[3] = {"A Základní sazba", "B Snížená sazba 1", "C Snížená sazba 2"};

QString ean(int card)
{
    return QStringLiteral("859%1").arg(card, 10, 10, QChar(u'0'));
}

// Writes out what earlier steps left in the page cache, so the disk's
// catching up does not fall into the next measurement.
void settle()
{
    ::sync();
}

// Processor time of the whole process, in ms: set against the wall clock
// it tells computing from waiting for the disk.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Timing
{
    double ms = 0;
    double cpu = 0;
};

[[noreturn]] void sqliteFailed(sqlite3 *db, const char *what)
{
    qFatal("%s: %s", what, sqlite3_errmsg(db));
}

void run(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql, error);
}

class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            sqliteFailed(db, sql);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int i, int v)
    {
        sqlite3_bind_int(m_stmt, i, v);
        return *this;
    }
    Statement &bind(int i, double v)
    {
        sqlite3_bind_double(m_stmt, i, v);
        return *this;
    }
    Statement &bind(int i, const QByteArray &utf8)
    {
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Steps to the next row; false when there is none.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            sqliteFailed(m_db, sqlite3_sql(m_stmt));
        return false;
    }
    void done()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    void exec()
    {
        step();
        done();
    }
    int integer(int c) const { return sqlite3_column_int(m_stmt, c); }
    double real(int c) const { return sqlite3_column_double(m_stmt, c); }
    QByteArray text(int c) const
    {
        return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c)), sqlite3_column_bytes(m_stmt, c));
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Counts the statements a connection runs and the commits that wrote
// something; with `list` it prints each statement as well.
struct StatementCount
{
    int statements = 0;
    int commits = 0;
    int writingCommits = 0;
    qint64 changesAtBegin = 0;
    bool list = false;
    sqlite3 *db = nullptr;

    static int onStatement(unsigned, void *context, void *, void *x)
    {
        auto *self = static_cast<StatementCount *>(context);
        const QByteArray sql(static_cast<const char *>(x));
        // Statements run by triggers come as comments ("-- ...").
        if (sql.startsWith("--"))
            return 0;
        ++self->statements;
        if (self->list)
            std::printf("    %s\n", sql.left(150).constData());
        const QByteArray head = sql.trimmed().toUpper();
        if (head.startsWith("BEGIN")) {
            self->changesAtBegin = sqlite3_total_changes64(self->db);
        } else if (head.startsWith("COMMIT") || head.startsWith("END")) {
            ++self->commits;
            if (sqlite3_total_changes64(self->db) != self->changesAtBegin)
                ++self->writingCommits;
        }
        return 0;
    }

    void attach(sqlite3 *handle)
    {
        db = handle;
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementCount::onStatement, this);
    }
    void detach() { sqlite3_trace_v2(db, 0, nullptr, nullptr); }
};

// The company every round starts from: tables made by the program, then
// the cards and the stored sales written straight into them.
void seed(const QString &base, const QString &folder)
{
    QDir().mkpath(folder);
    {
        settings::UserStore store(base + QStringLiteral("/seed.reg"));
        data::TDataEET module;
        module.Store = &store;
        module.OpenCompany(folder); // creates the tables, their indexes and row counters
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open(QDir(folder).filePath(QString::fromLatin1(data::Connection::kFileName)).toUtf8().constData(), &db)
        != SQLITE_OK)
        sqliteFailed(db, "open");
    data::addCzechCollation(db);
    run(db, "PRAGMA synchronous=OFF");
    run(db, "BEGIN");
    QRandomGenerator random(20170301u);
    {
        Statement card(db, "INSERT INTO SkladEET (Cislo, Nazev, NaSkl, MJ, MinMnoz, MaxMnoz, Inventura, ProdCena1, "
                           "ProdCena2, ProdCena3, ProdCena4, ProdCena5, Typ, EAN) "
                           "VALUES (?, ?, ?, 'ks', 0, 0, 0, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 1; i <= kCards; ++i) {
            const double price = random.bounded(1, 2000) + random.bounded(100) / 100.0;
            card.bind(1, QStringLiteral("ART%1").arg(i, 6, 10, QChar(u'0')).toUtf8())
                .bind(2, QStringLiteral("Zboží č. %1").arg(i).toUtf8())
                .bind(3, 1000000.0);
            for (int p = 0; p < 5; ++p)
                card.bind(4 + p, price * (1 - p * 0.05));
            card.bind(9, QByteArray(kTyp[i % 3])).bind(10, ean(i).toUtf8());
            card.exec();
        }
        Statement sale(db, "INSERT INTO PokladnaEET (Cislo, Datum, Celkem, Zaklad1, DPH1, Zaklad2, DPH2, Zaklad3, DPH3, "
                           "Osvobozeno, CestSluzba, PouzZbozi1, PouzZbozi2, PouzZbozi3, KNaslCerpani, NaslCerpani, "
                           "ZjednRezim, PrvniZaslani, CenaSDPH, Overeno) "
                           "VALUES (?, ?, 363, 363, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0)");
        Statement item(db, "INSERT INTO PolPokladnaEET (IdPokladnaEET, Cislo, Text, Mnozstvi, MJ, CenaJedn, Cena, Typ, "
                           "IdSkladEET) VALUES (?, ?, ?, 1, 'ks', 121, 121, 'A Základní sazba', ?)");
        QDateTime when = QDateTime::currentDateTime().addDays(-30);
        for (int i = 1; i <= kStoredSales; ++i) {
            when = when.addSecs(97);
            sale.bind(1, QByteArray::number(i)).bind(2, when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8());
            sale.exec();
            const int id = int(sqlite3_last_insert_rowid(db));
            for (int k = 0; k < 3; ++k) {
                const int c = random.bounded(1, kCards + 1);
                item.bind(1, id)
                    .bind(2, QStringLiteral("ART%1").arg(c, 6, 10, QChar(u'0')).toUtf8())
                    .bind(3, QStringLiteral("Zboží č. %1").arg(c).toUtf8())
                    .bind(4, c);
                item.exec();
            }
        }
    }
    run(db, "COMMIT");
    sqlite3_close(db);
}

void copyCompany(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            qFatal("cannot copy %s", qPrintable(name));
    }
}

// The bar codes the sales scan: five different cards each.
std::vector<QString> scans(int sales, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<QString> codes;
    codes.reserve(size_t(sales) * kItemsPerSale);
    for (int s = 0; s < sales; ++s) {
        QList<int> cards;
        while (cards.size() < kItemsPerSale) {
            const int c = random.bounded(1, kCards + 1);
            if (!cards.contains(c))
                cards << c;
        }
        for (int c : cards)
            codes.push_back(ean(c));
    }
    return codes;
}

// The program's side of a company: its own store and data module, the
// seller a VAT payer at 21, 15 and 10 %, the numbers going on from the
// stored sales.
struct ProgramCompany
{
    settings::UserStore store;
    data::TDataEET dm;

    ProgramCompany(const QString &storeFile, const QString &folder)
        : store(storeFile)
    {
        dm.Store = &store;
        dm.LoadCompanySettings(folder);
        dm.Settings.DataBase = QDir(folder).dirName();
        dm.Settings.PlatceDPH = true;
        dm.Settings.DPHZakladni = 21;
        dm.Settings.DPHSnizena1 = 15;
        dm.Settings.DPHSnizena2 = 10;
        dm.Settings.PristiCislo = kStoredSales + 1;
        dm.ReplaceDisplay = true;
        dm.OpenCompany(folder);
    }
};

// Where a program sale's time goes, summed over the timed sales.
struct Phases
{
    enum { Open, Lookup, NewSale, Pick, Dialog, Ok, Count };
    double ms[Count] = {};
    bool on = false;
};
Phases phases;

class PhaseTimer
{
public:
    explicit PhaseTimer(int phase)
        : m_phase(phase)
    {
        m_timer.start();
    }
    ~PhaseTimer()
    {
        if (phases.on)
            phases.ms[m_phase] += m_timer.nsecsElapsed() / 1e6;
    }

private:
    int m_phase;
    QElapsedTimer m_timer;
};

// One sale as the sale entry window posts it: new sale, five stock items
// by bar code, each through the item dialog accepted as it comes, then OK.
void programSale(data::TDataEET &dm, const QString *codes)
{
    sale::SaleEntry entry(dm);
    {
        PhaseTimer t(Phases::Open);
        entry.DPHDirty = {true, true, true};
        entry.open(true);
    }
    for (int k = 0; k < kItemsPerSale; ++k) {
        data::EanLookup lookup;
        {
            PhaseTimer t(Phases::Lookup);
            lookup = data::FindByEAN(dm, codes[k]);
        }
        if (lookup.found != 1)
            qFatal("bar code %s: %d cards", qPrintable(codes[k]), lookup.found);
        if (k == 0) {
            // AppendStockItem begins with this: the new sale takes its
            // number and is stored. Timed apart.
            PhaseTimer t(Phases::NewSale);
            sale::PostSale(dm);
        }
        {
            // SaleWindow::AddStockItem
            PhaseTimer t(Phases::Pick);
            sale::AppendStockItem(dm, lookup.card, entry.priceLevel);
        }
        {
            // EditPickedItem: the item dialog opens on the stored item; its
            // OK checks the item and the stock, then the item and the sale
            // are posted; the keypad shows the item.
            PhaseTimer t(Phases::Dialog);
            sale::BeginPickedItem(dm);
            const double openingQuantity = dm.TablePolEET->asFloat(QStringLiteral("Mnozstvi"));
            sale::CheckItemRange(dm);
            if (sale::NotEnoughStock(dm, openingQuantity))
                qFatal("the card ran out of stock");
            sale::FinishSaleItem(dm, true);
            entry.showItem(lookup.card.Typ);
        }
    }
    // OK: the VAT step, then the sale is posted.
    PhaseTimer t(Phases::Ok);
    entry.recalcDPH(false);
    if (dm.TableEET->asString(QStringLiteral("Cislo")).trimmed().isEmpty())
        qFatal("the sale has no number");
    entry.close(sale::SaleEntry::Close::Ok);
}

Timing programRound(const QString &base, const QString &folder, const std::vector<QString> &codes, int sales)
{
    ProgramCompany company(base + QStringLiteral("/") + QDir(folder).dirName() + QStringLiteral(".reg"), folder);
    data::TDataEET &dm = company.dm;
    settle();
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuMs();
    phases.on = true;
    for (int s = 0; s < sales; ++s)
        programSale(dm, &codes[size_t(s) * kItemsPerSale]);
    phases.on = false;
    const Timing t{timer.nsecsElapsed() / 1e6, cpuMs() - cpu};

    // What the round stored.
    QSqlQuery q = dm.ConnectionEET.exec(
        QStringLiteral("select count(*), sum(Celkem), sum(DPH1 + DPH2 + DPH3) from PokladnaEET where IdPokladnaEET > ?"),
        {kStoredSales});
    q.next();
    if (q.value(0).toInt() != sales || dm.Settings.PristiCislo != kStoredSales + sales + 1)
        qFatal("program: %d sales stored, next number %d", q.value(0).toInt(), dm.Settings.PristiCislo);
    return t;
}

// The same rows through the C API, in the fewest transactions the record
// rules allow.
class PlainSales
{
public:
    explicit PlainSales(const QString &file)
    {
        if (sqlite3_open(file.toUtf8().constData(), &m_db) != SQLITE_OK)
            sqliteFailed(m_db, "open");
        data::addCzechCollation(m_db);
        sqlite3_busy_timeout(m_db, 5000);
        run(m_db, "PRAGMA journal_mode=WAL");
        run(m_db, "PRAGMA synchronous=FULL");
        run(m_db, "PRAGMA foreign_keys=OFF");
        m_begin = std::make_unique<Statement>(m_db, "BEGIN IMMEDIATE");
        m_commit = std::make_unique<Statement>(m_db, "COMMIT");
        m_card = std::make_unique<Statement>(
            m_db, "SELECT IdSkladEET, Cislo, Nazev, MJ, ProdCena1, Typ FROM SkladEET WHERE EAN = ? LIMIT 2");
        m_sale = std::make_unique<Statement>(
            m_db, "INSERT INTO PokladnaEET (Cislo, Datum, Celkem, Zaklad1, DPH1, Zaklad2, DPH2, Zaklad3, DPH3, "
                  "Osvobozeno, CestSluzba, PouzZbozi1, PouzZbozi2, PouzZbozi3, KNaslCerpani, NaslCerpani, "
                  "ZjednRezim, PrvniZaslani, CenaSDPH, Overeno) "
                  "VALUES (?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0)");
        m_item = std::make_unique<Statement>(
            m_db, "INSERT INTO PolPokladnaEET (IdPokladnaEET, Cislo, Text, Mnozstvi, MJ, CenaJedn, Cena, Typ, IdSkladEET) "
                  "VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?)");
        m_sums = std::make_unique<Statement>(
            m_db, "SELECT Typ, sum(Cena) FROM PolPokladnaEET WHERE IdPokladnaEET = ? GROUP BY Typ");
        for (const data::VatClass &c : data::vatClasses()) {
            if (!c.column.isEmpty())
                m_amountColumns << c.column;
        }
        QStringList assignments;
        for (const QString &c : m_amountColumns)
            assignments << c + QStringLiteral(" = ?");
        m_amounts = std::make_unique<Statement>(
            m_db, QStringLiteral("UPDATE PokladnaEET SET %1, Celkem = ? WHERE IdPokladnaEET = ?")
                      .arg(assignments.join(QStringLiteral(", ")))
                      .toUtf8()
                      .constData());
        m_stock = std::make_unique<Statement>(
            m_db, "UPDATE SkladEET SET NaSkl = coalesce(NaSkl, 0) - ? WHERE IdSkladEET = ?");
        m_vat = std::make_unique<Statement>(
            m_db, "UPDATE PokladnaEET SET DPH1 = ?, DPH2 = ?, DPH3 = ?, Celkem = ? WHERE IdPokladnaEET = ?");
    }

    ~PlainSales()
    {
        for (auto *s : {&m_begin, &m_commit, &m_card, &m_sale, &m_item, &m_sums, &m_amounts, &m_stock, &m_vat})
            s->reset();
        sqlite3_close(m_db);
    }

    sqlite3 *db() const { return m_db; }

    void sale(const QString *codes)
    {
        m_begin->exec();
        m_sale->bind(1, QByteArray::number(m_number++))
            .bind(2, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8());
        m_sale->exec();
        const int id = int(sqlite3_last_insert_rowid(m_db));
        m_commit->exec();

        QHash<QString, core::Money> amounts;
        core::Money total;
        for (int k = 0; k < kItemsPerSale; ++k) {
            m_card->bind(1, codes[k].toUtf8());
            if (!m_card->step())
                qFatal("bar code %s not found", qPrintable(codes[k]));
            const int card = m_card->integer(0);
            const QByteArray cislo = m_card->text(1), nazev = m_card->text(2), mj = m_card->text(3), typ = m_card->text(5);
            const double price = core::Money::fromDouble(m_card->real(4)).toDouble();
            m_card->done();

            m_begin->exec();
            m_item->bind(1, id).bind(2, cislo).bind(3, nazev).bind(4, mj).bind(5, price).bind(6, price).bind(7, typ).bind(8, card);
            m_item->exec();
            for (const QString &c : std::as_const(m_amountColumns))
                amounts[c] = core::Money();
            total = core::Money();
            m_sums->bind(1, id);
            while (m_sums->step()) {
                const core::Money sum = core::Money::fromDouble(m_sums->real(1));
                const QString column = data::vatColumn(QString::fromUtf8(m_sums->text(0)));
                if (!column.isEmpty())
                    amounts[column] += sum;
                total += sum;
            }
            m_sums->done();
            int i = 1;
            for (const QString &c : std::as_const(m_amountColumns))
                m_amounts->bind(i++, amounts.value(c).toDouble());
            m_amounts->bind(i, total.toDouble()).bind(i + 1, id);
            m_amounts->exec();
            m_stock->bind(1, 1.0).bind(2, card);
            m_stock->exec();
            m_commit->exec();
        }

        const QDate today = QDate::currentDate();
        const double rates[3] = {21, 15, 10};
        core::Money vat[3];
        for (int n = 0; n < 3; ++n) {
            const core::Money gross = amounts.value(QStringLiteral("Zaklad%1").arg(n + 1));
            if (gross > core::Money::fromDouble(0.10) || gross < core::Money::fromDouble(-0.10))
                vat[n] = sale::ComputeDPH(gross, rates[n] / 100, today, 1);
        }
        m_begin->exec();
        m_vat->bind(1, vat[0].toDouble()).bind(2, vat[1].toDouble()).bind(3, vat[2].toDouble()).bind(4, total.toDouble()).bind(5, id);
        m_vat->exec();
        m_commit->exec();
    }

private:
    sqlite3 *m_db = nullptr;
    int m_number = kStoredSales + 1;
    QStringList m_amountColumns;
    std::unique_ptr<Statement> m_begin, m_commit, m_card, m_sale, m_item, m_sums, m_amounts, m_stock, m_vat;
};

Timing plainRound(const QString &folder, const std::vector<QString> &codes, int sales)
{
    PlainSales plain(QDir(folder).filePath(QString::fromLatin1(data::Connection::kFileName)));
    settle();
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuMs();
    for (int s = 0; s < sales; ++s)
        plain.sale(&codes[size_t(s) * kItemsPerSale]);
    return {timer.nsecsElapsed() / 1e6, cpuMs() - cpu};
}

// The store of the document numbers alone, as a new sale uses it: the
// company's key made sure of, then one durable rewrite.
double numberStoreRound(const QString &base, int sales)
{
    settings::UserStore store(base + QStringLiteral("/numbers.reg"));
    const QString key = settings::companyKey(kCompany);
    store.createKey(key);
    settle();
    QElapsedTimer timer;
    timer.start();
    for (int s = 1; s <= sales; ++s) {
        // As the sale's numbering rule does it.
        if (!store.keyExists(key))
            store.createKey(key);
        store.writeInteger(key, QStringLiteral("PristiCislo"), s);
    }
    return timer.nsecsElapsed() / 1e6;
}

void countOneSale(const QString &base, const QString &seedFolder, bool list)
{
    const std::vector<QString> codes = scans(2, 4242u);
    StatementCount program;
    StatementCount plain;
    program.list = plain.list = list;
    {
        const QString folder = base + QStringLiteral("/COUNT1");
        copyCompany(seedFolder, folder);
        ProgramCompany company(base + QStringLiteral("/count.reg"), folder);
        programSale(company.dm, &codes[0]); // warms up the statements and caches
        program.attach(data::sqliteHandle(company.dm.ConnectionEET));
        if (list)
            std::printf("the program, one sale:\n");
        programSale(company.dm, &codes[kItemsPerSale]);
        program.detach();
        QSqlQuery q = company.dm.ConnectionEET.exec(QStringLiteral("PRAGMA journal_mode"));
        q.next();
        QSqlQuery s = company.dm.ConnectionEET.exec(QStringLiteral("PRAGMA synchronous"));
        s.next();
        std::printf("program connection: journal_mode=%s synchronous=%d\n", qPrintable(q.value(0).toString()),
                    s.value(0).toInt());
    }
    {
        const QString folder = base + QStringLiteral("/COUNT2");
        copyCompany(seedFolder, folder);
        PlainSales sales(QDir(folder).filePath(QString::fromLatin1(data::Connection::kFileName)));
        sales.sale(&codes[0]);
        plain.attach(sales.db());
        if (list)
            std::printf("plain SQLite, one sale:\n");
        sales.sale(&codes[kItemsPerSale]);
        plain.detach();
    }
    std::printf("statements per sale: program %d, SQLite %d\n", program.statements, plain.statements);
    std::printf("commits per sale (writing): program %d (%d), SQLite %d (%d)\n", program.commits,
                program.writingCommits, plain.commits, plain.writingCommits);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool trace = args.contains(QStringLiteral("--trace"));
    const int sales = !trace && args.size() > 0 ? args[0].toInt() : 200;
    const int rounds = !trace && args.size() > 1 ? args[1].toInt() : 5;
    if (sales <= 0 || rounds <= 0)
        qFatal("usage: bench_salepost [SALES] [ROUNDS] | --trace");

    const QString base = QDir(qEnvironmentVariable("KASOLKA_BENCH_DIR", QStringLiteral("bench-data"))).absolutePath()
                         + QStringLiteral("/salepost");
    QDir(base).removeRecursively();
    QDir().mkpath(base);
    qputenv("KASOLKA_DATA_ROOT", base.toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    qputenv("KASOLKA_PROGRAM_DIR", (base + QStringLiteral("/program")).toUtf8());

    const QString seedFolder = base + QStringLiteral("/SEED");
    try {
        seed(base, seedFolder);
        if (trace) {
            countOneSale(base, seedFolder, true);
            QDir(base).removeRecursively();
            return 0;
        }
        std::printf("%d cards, %d stored sales of 3 items; %d sales of %d stock items per round, %d rounds\n", kCards,
                    kStoredSales, sales, kItemsPerSale, rounds);

        std::vector<double> program, plain, numbers, programCpu, plainCpu;
        std::vector<double> phaseMs[Phases::Count];
        for (int round = 0; round < rounds; ++round) {
            const std::vector<QString> codes = scans(sales, 1000u + round);
            const QString programFolder = base + QStringLiteral("/PROGRAM%1").arg(round);
            const QString plainFolder = base + QStringLiteral("/PLAIN%1").arg(round);
            copyCompany(seedFolder, programFolder);
            copyCompany(seedFolder, plainFolder);
            phases = Phases();
            const Timing p = programRound(base, programFolder, codes, sales);
            for (int k = 0; k < Phases::Count; ++k)
                phaseMs[k].push_back(phases.ms[k] / sales);
            const Timing r = plainRound(plainFolder, codes, sales);
            const double n = numberStoreRound(base + QStringLiteral("/numbers%1").arg(round), sales);
            std::printf("round %d: program %8.1f ms (processor %7.1f), SQLite %7.1f ms (processor %6.1f), "
                        "number store alone %6.1f ms\n",
                        round + 1, p.ms, p.cpu, r.ms, r.cpu, n);
            program.push_back(sales * 1000.0 / p.ms);
            plain.push_back(sales * 1000.0 / r.ms);
            programCpu.push_back(p.cpu / sales);
            plainCpu.push_back(r.cpu / sales);
            numbers.push_back(n / sales);
            QDir(programFolder).removeRecursively();
            QDir(plainFolder).removeRecursively();
        }
        const double ours = median(program);
        const double theirs = median(plain);
        std::printf("program (sale entry, 5 stock items, VAT, OK): %8.1f sales/s\n", ours);
        std::printf("plain SQLite, same rows and rules:            %8.1f sales/s\n", theirs);
        std::printf("ratio program / SQLite: %.2f (target >= 0.7)\n", ours / theirs);
        std::printf("per sale: program %.2f ms (processor %.2f), SQLite %.2f ms (processor %.2f), "
                    "the number store alone %.2f ms\n",
                    1000.0 / ours, median(programCpu), 1000.0 / theirs, median(plainCpu), median(numbers));
        static const char *const names[Phases::Count] = {
            "new sale opened (SaleEntry::open)",
            "bar code look-ups (FindByEAN)",
            "new sale stored (number, insert)",
            "stock items stored (AppendStockItem)",
            "item dialogs confirmed (FinishSaleItem ...)",
            "OK (recalcDPH, close)",
        };
        std::printf("program, where a sale's time goes (medians):\n");
        for (int p = 0; p < Phases::Count; ++p)
            std::printf("  %-44s %6.2f ms\n", names[p], median(phaseMs[p]));
        countOneSale(base, seedFolder, false);
    } catch (const core::Error &e) {
        qFatal("%s", qPrintable(e.message()));
    }
    QDir(base).removeRecursively();
    return 0;
}
