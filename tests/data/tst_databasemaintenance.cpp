#include "companyfixture.h"

#include "core/error.h"
#include "data/connection.h"
#include "data/czechorder.h"
#include "data/databasemaintenance.h"
#include "data/schema.h"
#include "data/sqldialect.h"
#include "data/sqlitehandle.h"
#include "data/tdataeet.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace kasolka;
using data::DatabaseMaintenance;

namespace {

// A connection of the test's own to a database file, as another program
// (or another till) would have.
class Side
{
public:
    explicit Side(const QString &file)
        : m_name(QStringLiteral("side%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
        data::addCzechCollation(data::sqliteHandle(db));
    }
    ~Side()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    // Runs one statement; the first column of its rows.
    QStringList exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString();
        return rows;
    }
    qint64 count(const QString &table) { return exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).value(0).toLongLong(); }

private:
    static inline int s_count = 0;
    QString m_name;
};

// The file's own check, snapshot and damage are SQLite's.
#define SKIP_ON_SERVER()                                                                                               \
    if (testing::CompanyFixture::onPostgreSQL())                                                                       \
    QSKIP("works on the SQLite file")

QString databaseFile(const QString &folder)
{
    return folder + u'/' + QString::fromLatin1(data::Connection::kFileName);
}

void addSales(data::TDataEET &dm, int count, double celkem = 100)
{
    for (int i = 0; i < count; ++i) {
        dm.TableEET->append();
        dm.TableEET->setValue(QStringLiteral("Text"), QStringLiteral("Tržba %1").arg(i));
        dm.TableEET->setValue(QStringLiteral("Celkem"), celkem + i);
        dm.TableEET->post();
    }
}

void addCards(data::TDataEET &dm, int count)
{
    for (int i = 0; i < count; ++i) {
        dm.TableSkladEET->append();
        dm.TableSkladEET->setValue(QStringLiteral("Cislo"), QString::number(100 + i));
        dm.TableSkladEET->setValue(QStringLiteral("Nazev"), QStringLiteral("Zboží %1").arg(i));
        dm.TableSkladEET->post();
    }
}

// Changes a stored definition without touching the stored rows: what a
// damaged file or a foreign tool leaves behind.
void rewriteDefinition(const QString &file, const QString &name, const std::function<QString(QString)> &change)
{
    Side side(file);
    const QString sql = side.exec(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = ?"), {name}).value(0);
    QVERIFY(!sql.isEmpty());
    side.exec(QStringLiteral("PRAGMA writable_schema=ON"));
    side.exec(QStringLiteral("UPDATE sqlite_schema SET sql = ? WHERE name = ?"), {change(sql), name});
    side.exec(QStringLiteral("PRAGMA writable_schema=OFF"));
}

// The sales table refuses, in its stored definition, totals from 1000 on,
// which its rows have: a table the engine's check finds damaged.
void damageSalesTable(const QString &file)
{
    rewriteDefinition(file, QStringLiteral("PokladnaEET"), [](QString sql) {
        return sql.left(sql.lastIndexOf(u')')) + QStringLiteral(", CHECK (\"Celkem\" < 1000))");
    });
}

// Everything the reindex rebuilds, damaged: the date tag's stored key
// lies (its entries are by date, its definition says by text), a tag is
// missing, a row counter is wrong and one of its triggers is gone.
void damageIndexes(const QString &file)
{
    rewriteDefinition(file, QStringLiteral("PokladnaEET_Datum"),
                      [](QString sql) { return sql.replace(QStringLiteral("\"Datum\""), QStringLiteral("\"Text\"")); });
    Side side(file);
    side.exec(QStringLiteral("DROP INDEX \"CenikEET_Text_cs\""));
    side.exec(QStringLiteral("UPDATE \"PocetRadku\" SET \"Pocet\" = 999 WHERE \"Tabulka\" = 'PokladnaEET'"));
    side.exec(QStringLiteral("DROP TRIGGER \"SkladEET_Pridano\""));
}

} // namespace

class TstDatabaseMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_company.open(); }
    void cleanup() { m_company.close(); }

    void snapshotIsOneMomentWhileOthersWrite();
    void checkFile_data();
    void checkFile();
    void checkFileBringsInTheLog();
    void reindexMakesTheCompanyWhole();
    void reindexThatDoesNotFinishChangesNothing_data();
    void reindexThatDoesNotFinishChangesNothing();
    void reindexOfADamagedDatabaseSaysWhatToDo();
    void documentSequencesNeverGoBack();
    void reindexOnTheCompanysEngine();

private:
    QString file() const { return databaseFile(m_company.folder); }

    testing::CompanyFixture m_company;
};

// Another till writes, and holds its transaction open, while the copy is
// taken: the copy has what was committed before, the program's tables stay
// open, and no log lies beside the copy.
void TstDatabaseMaintenance::snapshotIsOneMomentWhileOthersWrite()
{
    SKIP_ON_SERVER();
    addSales(*m_company.data, 3);
    Side other(file());
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    other.exec(QStringLiteral("INSERT INTO \"PokladnaEET\" (\"Cislo\", \"Text\", \"Celkem\") VALUES ('900', 'Rozepsaná', 5)"));

    const QString copy = m_company.folder + QStringLiteral("/kopie.sqlite");
    DatabaseMaintenance::snapshot(file(), copy);
    other.exec(QStringLiteral("COMMIT"));

    QVERIFY(m_company.data->TableEET->isOpen());
    QVERIFY(!QFile::exists(copy + QStringLiteral("-wal")));
    QCOMPARE(DatabaseMaintenance::checkFile(copy), QString());
    Side copied(copy);
    QCOMPARE(copied.count(QStringLiteral("PokladnaEET")), 3);
    QCOMPARE(copied.exec(QStringLiteral("PRAGMA journal_mode")).value(0), QStringLiteral("delete"));
    QCOMPARE(Side(file()).count(QStringLiteral("PokladnaEET")), 4);

    // A copy never replaces a file that is there.
    QVERIFY_THROWS_EXCEPTION(core::Error, DatabaseMaintenance::snapshot(file(), copy));
    QCOMPARE(Side(copy).count(QStringLiteral("PokladnaEET")), 3);
}

void TstDatabaseMaintenance::checkFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("found"); // part of the findings; empty: whole

    QTest::newRow("whole") << "whole" << "";
    QTest::newRow("damaged table") << "table" << "CHECK constraint failed in PokladnaEET";
    QTest::newRow("damaged index") << "index" << "missing from index PokladnaEET_Datum";
    QTest::newRow("no database") << "garbage" << "not a database";
    QTest::newRow("missing") << "missing" << "chybí";
}

void TstDatabaseMaintenance::checkFile()
{
    SKIP_ON_SERVER();
    QFETCH(QString, kind);
    QFETCH(QString, found);
    addSales(*m_company.data, 3, 2000);
    m_company.data->CloseCompany();
    m_company.data->ConnectionEET.disconnect();
    if (kind == QLatin1String("table"))
        damageSalesTable(file());
    else if (kind == QLatin1String("index"))
        damageIndexes(file());
    else if (kind == QLatin1String("missing"))
        QVERIFY(QFile::remove(file()));
    else if (kind == QLatin1String("garbage")) {
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    }
    const QString result = DatabaseMaintenance::checkFile(file());
    if (found.isEmpty())
        QCOMPARE(result, QString());
    else
        QVERIFY2(result.contains(found), qPrintable(result));
}

// A database copied with its log while a till had it open (an archive
// made by hand): the check brings the log's committed rows into the file.
void TstDatabaseMaintenance::checkFileBringsInTheLog()
{
    SKIP_ON_SERVER();
    addSales(*m_company.data, 4);
    QVERIFY(QFile::exists(file() + QStringLiteral("-wal")));
    const QString elsewhere = m_company.folder + QStringLiteral("/kopie");
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::copy(file(), databaseFile(elsewhere)));
    QVERIFY(QFile::copy(file() + QStringLiteral("-wal"), databaseFile(elsewhere) + QStringLiteral("-wal")));

    QCOMPARE(DatabaseMaintenance::checkFile(databaseFile(elsewhere)), QString());
    QVERIFY(!QFile::exists(databaseFile(elsewhere) + QStringLiteral("-wal")));
    QCOMPARE(Side(databaseFile(elsewhere)).count(QStringLiteral("PokladnaEET")), 4);
}

