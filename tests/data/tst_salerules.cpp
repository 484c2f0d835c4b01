/*
 * Tests the rules a company's sale data keeps on its own: defaults for new rows, document
 * numbering kept with the company's data and copied to the settings store on close, stock on cards
 * following items and receipts, per-class totals on the sale, and which sale actions are allowed.
 * Every test starts from init, which makes a fresh company folder with its own database and user
 * store, loads its settings and opens it. The helpers post rows in the way the windows do. naSkl
 * refreshes the card table before reading, so stock is checked as stored after the rules ran.
 */
#include "core/error.h"
#include "data/stocklookup.h"
#include "data/tdataeet.h"
#include "settings/companysettings.h"
#include "settings/tlumoinifile.h"
#include "settings/userstore.h"
#include "companyfixture.h"
#include "writewatch.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace kasolka;
using core::Money;
using data::Table;

namespace {

// Shorthand that turns a plain number into Money, so expected amounts read as numbers, e.g.
// units(12.35) for the sum of 12.34 and 0.01.
Money units(double v)
{
    return Money::fromDouble(v);
}

} // namespace

// Each slot runs on its own company made by init and dropped by cleanup; each slot ending in _data
// fills the rows that QTest feeds, one at a time, to the slot of the same name.
class TstSaleRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newRowsGetTheirDefaults_data();
    void newRowsGetTheirDefaults();
    void numbering();
    void numberingGoesOnWhenTheStoreFails();
    void itemStockSequence();
    void receiptStockSequence();
    void manualItemLeavesCardsAlone();
    void cardsTableFollowsStockChanges_data();
    void cardsTableFollowsStockChanges();
    void totalsByClassLetter_data();
    void totalsByClassLetter();
    void totalsAreStoredWithTheItem();
    void itemAndSalePostedUnchangedWriteNothing();
    void totalsAndStockFollowWritesPastTheRules();
    void saleWithBkpKeepsItsAmounts();
    void deletingASaleReturnsItsStock();
    void emptyStockBecomesZero();
    void numberingEndsAtTheLargestNumber();
    void lostSettingsNeverRepeatANumber_data();
    void lostSettingsNeverRepeatANumber();
    void twoProcessesNeverRepeatANumber();
    void saleEditable_data();
    void saleEditable();
    void actionStatesFollowTheSale();

private:
    // Helpers used by most tests; addCard returns the key of the card it posted, which addItem and
    // naSkl take.
    int addCard(double naSkl);
    void addSale();
    void addItem(double mnozstvi, double cena, const QString &typ = QStringLiteral("A Základní sazba"), int card = 0);
    double naSkl(int card);

    // Holds every company folder and store file of the run; initTestCase also points the program's
    // folders into it.
    QTemporaryDir m_root;
    // Declared before m_data, so when members are destroyed the data module goes first and never
    // outlives the store it points to.
    std::unique_ptr<settings::UserStore> m_store;
    std::unique_ptr<data::TDataEET> m_data;
    // Folder of the current test's company, set anew by init.
    QString m_folder;
};

