#include "core/error.h"
#include "data/companyschema.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/sqldialect.h"
#include "data/tdataeet.h"
#include "settings/tlumoinifile.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using data::DataEET;
using data::TDataEET;

namespace {

// Columns as the engine stores them, in stored order.
QStringList storedColumns(data::Connection &c, const QString &table)
{
    // Order matters here: the first test compares this list with definedColumns unsorted, while
    // the upgrade test sorts both sides first.
    return c.dialect().columnNames(c.database(), table);
}

// Column names in definition order, the counterpart of storedColumns.
QStringList definedColumns(const data::TableDef &def)
{
    QStringList names;
    for (const auto &c : def.columns)
        names << c.name;
    return names;
}

// "name: col1, col2" for every index of a table, in creation order.
QStringList storedTags(data::Connection &c, const QString &table)
{
    QStringList tags;
    // Only indexes with SQL text are listed, and SQLite's automatic indexes for keys have none, so
    // they appear on neither side. Ordering by rowid gives the order the indexes were made in.
    QSqlQuery q = c.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                        "AND sql IS NOT NULL ORDER BY rowid"),
                         {table});
    // All names are gathered before any per-index query runs, so the catalogue read is finished
    // first.
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    for (const QString &name : names) {
        // seqno is the column's position within the index, so an index on a then b gives "name: a,
        // b".
        QSqlQuery cols = c.exec(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {name});
        QStringList columns;
        while (cols.next())
            columns << cols.value(0).toString();
        tags << name + QStringLiteral(": ") + columns.join(QStringLiteral(", "));
    }
    return tags;
}

// The tags, then the look-up indexes, as they are created.
QStringList definedTags(const data::TableDef &def)
{
    // A SQLite dialect is used because storedTags reads SQLite's catalogue, and the names derived
    // here must match the ones creation gave.
    const auto dialect = data::SqlDialect::forDriver(QStringLiteral("QSQLITE"));
    QStringList tags;
    // Tags come first, then the look-up indexes, which matches the rowid order that storedTags
    // reads.
    for (const auto &t : def.tags + def.lookupIndexes)
        tags << dialect->indexName(def, t) + QStringLiteral(": ") + t.columns.join(QStringLiteral(", "));
    return tags;
}

// Reads Verze from the data section of the folder's eet.ini, and gives -1 when nothing is read.
int iniVersion(const QString &folder)
{
    settings::TLumoIniFile ini(folder + QStringLiteral("/eet.ini"));
    return ini.ReadInteger(QStringLiteral("data"), QStringLiteral("Verze"), -1);
}

// Creates the tables of an older version straight in the database, with
// one sale and one item, as a folder made by an older program would be.
void makeOlderCompany(const QString &folder, int version)
{
    // A connection of its own, separate from any TDataEET.
    data::Connection c(QStringLiteral("older"));
    c.connectTo(folder);
    auto pokladna = data::schema::pokladnaEET();
    auto pol = data::schema::polPokladnaEET();
    // The version-3 sale columns are always removed, whatever version is asked for. Version 0 also
    // loses the version-1 sale columns, and versions 0 and 1 lose the items' version-2 columns.
    // For example, version 1 has the version-1 sale columns but items without their version-2
    // ones.
    pokladna = pokladna.without(data::schema::pokladnaColumnsAddedInVersion3());
    if (version == 0)
        pokladna = pokladna.without(data::schema::pokladnaColumnsAddedInVersion1());
    if (version < 2)
        pol = pol.without(data::schema::polPokladnaColumnsAddedInVersion2());
    // Each table is made with its tags only; look-up indexes are not created here.
    for (const auto *def : {&pokladna, &pol}) {
        c.exec(c.dialect().createTable(*def));
        for (const auto &tag : def->tags)
            c.exec(c.dialect().createIndex(*def, tag));
    }
    // The insert names Cislo, Celkem and BKP, so these must exist in every older shape. The item
    // below points at key 1, the first row of the new sale table.
    c.exec(QStringLiteral("INSERT INTO \"PokladnaEET\" (\"Cislo\", \"Celkem\", \"BKP\") VALUES ('7', 121.5, 'abc')"));
    c.exec(QStringLiteral("INSERT INTO \"PolPokladnaEET\" (\"IdPokladnaEET\", \"Text\", \"Cena\") VALUES (1, 'Rohlík', 121.5)"));
    // The version is written after the tables, so it records the shape just made and OpenCompany
    // upgrades from it.
    data::CompanySchema::writeVersion(folder, version);
}

} // namespace