void TstDatabaseMaintenance::reindexMakesTheCompanyWhole()
{
    SKIP_ON_SERVER();
    data::TDataEET &dm = *m_company.data;
    addSales(dm, 5);
    addCards(dm, 3);
    dm.CloseCompany();
    dm.ConnectionEET.disconnect();
    damageIndexes(file());
    dm.OpenCompany(m_company.folder);
    QVERIFY(!DatabaseMaintenance::check(dm.ConnectionEET).isEmpty());

    QList<qint64> steps;
    QVERIFY(data::ReindexCompany(dm, [&](qint64 done, qint64 total) {
        steps << done * 100 / total;
        return true;
    }));
    QCOMPARE(steps.last(), 100);
    QCOMPARE(DatabaseMaintenance::check(dm.ConnectionEET), QString());

    // Every tag with its key, in place.
    Side side(file());
    for (const data::TableDef *table : data::schema::all()) {
        for (const data::TagDef &tag : table->tags + table->lookupIndexes) {
            const QString name = dm.ConnectionEET.dialect().indexName(*table, tag);
            QCOMPARE(side.exec(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {name}), tag.columns);
        }
    }
    // The counters are right and kept again.
    QCOMPARE(dm.TableEET->recordCount(), 5);
    QCOMPARE(dm.TableSkladEET->recordCount(), 3);
    addCards(dm, 1);
    QCOMPARE(dm.TableSkladEET->recordCount(), 4);
    // Opened as a company is opened: the sales by date on the newest.
    QCOMPARE(dm.TableEET->indexName(), QStringLiteral("Datum"));
    QCOMPARE(dm.TableEET->asString(QStringLiteral("Text")), QStringLiteral("Tržba 4"));
    QCOMPARE(dm.TablePolEET->indexName(), QStringLiteral("IdPokladnaEET"));
    QCOMPARE(dm.TableCenikEET->indexName(), QStringLiteral("Cislo"));
    QCOMPARE(dm.TableSkladEET->indexName(), QStringLiteral("Cislo"));
    QCOMPARE(dm.TablePrijemEET->indexName(), QStringLiteral("Datum"));
}

// A failure half-way (the price list's step) or a stop: the database keeps
// its damage exactly as it was (nothing of the first two tables' rebuild
// is kept), and the company is open again.
void TstDatabaseMaintenance::reindexThatDoesNotFinishChangesNothing_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("failure") << false;
    QTest::newRow("stopped") << true;
}

void TstDatabaseMaintenance::reindexThatDoesNotFinishChangesNothing()
{
    SKIP_ON_SERVER();
    QFETCH(bool, stop);
    data::TDataEET &dm = *m_company.data;
    addSales(dm, 5);
    dm.CloseCompany();
    dm.ConnectionEET.disconnect();
    damageIndexes(file());
    dm.OpenCompany(m_company.folder);
    const QString findings = DatabaseMaintenance::check(dm.ConnectionEET);
    QVERIFY(!findings.isEmpty());

    bool finished = true;
    if (stop) {
        finished = data::ReindexCompany(dm, [](qint64 done, qint64) { return done < 8; });
    } else {
        QVERIFY_THROWS_EXCEPTION(core::Error, data::ReindexCompany(dm, {}, [](const QString &table) {
            if (table == QLatin1String("CenikEET"))
                throw core::Error(QStringLiteral("Porucha disku"));
        }));
    }
    if (stop)
        QVERIFY(!finished);
    QVERIFY(dm.TableEET->isOpen());
    QVERIFY(dm.TablePrijemEET->isOpen());
    QCOMPARE(DatabaseMaintenance::check(dm.ConnectionEET), findings);
    QCOMPARE(dm.TableEET->recordCount(), 999);
    QCOMPARE(Side(file()).count(QStringLiteral("PokladnaEET")), 5);
}