void TstSaleRules::initTestCase()
{
    // Set once before any init, so every folder and file the program reads or writes lands under
    // the temporary root.
    qputenv("KASOLKA_DATA_ROOT", m_root.path().toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (m_root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("KASOLKA_PROGRAM_DIR", (m_root.path() + QStringLiteral("/program")).toUtf8());
}

void TstSaleRules::init()
{
    // Counts across tests and data rows alike, so each run gets its own folder, database name and
    // store file, e.g. FIRMA1 with store1.reg, and nothing carries over from the test before.
    static int n = 0;
    const QString name = QStringLiteral("FIRMA%1").arg(++n);
    m_folder = m_root.path() + u'/' + name;
    QDir().mkpath(m_folder);
    testing::CompanyFixture::placeDatabase(m_folder);
    m_store = std::make_unique<settings::UserStore>(m_root.path() + QStringLiteral("/store%1.reg").arg(n));
    m_data = std::make_unique<data::TDataEET>();
    m_data->Store = m_store.get();
    m_data->LoadCompanySettings(m_folder);
    // The company key in the store is derived from DataBase (numbering reads it back through
    // companyKey), so it is set to the folder's name before opening.
    m_data->Settings.DataBase = name;
    m_data->OpenCompany(m_folder);
}

void TstSaleRules::cleanup()
{
    // The data module holds a raw pointer to the store, so it is destroyed first.
    m_data.reset();
    m_store.reset();
}

// Posts a card with the given stock; its number uses the row count, so cards added in one test get
// different numbers.
int TstSaleRules::addCard(double quantity)
{
    Table *card = m_data->TableSkladEET;
    card->append();
    card->setValue(QStringLiteral("Cislo"), QStringLiteral("K%1").arg(card->recordCount()));
    card->setValue(QStringLiteral("Nazev"), QStringLiteral("Mouka"));
    card->setValue(QStringLiteral("NaSkl"), quantity);
    card->post();
    return card->key().toInt();
}

double TstSaleRules::naSkl(int card)
{
    Table *t = m_data->TableSkladEET;
    // Refreshed before the lookup so the stock comes from the database rather than a row read
    // before the rules changed it; -1 stands for a card not found, a value no test expects.
    t->refresh();
    if (!t->gotoKey(card))
        return -1;
    return t->asFloat(QStringLiteral("NaSkl"));
}

void TstSaleRules::addSale()
{
    m_data->TableEET->append();
    m_data->TableEET->post();
}

// card 0 means an item typed by hand, which has no card. For a stock pick, RememberedCard is set
// as well as IdSkladEET, and both before quantity and price, as the sale window does.
void TstSaleRules::addItem(double mnozstvi, double cena, const QString &typ, int card)
{
    Table *item = m_data->TablePolEET;
    item->append();
    if (card > 0) {
        m_data->RememberedCard = card; // as the sale window does for a stock pick
        item->setValue(QStringLiteral("IdSkladEET"), card);
    }
    item->setValue(QStringLiteral("Mnozstvi"), mnozstvi);
    item->setValue(QStringLiteral("Cena"), cena);
    item->setValue(QStringLiteral("Typ"), typ);
    item->post();
}

void TstSaleRules::newRowsGetTheirDefaults_data()
{
    QTest::addColumn<bool>("platce");
    QTest::addColumn<int>("rezim");
    QTest::newRow("payer, normal mode") << true << 0;
    QTest::newRow("non-payer, simplified mode") << false << 1;
    // Mode 2 is neither 0 nor 1; the test expects ZjednRezim off for it, so only mode 1 turns it
    // on.
    QTest::newRow("payer, unknown mode") << true << 2;
}

// Defaults are checked right after append, before any post. The type follows PlatceDPH: "A
// Základní sazba" for a payer, "Z BEZ DPH" otherwise, on items, price list rows and cards alike.
void TstSaleRules::newRowsGetTheirDefaults()
{
    QFETCH(bool, platce);
    QFETCH(int, rezim);
    m_data->Settings.PlatceDPH = platce;
    m_data->Settings.Rezim = rezim;
    const QString typ = platce ? QStringLiteral("A Základní sazba") : QStringLiteral("Z BEZ DPH");

    Table *sale = m_data->TableEET;
    // One second back, so a date stamped within the same second still compares as not earlier.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    sale->append();
    QCOMPARE(sale->asBoolean(QStringLiteral("ZjednRezim")), rezim == 1);
    QCOMPARE(sale->asBoolean(QStringLiteral("PrvniZaslani")), true);
    QCOMPARE(sale->asBoolean(QStringLiteral("CenaSDPH")), true);
    QCOMPARE(sale->asBoolean(QStringLiteral("Overeno")), false);
    QVERIFY(sale->asDateTime(QStringLiteral("Datum")) >= before);
    QCOMPARE(sale->asMoney(QStringLiteral("Celkem")), Money());
    QVERIFY(sale->isNull(QStringLiteral("BKP")));
    sale->post();

    Table *item = m_data->TablePolEET;
    item->append();
    QCOMPARE(item->asFloat(QStringLiteral("Mnozstvi")), 1.0);
    QCOMPARE(item->asString(QStringLiteral("MJ")), QStringLiteral("ks"));
    QCOMPARE(item->asString(QStringLiteral("Typ")), typ);
    // A new item is tied to the sale that is current when it is appended.
    QCOMPARE(item->asInteger(QStringLiteral("IdPokladnaEET")), sale->key().toInt());
    item->cancel();

    m_data->TableCenikEET->append();
    QCOMPARE(m_data->TableCenikEET->asString(QStringLiteral("Typ")), typ);
    QCOMPARE(m_data->TableCenikEET->asString(QStringLiteral("MJ")), QStringLiteral("ks"));
    m_data->TableCenikEET->cancel();

    const int card = addCard(0);
    QCOMPARE(m_data->TableSkladEET->asString(QStringLiteral("Typ")), typ);
    QCOMPARE(m_data->TableSkladEET->asMoney(QStringLiteral("ProdCena5")), Money());

    // A receipt copies the card as it is now, and dates itself by the last one.
    Table *receipt = m_data->TablePrijemEET;
    receipt->append();
    QCOMPARE(receipt->asInteger(QStringLiteral("IdSkladEET")), card);
    QCOMPARE(receipt->asString(QStringLiteral("Název")), QStringLiteral("Mouka"));
    QCOMPARE(receipt->asDateTime(QStringLiteral("Datum")), QDateTime(QDate::currentDate(), QTime(0, 0)));
    // Once a receipt is posted with a date of its own, the next append takes that date instead of
    // today at midnight.
    receipt->setValue(QStringLiteral("Datum"), QDateTime(QDate(2024, 2, 3), QTime(0, 0)));
    receipt->post();
    receipt->append();
    QCOMPARE(receipt->asDateTime(QStringLiteral("Datum")), QDateTime(QDate(2024, 2, 3), QTime(0, 0)));
    receipt->cancel();
}

// Traced: the counter starts at 41; a cancelled append leaves it at 41; posting takes 41 and moves
// it to 42; editing a posted sale leaves 42; a hand-typed 100 is kept but still moves the counter
// to 43; closing writes 43 under the company's key in the store.
void TstSaleRules::numbering()
{
    m_data->Settings.PristiCislo = 41;
    const QString key = settings::companyKey(m_data->Settings.DataBase);
    Table *sale = m_data->TableEET;

    sale->append();
    QCOMPARE(sale->asString(QStringLiteral("Cislo")), QStringLiteral("41"));
    sale->cancel(); // abandoned: the number is not used up
    QCOMPARE(m_data->Settings.PristiCislo, 41);

    sale->append();
    QCOMPARE(sale->asString(QStringLiteral("Cislo")), QStringLiteral("41"));
    sale->post();
    QCOMPARE(m_data->Settings.PristiCislo, 42);

    // Editing a posted sale does not count.
    sale->edit();
    sale->setValue(QStringLiteral("Cislo"), QStringLiteral("X"));
    sale->post();
    QCOMPARE(m_data->Settings.PristiCislo, 42);
    sale->append();
    QCOMPARE(sale->asString(QStringLiteral("Cislo")), QStringLiteral("42"));
    sale->cancel();

    // A number typed by hand is kept; the sequence moves on all the same.
    sale->append();
    sale->setValue(QStringLiteral("Cislo"), QStringLiteral("100"));
    sale->post();
    QCOMPARE(sale->asString(QStringLiteral("Cislo")), QStringLiteral("100"));
    QCOMPARE(m_data->Settings.PristiCislo, 43);

    // The settings get the next number when the company is closed; the
    // sequence itself lives with the company's data.
    m_data->CloseCompany();
    QCOMPARE(m_store->readInteger(key, QStringLiteral("PristiCislo")), 43);
}

// Selling does not depend on the settings store: a store that cannot be
// written stops no sale, and the sequence goes on.
void TstSaleRules::numberingGoesOnWhenTheStoreFails()
{
    // A store whose folder is a file cannot be written.
    QFile blocker(m_root.path() + QStringLiteral("/blocker"));
    // The store's path runs through this plain file, so the store cannot create its folder and
    // cannot write.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings::UserStore broken(blocker.fileName() + QStringLiteral("/user.reg"));
    m_data->Store = &broken;
    m_data->Settings.PristiCislo = 7;

    Table *sale = m_data->TableEET;
    // Sales 7 and 8 post with those numbers, and the counter reaches 9 although nothing can be
    // stored.
    for (int n = 7; n <= 8; ++n) {
        sale->append();
        sale->post();
        QCOMPARE(sale->asString(QStringLiteral("Cislo")), QString::number(n));
        QCOMPARE(m_data->Settings.PristiCislo, n + 1);
    }
    m_data->CloseCompany(); // the settings cannot take the number: no error
    QCOMPARE(sale->isOpen(), false);
}

void TstSaleRules::itemStockSequence()
{
    // Traced: the card starts at 10; an item of 2 leaves 8; editing the quantity to 5 gives the 2
    // back and takes 5, leaving 5; removing the item gives everything back, 10.
    const int card = addCard(10);
    addSale();
    addItem(2, 20, QStringLiteral("A Základní sazba"), card);
    QCOMPARE(naSkl(card), 8.0);

    Table *item = m_data->TablePolEET;
    item->edit();
    item->setValue(QStringLiteral("Mnozstvi"), 5.0);
    item->post();
    QCOMPARE(naSkl(card), 5.0);

    item->remove();
    QCOMPARE(naSkl(card), 10.0);
}

void TstSaleRules::receiptStockSequence()
{
    const int card = addCard(10);
    Table *receipt = m_data->TablePrijemEET;
    // No card is set on the receipt: append copies the card just posted, so the quantity goes onto
    // that card.
    receipt->append();
    receipt->setValue(QStringLiteral("Mnozstvi"), 4.0);
    receipt->post();
    // Receipts add: 10 + 4 = 14; editing to 6 replaces the 4, giving 16; removing the receipt
    // leaves 10.
    QCOMPARE(naSkl(card), 14.0);

    receipt->edit();
    receipt->setValue(QStringLiteral("Mnozstvi"), 6.0);
    receipt->post();
    QCOMPARE(naSkl(card), 16.0);

    receipt->remove();
    QCOMPARE(naSkl(card), 10.0);
}

void TstSaleRules::manualItemLeavesCardsAlone()
{
    const int first = addCard(10);
    const int second = addCard(10);
    addSale();
    addItem(1, 10, QStringLiteral("A Základní sazba"), first);
    // No card given, so the item changes no stock; the second card stays at 10 and only the first
    // loses 1.
    addItem(3, 30); // typed by hand: no card
    QCOMPARE(naSkl(first), 9.0);
    QCOMPARE(naSkl(second), 10.0);
}

void TstSaleRules::cardsTableFollowsStockChanges_data()
{
    QTest::addColumn<bool>("onSoldCard");

    QTest::newRow("on the card sold") << true;
    QTest::newRow("on another card") << false;
}

// The stock cards' table, open beside the sale: its lists are told of each
// stock change, and its current row shows the stock as stored.
void TstSaleRules::cardsTableFollowsStockChanges()
{
    QFETCH(bool, onSoldCard);
    const int sold = addCard(10);
    const int other = addCard(5);
    Table *cards = m_data->TableSkladEET;
    const int current = onSoldCard ? sold : other;
    QVERIFY(cards->gotoKey(current));
    addSale();
    // Spies start after addSale, so they count only what the item changes cause.
    QSignalSpy contents(cards, &Table::contentsChanged);
    QSignalSpy rows(cards, &Table::dataChanged);

    addItem(2, 20, QStringLiteral("A Základní sazba"), sold);
    // contentsChanged fires once per stock change whichever row is current; dataChanged fires only
    // when the current row is the card sold.
    QCOMPARE(contents.count(), 1);
    QCOMPARE(rows.count(), onSoldCard ? 1 : 0);
    QCOMPARE(cards->key().toInt(), current);
    QCOMPARE(cards->asFloat(QStringLiteral("NaSkl")), onSoldCard ? 8.0 : 5.0);

    Table *item = m_data->TablePolEET;
    item->edit();
    item->setValue(QStringLiteral("Mnozstvi"), 3.0);
    item->post();
    QCOMPARE(contents.count(), 2);
    // Editing 2 to 3 leaves 10 - 3 = 7 on the sold card; the other card keeps 5, and the current
    // row stays on the same key throughout.
    QCOMPARE(cards->asFloat(QStringLiteral("NaSkl")), onSoldCard ? 7.0 : 5.0);

    item->remove();
    QCOMPARE(contents.count(), 3);
    QCOMPARE(cards->key().toInt(), current);
    QCOMPARE(cards->asFloat(QStringLiteral("NaSkl")), onSoldCard ? 10.0 : 5.0);
}

void TstSaleRules::totalsByClassLetter_data()
{
    QTest::addColumn<QString>("typ");
    QTest::addColumn<QString>("column");
    QTest::newRow("A") << "A Základní sazba" << "Zaklad1";
    QTest::newRow("B") << "B Snížená sazba 1" << "Zaklad2";
    QTest::newRow("C") << "C Snížená sazba 2" << "Zaklad3";
    QTest::newRow("D") << "D Osvobozeno" << "Osvobozeno";
    QTest::newRow("E") << "E Cestovní služba" << "CestSluzba";
    QTest::newRow("F") << "F Použité zboží základní" << "PouzZbozi1";
    QTest::newRow("G") << "G Použité zboží snížená 1" << "PouzZbozi2";
    QTest::newRow("H") << "H Použité zboží snížená 2" << "PouzZbozi3";
    QTest::newRow("I") << "I K následnému čerpání" << "KNaslCerpani";
    QTest::newRow("J") << "J Následné čerpání" << "NaslCerpani";
    QTest::newRow("Z: total only") << "Z BEZ DPH" << "";
    QTest::newRow("empty: total only") << "" << "";
    QTest::newRow("lower case: total only") << "a základní" << "";
}

void TstSaleRules::totalsByClassLetter()
{
    QFETCH(QString, typ);
    QFETCH(QString, column);
    addSale();
    Table *sale = m_data->TableEET;
    sale->edit();
    // DPH1 is typed by hand before the items go in; the item rules recompute the bases and the
    // total but must leave it at 3.21.
    sale->setMoney(QStringLiteral("DPH1"), units(3.21));
    sale->post();

    addItem(1, 100, QStringLiteral("A Základní sazba"));
    addItem(1, 12.34, typ);
    addItem(1, 0.01, typ);
    // Items of 12.34 and 0.01 of the class under test add up to 12.35 in its column; Z, empty and
    // lower-case types fill no column and count only in Celkem.
    const Money expected = column.isEmpty() ? Money() : units(12.35);
    for (const char *c : {"Zaklad2", "Zaklad3", "Osvobozeno", "CestSluzba", "PouzZbozi1", "PouzZbozi2", "PouzZbozi3",
                          "KNaslCerpani", "NaslCerpani"}) {
        const QString name = QString::fromLatin1(c);
        QCOMPARE(sale->asMoney(name), name == column ? expected : Money());
    }
    // Row A puts its 12.35 on top of the first item's 100 in Zaklad1; every row gives Celkem 100 +
    // 12.34 + 0.01 = 112.35.
    QCOMPARE(sale->asMoney(QStringLiteral("Zaklad1")), units(100) + (column == QLatin1String("Zaklad1") ? expected : Money()));
    QCOMPARE(sale->asMoney(QStringLiteral("Celkem")), units(112.35));
    QCOMPARE(sale->asMoney(QStringLiteral("DPH1")), units(3.21));
    // Posting items leaves the sale in edit mode, holding the recomputed amounts.
    QVERIFY(sale->isEditing());
}

void TstSaleRules::totalsAreStoredWithTheItem()
{
    // Items of 100 (A), 50 (F) and 30 (Z): the stored sale agrees with its
    // items as soon as each item is stored, before the sale is posted.
    addSale();
    addItem(1, 100, QStringLiteral("A Základní sazba"));
    addItem(1, 50, QStringLiteral("F Použité zboží základní"));
    addItem(1, 30, QStringLiteral("Z BEZ DPH"));
    Table *sale = m_data->TableEET;
    const QVariant key = sale->key();
    // Cancelling drops the sale's pending edit, so the amounts read after gotoKey are the stored
    // ones: 100 in Zaklad1, 50 in PouzZbozi1, and the Z item of 30 only in Celkem, 180 in all.
    sale->cancel(); // drop the edit: what is stored counts
    QVERIFY(sale->gotoKey(key));
    QCOMPARE(sale->asMoney(QStringLiteral("Zaklad1")), units(100));
    QCOMPARE(sale->asMoney(QStringLiteral("PouzZbozi1")), units(50));
    QCOMPARE(sale->asMoney(QStringLiteral("Celkem")), units(180));
}

void TstSaleRules::itemAndSalePostedUnchangedWriteNothing()
{
    // The item dialog confirmed without a change, then the sale posted, as
    // the sale entry does after a stock pick: the stored sale, item and
    // card stay as they are and nothing is committed.
    const int card = addCard(10);
    addSale();
    addItem(2, 20, QStringLiteral("A Základní sazba"), card);
    Table *sale = m_data->TableEET;
    Table *item = m_data->TablePolEET;
    // The sale is posted before the watch starts, so the watch sees only what the unchanged item
    // and sale posts do.
    sale->post();
    testing::WriteWatch watch(m_folder);

    item->edit();
    item->post();
    QVERIFY(sale->isEditing());
    sale->post();
    QVERIFY(!watch.written());
    QCOMPARE(naSkl(card), 8.0);
    QSqlQuery stored = watch.observer.exec(QStringLiteral("select Zaklad1, Celkem from PokladnaEET where IdPokladnaEET = ?"),
                                     {sale->key()});
    QVERIFY(stored.next());
    // Totals sum Cena and do not multiply by Mnozstvi: an item of 2 at 20 gives 20 in Zaklad1 and
    // in Celkem.
    QCOMPARE(units(stored.value(0).toDouble()), units(20));
    QCOMPARE(units(stored.value(1).toDouble()), units(20));
    stored.finish(); // ends the observer's read

    // A changed quantity is stored with its sale and its card as before.
    item->edit();
    item->setValue(QStringLiteral("Mnozstvi"), 3.0);
    item->setValue(QStringLiteral("Cena"), 30.0);
    item->post();
    // Quantity 2 to 3 takes one more from the card, 8 to 7, and Celkem becomes the new Cena of 30.
    QVERIFY(watch.written());
    QCOMPARE(naSkl(card), 7.0);
    stored = watch.observer.exec(QStringLiteral("select Celkem from PokladnaEET where IdPokladnaEET = ?"), {sale->key()});
    QVERIFY(stored.next());
    QCOMPARE(units(stored.value(0).toDouble()), units(30));
}

// What the rules stored last is not read again while nothing was written
// since; a statement past the rules is followed all the same.
void TstSaleRules::totalsAndStockFollowWritesPastTheRules()
{
    const int card = addCard(10);
    addSale();
    addItem(2, 20, QStringLiteral("A Základní sazba"), card);
    Table *sale = m_data->TableEET;
    Table *item = m_data->TablePolEET;
    // The rules stored 10 - 2 = 8, read here without touching the database again if nothing was
    // written.
    QCOMPARE(data::StockOnCard(*m_data, card), 8.0);
    item->edit();
    QCOMPARE(sale->asMoney(QStringLiteral("Celkem")), units(20));
    item->cancel();

    // Both updates bypass the table rules; the checks after them show that the stock and the
    // totals are read afresh.
    m_data->ConnectionEET.exec(QStringLiteral("update PolPokladnaEET set Cena = 70"));
    m_data->ConnectionEET.exec(QStringLiteral("update SkladEET set NaSkl = 3 where IdSkladEET = ?"), {card});
    QCOMPARE(data::StockOnCard(*m_data, card), 3.0);
    item->edit();
    // Editing the item recomputes the sale from the stored items, so the 70 written directly shows
    // in Celkem and Zaklad1.
    QCOMPARE(sale->asMoney(QStringLiteral("Celkem")), units(70));
    QCOMPARE(sale->asMoney(QStringLiteral("Zaklad1")), units(70));
    item->setValue(QStringLiteral("Mnozstvi"), 3.0);
    item->post();
    // Quantity 2 to 3 takes one more from the directly written 3, leaving 2.
    QCOMPARE(data::StockOnCard(*m_data, card), 2.0);
    QVERIFY(sale->endEditAsStored());
    QCOMPARE(sale->asMoney(QStringLiteral("Celkem")), units(70));
}

void TstSaleRules::saleWithBkpKeepsItsAmounts()
{
    addSale();
    addItem(1, 100);
    Table *sale = m_data->TableEET;
    // With BKP set and the sale posted, the sale's amounts are frozen: adding an item of 50 or
    // removing the first item leaves Celkem at 100.
    sale->setValue(QStringLiteral("BKP"), QStringLiteral("-"));
    sale->post();
    addItem(1, 50);
    QCOMPARE(sale->asMoney(QStringLiteral("Celkem")), units(100));
    m_data->TablePolEET->first();
    m_data->TablePolEET->remove();
    QCOMPARE(sale->asMoney(QStringLiteral("Celkem")), units(100));
}

// A deleted sale gives its goods back, as deleting each item would, in the
// same change: a card sold twice gets both quantities, a manual item and
// another sale's card nothing.
void TstSaleRules::deletingASaleReturnsItsStock()
{
    const int first = addCard(10);
    const int second = addCard(10);
    const int other = addCard(10);
    addSale();
    addItem(1, 5, QStringLiteral("A Základní sazba"), other);
    addSale();
    addItem(2, 20, QStringLiteral("A Základní sazba"), first);
    addItem(3, 30, QStringLiteral("A Základní sazba"), second);
    addItem(0.5, 10, QStringLiteral("A Základní sazba"), first);
    addItem(4, 40);
    // The first card lost 2 and 0.5: 10 - 2.5 = 7.5; the second lost 3, the other card 1 to the
    // earlier sale.
    QCOMPARE(naSkl(first), 7.5);
    Table *sale = m_data->TableEET;
    sale->post();
    // The card table is put on the first card, so its current row can be checked right after the
    // delete without a refresh.
    m_data->TableSkladEET->gotoKey(first);
    sale->remove();
    QCOMPARE(m_data->TableSkladEET->asFloat(QStringLiteral("NaSkl")), 10.0); // the open card shows it at once
    // Only the earlier sale and its single item remain; the other card keeps 9, as its sale was
    // not deleted.
    QCOMPARE(sale->recordCount(), 1);
    QSqlQuery q = m_data->ConnectionEET.exec(QStringLiteral("SELECT COUNT(*) FROM PolPokladnaEET"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(naSkl(first), 10.0);
    QCOMPARE(naSkl(second), 10.0);
    QCOMPARE(naSkl(other), 9.0);
}

// An item posted unchanged on a card whose stock is empty leaves it at 0,
// the number it stands for.
void TstSaleRules::emptyStockBecomesZero()
{
    const int card = addCard(10);
    // A NULL stock counts as 0, so an item of 2 leaves -2.
    m_data->ConnectionEET.exec(QStringLiteral("UPDATE SkladEET SET NaSkl = NULL WHERE IdSkladEET = ?"), {card});
    addSale();
    addItem(2, 20, QStringLiteral("A Základní sazba"), card);
    QCOMPARE(naSkl(card), -2.0);
    // The stock is made NULL again, and the item is posted with only its text changed, so the
    // quantity moves nothing and the rules store 0 instead of leaving NULL.
    m_data->ConnectionEET.exec(QStringLiteral("UPDATE SkladEET SET NaSkl = NULL WHERE IdSkladEET = ?"), {card});
    Table *item = m_data->TablePolEET;
    item->edit();
    item->setValue(QStringLiteral("Text"), QStringLiteral("jiný text"));
    item->post();
    QSqlQuery q = m_data->ConnectionEET.exec(QStringLiteral("SELECT NaSkl FROM SkladEET WHERE IdSkladEET = ?"), {card});
    QVERIFY(q.next());
    QVERIFY(!q.value(0).isNull());
    QCOMPARE(q.value(0).toDouble(), 0.0);
}

// The last document numbers: the sequence never wraps round to numbers
// given before; at its end a new sale is refused and nothing moves on.
void TstSaleRules::numberingEndsAtTheLargestNumber()
{
    // Traced: the counter at max - 1 lets one sale post with that number and moves to max; the
    // next append offers max but posting it throws, the counter stays at max, and after cancel
    // only one sale exists.
    const int largest = std::numeric_limits<int>::max();
    const QString key = settings::companyKey(m_data->Settings.DataBase);
    m_data->Settings.PristiCislo = largest - 1;
    Table *sale = m_data->TableEET;
    sale->append();
    sale->post();
    QCOMPARE(sale->asString(QStringLiteral("Cislo")), QString::number(largest - 1));
    QCOMPARE(m_data->Settings.PristiCislo, largest);

    sale->append();
    QCOMPARE(sale->asString(QStringLiteral("Cislo")), QString::number(largest));
    QVERIFY_THROWS_EXCEPTION(core::Error, sale->post());
    QCOMPARE(m_data->Settings.PristiCislo, largest);
    sale->cancel();
    QCOMPARE(sale->recordCount(), 1);
    m_data->CloseCompany();
    // Closing still writes the counter, max, to the store, not a wrapped-round value.
    QCOMPARE(m_store->readInteger(key, QStringLiteral("PristiCislo")), largest);
}

// The settings store lost, emptied or from another machine: the next sale
// of a company that has sales 1 to 3 is 4, also for a company numbered
// before its database kept the sequence.
void TstSaleRules::lostSettingsNeverRepeatANumber_data()
{
    QTest::addColumn<bool>("sequenceKept");
    QTest::newRow("sequenceInTheDatabase") << true;
    QTest::newRow("numberedBeforeTheSequence") << false;
}

void TstSaleRules::lostSettingsNeverRepeatANumber()
{
    // Three sales take the numbers 1 to 3. The row without the sequence empties CislaDokladu, so
    // the next number must come from the sales already stored.
    QFETCH(bool, sequenceKept);
    for (int i = 0; i < 3; ++i)
        addSale();
    if (!sequenceKept)
        m_data->ConnectionEET.exec(QStringLiteral("DELETE FROM CislaDokladu"));
    const QString name = m_data->Settings.DataBase;
    // The first module is destroyed before the folder's settings are erased and the company is
    // opened afresh.
    m_data.reset();
    // The folder's copy of the settings lost too (or from before the sales).
    {
        settings::TLumoIniFile ini(m_folder + QStringLiteral("/eet.ini"));
        ini.EraseSection(QStringLiteral("eet"));
    }

    settings::UserStore fresh(m_root.path() + QStringLiteral("/fresh-%1.reg").arg(name));
    data::TDataEET dm;
    dm.Store = &fresh;
    dm.LoadCompanySettings(m_folder);
    // A fresh store and an erased eet section give a counter of 1 after loading; opening raises it
    // to 4, past the stored sales.
    QCOMPARE(dm.Settings.PristiCislo, 1);
    dm.Settings.DataBase = name;
    dm.OpenCompany(m_folder);
    QCOMPARE(dm.Settings.PristiCislo, 4);
    dm.TableEET->append();
    QCOMPARE(dm.TableEET->asString(QStringLiteral("Cislo")), QStringLiteral("4"));
    dm.TableEET->post();
    QSqlQuery q = dm.ConnectionEET.exec(QStringLiteral("SELECT Cislo FROM PokladnaEET ORDER BY IdPokladnaEET"));
    QStringList numbers;
    while (q.next())
        numbers << q.value(0).toString();
    QCOMPARE(numbers, (QStringList{"1", "2", "3", "4"}));
}

// Two till processes on one company, each showing the same next number,
// store their sales in turn: every sale has its own number.
void TstSaleRules::twoProcessesNeverRepeatANumber()
{
    data::TDataEET &first = *m_data;
    settings::UserStore otherStore(m_root.path() + QStringLiteral("/other.reg"));
    // A second module with its own store on the same folder and database stands in for a second
    // till process.
    data::TDataEET second;
    second.Store = &otherStore;
    second.LoadCompanySettings(m_folder);
    second.Settings.DataBase = first.Settings.DataBase;
    second.OpenCompany(m_folder);

    QStringList numbers;
    for (int round = 0; round < 5; ++round) {
        first.TableEET->append();
        second.TableEET->append();
        if (round == 0) // both offer the same number; afterwards the first lags behind
            QCOMPARE(first.TableEET->asString(QStringLiteral("Cislo")), second.TableEET->asString(QStringLiteral("Cislo")));
        first.TableEET->post();
        second.TableEET->post();
        // Numbers are read after posting: a post does not keep the offered number when the other
        // module has taken it, so all ten differ in the database and in this list.
        numbers << first.TableEET->asString(QStringLiteral("Cislo")) << second.TableEET->asString(QStringLiteral("Cislo"));
    }
    QSqlQuery q = first.ConnectionEET.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT Cislo) FROM PokladnaEET"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 10);
    QCOMPARE(q.value(1).toInt(), 10);
    numbers.removeDuplicates();
    QCOMPARE(numbers.size(), 10);
}

void TstSaleRules::saleEditable_data()
{
    QTest::addColumn<QString>("bkp");
    QTest::addColumn<bool>("rejected");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("editable");
    QTest::newRow("no BKP") << "" << false << false << true;
    QTest::newRow("rejected, never accepted") << "abc" << true << false << true;
    QTest::newRow("printed while suspended") << "-" << false << false << false;
    QTest::newRow("accepted") << "abc" << false << true << false;
    QTest::newRow("rejected, then accepted") << "abc" << true << true << false;
}

// A sale stays editable only with an empty BKP, or when it was rejected and never accepted; "-" or
// any acceptance locks it. The zrus action state follows the same rule.
void TstSaleRules::saleEditable()
{
    QFETCH(QString, bkp);
    QFETCH(bool, rejected);
    QFETCH(bool, accepted);
    QFETCH(bool, editable);
    Table *sale = m_data->TableEET;
    sale->append();
    sale->setValue(QStringLiteral("BKP"), bkp);
    if (rejected)
        sale->setValue(QStringLiteral("DatumOdmitnuti"), QDateTime::currentDateTime());
    if (accepted)
        sale->setValue(QStringLiteral("DatumPrijeti"), QDateTime::currentDateTime());
    sale->post();
    QCOMPARE(m_data->SaleEditable(), editable);
    QCOMPARE(m_data->SaleActionStates().zrus, editable);
}

void TstSaleRules::actionStatesFollowTheSale()
{
    Table *sale = m_data->TableEET;
    sale->append();
    sale->setValue(QStringLiteral("FIK"), QStringLiteral("fik-1"));
    sale->post();
    // Sending is off for a sale that already has a FIK and on for a new one without it.
    QCOMPARE(m_data->SaleActionStates().odeslat, false);
    sale->append();
    sale->post();
    QCOMPARE(m_data->SaleActionStates().odeslat, true);
    QCOMPARE(m_data->SaleActionStates().zrusFiltr, false);
    // The filter-cancel action turns on only when a filter is set and switched on.
    sale->setFilter(QStringLiteral("Cislo >= ?"), {QStringLiteral("0")});
    sale->setFiltered(true);
    QCOMPARE(m_data->SaleActionStates().zrusFiltr, true);
}

QTEST_GUILESS_MAIN(TstSaleRules)
#include "tst_salerules.moc"