class TstCompany : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyFolderGetsEveryTableAndTag();
    void olderFolderIsUpgradedKeepingRows_data();
    void olderFolderIsUpgradedKeepingRows();
    void folderWithoutIniIsTakenAsCurrent();
    void retiredIndexesAreDroppedAndNumberingGoesOn();
    void whatWentMissingIsMadeAgain_data();
    void whatWentMissingIsMadeAgain();
    void salesStandOnNewestByDatum();
    void itemsFollowTheCurrentSaleInOrderAdded();
    void calculatedVatBases();
    void missingFolderFails();

private:
    // The root under which every test's folder is made; QTemporaryDir removes it when the object
    // is destroyed.
    QTemporaryDir m_root;
    QString m_folder;
    // Made in init and released in cleanup, so no opened company carries over from one test to the
    // next.
    std::unique_ptr<TDataEET> m_data;
};

void TstCompany::initTestCase()
{
    // Set before any TDataEET is created, so the locations read from these variables all point
    // into the temporary root.
    qputenv("KASOLKA_DATA_ROOT", m_root.path().toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (m_root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("KASOLKA_PROGRAM_DIR", (m_root.path() + QStringLiteral("/program")).toUtf8());
}

void TstCompany::init()
{
    // The static counter gives each test, and each data row, its own folder (FIRMA1, FIRMA2, …),
    // so no test sees another's files.
    static int n = 0;
    m_folder = m_root.path() + QStringLiteral("/FIRMA%1").arg(++n);
    QDir().mkpath(m_folder);
    m_data = std::make_unique<TDataEET>();
}

void TstCompany::cleanup()
{
    m_data.reset();
}

void TstCompany::emptyFolderGetsEveryTableAndTag()
{
    m_data->OpenCompany(m_folder);
    for (const auto *def : data::schema::all()) {
        QCOMPARE(storedColumns(m_data->ConnectionEET, def->name), definedColumns(*def));
        QCOMPARE(storedTags(m_data->ConnectionEET, def->name), definedTags(*def));
    }
    QCOMPARE(iniVersion(m_folder), data::schema::kCurrentVersion);
    // Each table must stand on this index right after opening.
    QCOMPARE(m_data->TableEET->indexName(), QStringLiteral("Datum"));
    QCOMPARE(m_data->TablePolEET->indexName(), QStringLiteral("IdPokladnaEET"));
    QCOMPARE(m_data->TableCenikEET->indexName(), QStringLiteral("Cislo"));
    QCOMPARE(m_data->TableSkladEET->indexName(), QStringLiteral("Cislo"));
    QCOMPARE(m_data->TablePrijemEET->indexName(), QStringLiteral("Datum"));
    // Every table that TDataEET lists must be open.
    for (auto *t : m_data->tables())
        QVERIFY(t->isOpen());
}

void TstCompany::olderFolderIsUpgradedKeepingRows_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 0") << 0;
    QTest::newRow("version 1") << 1;
    QTest::newRow("version 2") << 2;
}

void TstCompany::olderFolderIsUpgradedKeepingRows()
{
    QFETCH(int, version);
    makeOlderCompany(m_folder, version);
    m_data->OpenCompany(m_folder);

    QCOMPARE(iniVersion(m_folder), data::schema::kCurrentVersion);
    // Both lists are sorted because this test checks which columns exist, not where the upgrade
    // placed them.
    for (const auto *def : {&data::schema::pokladnaEET(), &data::schema::polPokladnaEET()}) {
        QStringList stored = storedColumns(m_data->ConnectionEET, def->name);
        QStringList defined = definedColumns(*def);
        stored.sort();
        defined.sort();
        QCOMPARE(stored, defined);
    }
    auto *sale = m_data->TableEET;
    QCOMPARE(sale->recordCount(), 1);
    QCOMPARE(sale->asString(QStringLiteral("Cislo")), QStringLiteral("7"));
    // Celkem was stored as 121.5 and reads back as 1215000 ticks, so one unit is 10000 ticks.
    QCOMPARE(sale->asMoney(QStringLiteral("Celkem")), core::Money::fromTicks(1215000));
    QCOMPARE(sale->asString(QStringLiteral("BKP")), QStringLiteral("abc"));
    QVERIFY(sale->isNull(QStringLiteral("XMLResp")));
    QVERIFY(sale->isNull(QStringLiteral("SerCisloCert")));
    // A sale stored before the tills were told apart was this till's.
    QCOMPARE(sale->asString(QStringLiteral("Pokladna")), QStringLiteral("1"));
    QCOMPARE(m_data->TablePolEET->asString(QStringLiteral("Text")), QStringLiteral("Rohlík"));
    QVERIFY(m_data->TablePolEET->isNull(QStringLiteral("IdSkladEET")));

    // Opening again changes nothing.
    m_data->OpenCompany(m_folder);
    // The second opening adds no second copy of the row.
    QCOMPARE(m_data->TableEET->recordCount(), 1);
}

void TstCompany::folderWithoutIniIsTakenAsCurrent()
{
    m_data->OpenCompany(m_folder);
    m_data->CloseCompany();
    // The folder is first opened so that it is whole, then its eet.ini is deleted. The next
    // opening must take the existing tables as current and must not write the file back.
    QVERIFY(QFile::remove(m_folder + QStringLiteral("/eet.ini")));
    m_data->OpenCompany(m_folder);
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/eet.ini")));
    QCOMPARE(storedColumns(m_data->ConnectionEET, QStringLiteral("PokladnaEET")),
             definedColumns(data::schema::pokladnaEET()));
}

// A company written by the program before it stopped making the items'
// indexes by number and text, and while it kept names and texts in the
// bytes' order: opening drops those, makes the Czech ones, keeps the
// version, and the numbering goes on from the last sale, without a gap or
// a repeat.
void TstCompany::retiredIndexesAreDroppedAndNumberingGoesOn()
{
    // Appends and posts an empty sale and returns the Cislo the program gave it, so the test can
    // follow the numbering.
    auto addSale = [this] {
        m_data->TableEET->append();
        m_data->TableEET->post();
        return m_data->TableEET->asString(QStringLiteral("Cislo"));
    };
    m_data->OpenCompany(m_folder);
    QCOMPARE(addSale(), QStringLiteral("1"));
    QCOMPARE(addSale(), QStringLiteral("2"));
    m_data->CloseCompany();
    {
        // Two extra indexes on the items' Cislo and Text are added. For three columns, the "_cs"
        // index is replaced by a plain index on the same column.
        data::Connection older(QStringLiteral("older"));
        older.connectTo(m_folder);
        const auto &pol = data::schema::polPokladnaEET();
        for (const char *column : {"Cislo", "Text"})
            older.exec(QStringLiteral("CREATE INDEX \"PolPokladnaEET_%1\" ON \"PolPokladnaEET\" (\"%1\")")
                           .arg(QLatin1String(column)));
        // Two more indexes than defined shows that both extra indexes were made.
        QCOMPARE(storedTags(older, pol.name).size(), definedTags(pol).size() + 2);
        for (const auto &[table, column] : {std::pair{"PokladnaEET", "Text"}, {"CenikEET", "Text"}, {"SkladEET", "Nazev"}}) {
            older.exec(QStringLiteral("DROP INDEX \"%1_%2_cs\"").arg(QLatin1String(table), QLatin1String(column)));
            older.exec(QStringLiteral("CREATE INDEX \"%1_%2\" ON \"%1\" (\"%2\")").arg(QLatin1String(table), QLatin1String(column)));
        }
    }

    // The folder is opened twice: the first opening repairs it and the second must find nothing to
    // change. Each opening adds one sale, numbered 3 and then 4 after the two made before.
    for (int opening = 0; opening < 2; ++opening) {
        // A fresh TDataEET each round, so nothing is reused from the previous opening.
        m_data = std::make_unique<TDataEET>();
        m_data->OpenCompany(m_folder);
        // Indexes made anew come last in the catalogue.
        const auto sorted = [](QStringList list) {
            list.sort();
            return list;
        };
        for (const auto *def : data::schema::all())
            QCOMPARE(sorted(storedTags(m_data->ConnectionEET, def->name)), sorted(definedTags(*def)));
        QCOMPARE(iniVersion(m_folder), data::schema::kCurrentVersion);
        QCOMPARE(addSale(), QString::number(3 + opening));
        m_data->CloseCompany();
    }
}

void TstCompany::whatWentMissingIsMadeAgain_data()
{
    QTest::addColumn<QString>("lost");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("receipts"); // counted afterwards
    // Each row gives the statement that removes something, a name that must be in sqlite_master
    // afterwards, and the receipts expected in the end.
    QTest::newRow("a tag") << "DROP INDEX \"SkladEET_Nazev_cs\"" << "SkladEET_Nazev_cs" << 1;
    QTest::newRow("a look-up index") << "DROP INDEX \"SkladEET_EANCislo\"" << "SkladEET_EANCislo" << 1;
    QTest::newRow("a row counter's trigger") << "DROP TRIGGER \"PrijemEET_Smazano\"" << "PrijemEET_Smazano" << 1;
    QTest::newRow("a table's count") << "DELETE FROM \"PocetRadku\" WHERE \"Tabulka\" = 'PrijemEET'"
                                     << "PrijemEET_Pridano" << 1;
    // Its counter still says one receipt.
    QTest::newRow("a whole table") << "DROP TABLE \"PrijemEET\"" << "PrijemEET" << 0;
}

// An opening that finds the company whole makes nothing; one that finds
// something missing makes it again.
void TstCompany::whatWentMissingIsMadeAgain()
{
    QFETCH(QString, lost);
    QFETCH(QString, name);
    QFETCH(int, receipts);
    m_data->OpenCompany(m_folder);
    m_data->CloseCompany();
    {
        data::Connection side(QStringLiteral("side"));
        side.connectTo(m_folder);
        // isComplete holds right after a clean opening and fails after the loss, which proves each
        // row removes something the check looks for.
        QVERIFY(data::CompanySchema::isComplete(side, data::schema::kCurrentVersion));
        // One receipt is stored before the loss. Dropping the whole table takes it away, so that
        // row expects 0.
        side.exec(QStringLiteral("INSERT INTO \"PrijemEET\" (\"Mnozstvi\") VALUES (1)"));
        side.exec(lost);
        QVERIFY(!data::CompanySchema::isComplete(side, data::schema::kCurrentVersion));
    }
    m_data->OpenCompany(m_folder);
    QSqlQuery q = m_data->ConnectionEET.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?"), {name});
    QVERIFY(q.next());
    // Ends the read before the next statements use the connection.
    q.finish();
    QVERIFY(data::CompanySchema::isComplete(m_data->ConnectionEET, data::schema::kCurrentVersion));
    // A schema complete for the current version is not reported complete for the version before,
    // so the check requires the exact version.
    QVERIFY(!data::CompanySchema::isComplete(m_data->ConnectionEET, data::schema::kCurrentVersion - 1));
    QCOMPARE(m_data->TablePrijemEET->recordCount(), receipts);
}

void TstCompany::salesStandOnNewestByDatum()
{
    m_data->OpenCompany(m_folder);
    auto *t = m_data->TableEET;
    const QDate day(2024, 5, 1);
    // Added out of time order; the newest is the second one.
    for (int hour : {10, 18, 12, 9}) {
        t->append();
        t->setValue(QStringLiteral("Cislo"), QString::number(hour));
        t->setValue(QStringLiteral("Datum"), QDateTime(day, QTime(hour, 0)));
        t->post();
    }
    // Sales are added at hours 10, 18, 12 and 9, with the hour as Cislo. Reopening must put the
    // cursor on the newest Datum, 18, at the end of the list.
    m_data->OpenCompany(m_folder);
    QCOMPARE(t->asString(QStringLiteral("Cislo")), QStringLiteral("18"));
    QVERIFY(t->eof());
    QStringList order;
    for (t->first(); !t->eof(); t->next())
        order << t->asString(QStringLiteral("Cislo"));
    // The order is by Datum, not by Cislo text, which would give "10", "12", "18", "9".
    QCOMPARE(order, (QStringList{"9", "10", "12", "18"}));
}

void TstCompany::itemsFollowTheCurrentSaleInOrderAdded()
{
    m_data->OpenCompany(m_folder);
    auto *sale = m_data->TableEET;
    auto *items = m_data->TablePolEET;
    QVariantList sales;
    for (int s = 0; s < 2; ++s) {
        sale->append();
        sale->setValue(QStringLiteral("Datum"), QDateTime(QDate(2024, 1, 1), QTime(10 + s, 0)));
        sale->post();
        // Each sale's key is kept so the test can return to the first sale.
        sales << sale->key();
        // Numbers and texts deliberately out of order.
        for (const char *text : {"Zelí", "Banán", "Mléko"}) {
            items->append();
            // A new item takes the current sale's key in IdPokladnaEET.
            QCOMPARE(items->value(QStringLiteral("IdPokladnaEET")), sale->key());
            // Cislo is 9 for the first sale's items and 8 for the second's, and the texts are not
            // alphabetical, so the list below can only follow the order the items were added.
            items->setValue(QStringLiteral("Cislo"), QString::number(9 - s));
            items->setValue(QStringLiteral("Text"), QString::fromUtf8(text) + QString::number(s));
            items->post();
        }
    }
    // Going back to the first sale must show its three items only.
    QVERIFY(sale->gotoKey(sales[0]));
    QStringList texts;
    for (items->first(); !items->eof(); items->next())
        texts << items->asString(QStringLiteral("Text"));
    QCOMPARE(texts, (QStringList{"Zelí0", "Banán0", "Mléko0"}));
    QCOMPARE(items->recordCount(), 3);
}

void TstCompany::calculatedVatBases()
{
    m_data->OpenCompany(m_folder);
    auto *t = m_data->TableEET;
    t->append();
    // In these numbers each printed base is the stored base less its tax: 121 − 21 = 100, and
    // 1150000 − 150000 ticks = 1000000 ticks = 100 units. The third pair is never set and gives an
    // empty Money.
    t->setMoney(QStringLiteral("Zaklad1"), core::Money::fromUnits(121));
    t->setMoney(QStringLiteral("DPH1"), core::Money::fromUnits(21));
    t->setMoney(QStringLiteral("Zaklad2"), core::Money::fromTicks(1150000));
    t->setMoney(QStringLiteral("DPH2"), core::Money::fromTicks(150000));
    t->post();
    QCOMPARE(t->asMoney(QStringLiteral("ZakladTisk1")), core::Money::fromUnits(100));
    QCOMPARE(t->asMoney(QStringLiteral("ZakladTisk2")), core::Money::fromUnits(100));
    QCOMPARE(t->asMoney(QStringLiteral("ZakladTisk3")), core::Money());
}

void TstCompany::missingFolderFails()
{
    // Opening a folder that was never created throws core::Error.
    QVERIFY_THROWS_EXCEPTION(core::Error, m_data->OpenCompany(m_root.path() + QStringLiteral("/NENI")));
}

QTEST_GUILESS_MAIN(TstCompany)
#include "tst_company.moc"