void TstDatabaseMaintenance::reindexOfADamagedDatabaseSaysWhatToDo()
{
    SKIP_ON_SERVER();
    data::TDataEET &dm = *m_company.data;
    addSales(dm, 3, 2000);
    dm.CloseCompany();
    dm.ConnectionEET.disconnect();
    damageSalesTable(file());
    dm.OpenCompany(m_company.folder);

    try {
        data::ReindexCompany(dm);
        QFAIL("A damaged database was reindexed as if it were whole.");
    } catch (const core::Error &e) {
        QVERIFY2(e.message().startsWith(DatabaseMaintenance::kDamaged), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("„Obnova dat“")), qPrintable(e.message()));
    }
    QVERIFY(dm.TableEET->isOpen());
    QCOMPARE(dm.TableEET->recordCount(), 3);
}

void TstDatabaseMaintenance::documentSequencesNeverGoBack()
{
    SKIP_ON_SERVER();
    data::Connection &c = m_company.data->ConnectionEET;
    Side(file()).exec(QStringLiteral("INSERT INTO \"CislaDokladu\" VALUES ('2', 50), ('3', 7)"));
    const QHash<QString, qint64> before = DatabaseMaintenance::documentSequences(c);
    QCOMPARE(before.value(QStringLiteral("2")), 50);

    DatabaseMaintenance::keepDocumentSequences(c, {{QStringLiteral("2"), 40}, {QStringLiteral("3"), 9},
                                                   {QStringLiteral("4"), 12}});
    const QHash<QString, qint64> after = DatabaseMaintenance::documentSequences(c);
    QCOMPARE(after.value(QStringLiteral("2")), 50); // higher already: kept
    QCOMPARE(after.value(QStringLiteral("3")), 9);  // raised
    QCOMPARE(after.value(QStringLiteral("4")), 12); // a till it lacked
    QCOMPARE(after.value(QStringLiteral("1")), before.value(QStringLiteral("1")));
}

// On either engine: the indexes made anew (a Czech one dropped before),
// the row counters counted again and kept, the company open as before.
void TstDatabaseMaintenance::reindexOnTheCompanysEngine()
{
    data::TDataEET &dm = *m_company.data;
    addSales(dm, 4);
    addCards(dm, 3);
    data::Connection &c = dm.ConnectionEET;
    const data::TableDef &cards = data::schema::skladEET();
    const QString nameIndex = c.dialect().indexName(cards, *cards.tag(QStringLiteral("Nazev")));
    c.exec(QStringLiteral("DROP INDEX %1").arg(c.dialect().quote(nameIndex)));
    c.exec(QStringLiteral("UPDATE %1 SET \"Pocet\" = 999 WHERE \"Tabulka\" = 'SkladEET'")
               .arg(c.dialect().quote(QString::fromLatin1(data::SqlDialect::kRowCounterTable))));

    QVERIFY(data::ReindexCompany(dm, {}));
    const bool server = testing::CompanyFixture::onPostgreSQL();
    QSqlQuery index = dm.ConnectionEET.exec(server ? QStringLiteral("SELECT 1 FROM pg_indexes WHERE indexname = lower(?)")
                                                   : QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?"),
                                            {nameIndex});
    QVERIFY(index.next());
    index.finish();
    QCOMPARE(dm.TableEET->recordCount(), 4);
    QCOMPARE(dm.TableSkladEET->recordCount(), 3);
    addCards(dm, 1);
    QCOMPARE(dm.TableSkladEET->recordCount(), 4);
    QCOMPARE(dm.TableEET->asString(QStringLiteral("Text")), QStringLiteral("Tržba 3"));
}

QTEST_GUILESS_MAIN(TstDatabaseMaintenance)
#include "tst_databasemaintenance.moc"
