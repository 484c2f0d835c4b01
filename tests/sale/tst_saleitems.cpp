/*
 * Tests the sale item helpers and the EAN lookup: appending stock and price-list items, the
 * quantity dialog that follows a pick, deletion, posting, stock checks and value ranges. Every
 * test function starts from a fresh testing::SaleCompany with a new sale opened through a
 * SaleEntry in init. It adds cards with addCard and then calls the sale:: helpers on the data
 * module that dm() returns. Results are read from the item and sale tables and from storedRows and
 * naSkl. Where it matters whether anything was written, they are read through a WriteWatch on the
 * company folder.
 */
#include "core/error.h"
#include "data/stocklookup.h"
#include "moneystring.h"
#include "salecompany.h"
#include "../data/writewatch.h"
#include "sale/saleentry.h"
#include "sale/saleitems.h"

#include <QTest>

using namespace kasolka;
using core::Money;

class TstSaleItems : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stockItemAtPriceLevel_data();
    void stockItemAtPriceLevel();
    void pickThenQuantityDialog_data();
    void pickThenQuantityDialog();
    void pickConfirmedUnchangedWritesNothing_data();
    void pickConfirmedUnchangedWritesNothing();
    void postSaleWritesOnlyWhatIsNotStored_data();
    void postSaleWritesOnlyWhatIsNotStored();
    void notEnoughStock_data();
    void notEnoughStock();
    void itemRange_data();
    void itemRange();
    void findByEAN_data();
    void findByEAN();
    void deletingAnItemReturnsItsStock();
    void deletingWithoutItemsFails();
    void failedStockItemLeavesNothing();
    void pickedCardOutOfRange_data();
    void pickedCardOutOfRange();

private:
    // Shortcut to the company's data module, usable only between init and cleanup.
    data::TDataEET &dm() { return *m_company->dm; }
    int itemCount();

    std::unique_ptr<testing::SaleCompany> m_company;
    // Built on dm() in init, so it has to be destroyed before the company.
    std::unique_ptr<sale::SaleEntry> m_entry;
};

void TstSaleItems::init()
{
    m_company = std::make_unique<testing::SaleCompany>();
    m_entry = std::make_unique<sale::SaleEntry>(dm());
    m_entry->open(true);
}

void TstSaleItems::cleanup()
{
    // The entry is released first, while the data module it was built on still exists.
    m_entry.reset();
    m_company.reset();
}

int TstSaleItems::itemCount()
{
    // Counts committed item rows, not rows pending in the table.
    return m_company->storedRows(QStringLiteral("PolPokladnaEET"));
}

void TstSaleItems::stockItemAtPriceLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<Money>("price");

    QTest::newRow("level1") << 1 << Money::fromUnits(10);
    // Level 3 picks the third price, 30.5, that is 305000 ticks.
    QTest::newRow("level3") << 3 << Money::fromTicks(305000);
    QTest::newRow("level5") << 5 << Money::fromUnits(50);
}

void TstSaleItems::stockItemAtPriceLevel()
{
    QFETCH(int, level);
    QFETCH(Money, price);
    const int card = m_company->addCard(QStringLiteral("K1"), 10, QStringLiteral("B Snížená sazba 1"), QString(),
                                        {10, 20, 30.5, 40, 50});
    // readSkladRec reads the card row the table is on, the card just added, as the IdSkladEET
    // check confirms.
    sale::AppendStockItem(dm(), data::readSkladRec(*dm().TableSkladEET), level);

    const data::Table &item = *dm().TablePolEET;
    // The item is stored at once and left in browse state; one unit leaves the card's 10.
    QVERIFY(!item.isEditing());
    QCOMPARE(item.asMoney(QStringLiteral("CenaJedn")), price);
    QCOMPARE(item.asMoney(QStringLiteral("Cena")), price);
    QCOMPARE(item.asFloat(QStringLiteral("Mnozstvi")), 1.0);
    QCOMPARE(item.asInteger(QStringLiteral("IdSkladEET")), card);
    QCOMPARE(item.asString(QStringLiteral("Text")), QStringLiteral("Zboží K1"));
    QCOMPARE(item.asString(QStringLiteral("MJ")), QStringLiteral("kg"));
    QCOMPARE(m_company->naSkl(card), 9.0);
    // A card of class B puts the price into Zaklad2, and the new sale gets number 1.
    QCOMPARE(dm().TableEET->asMoney(QStringLiteral("Zaklad2")), price);
    QCOMPARE(dm().TableEET->asString(QStringLiteral("Cislo")), QStringLiteral("1"));
}

void TstSaleItems::pickThenQuantityDialog_data()
{
    QTest::addColumn<bool>("fromStock");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("items");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<Money>("celkem");
    QTest::addColumn<double>("naSkl");

    // 3 × 12.50 = 37.50, that is 375000 ticks; a price-list item moves no stock.
    QTest::newRow("priceListConfirmed") << false << true << 1 << 3.0 << Money::fromTicks(375000) << 10.0;
    QTest::newRow("priceListCancelledAddsNothing") << false << false << 0 << 0.0 << Money() << 10.0;
    // 3 × 10 = 30, and the card drops from 10 to 7.
    QTest::newRow("stockConfirmed") << true << true << 1 << 3.0 << Money::fromUnits(30) << 7.0;
    // Cancel keeps the stock item of 1 that was already stored, so 9 remain.
    QTest::newRow("stockCancelledKeepsOne") << true << false << 1 << 1.0 << Money::fromUnits(10) << 9.0;
}

// A pick adds the item, the quantity dialog follows: OK stores the quantity
// typed, cancel drops a price-list item but keeps a stock item as stored.
void TstSaleItems::pickThenQuantityDialog()
{
    QFETCH(bool, fromStock);
    QFETCH(bool, ok);
    const int card = m_company->addCard(QStringLiteral("K1"), 10);
    if (fromStock) {
        sale::AppendStockItem(dm(), data::readSkladRec(*dm().TableSkladEET), 1);
    } else {
        data::tCenikRec row{QStringLiteral("C7"), QStringLiteral("Káva"), 12.5, QStringLiteral("A Základní sazba"),
                            QStringLiteral("hrnek")};
        sale::AppendPriceListItem(dm(), row);
    }
    // Reopens the item just added, as the quantity dialog does.
    sale::BeginPickedItem(dm());
    QVERIFY(dm().TablePolEET->isEditing());
    dm().TablePolEET->setValue(QStringLiteral("Mnozstvi"), 3.0);
    // The new quantity reaches Cena before the dialog's OK or cancel.
    sale::RecalcItemPrice(dm());
    sale::FinishSaleItem(dm(), ok);

    QTEST(itemCount(), "items");
    // The quantity is checked only when an item row remains.
    QFETCH(int, items);
    if (items > 0)
        QTEST(dm().TablePolEET->asFloat(QStringLiteral("Mnozstvi")), "quantity");
    QTEST(dm().TableEET->asMoney(QStringLiteral("Celkem")), "celkem");
    QTEST(m_company->naSkl(card), "naSkl");
}

void TstSaleItems::pickConfirmedUnchangedWritesNothing_data()
{
    QTest::addColumn<QVariant>("quantity"); // set in the dialog; none: nothing typed
    QTest::addColumn<bool>("written");
    QTest::addColumn<double>("naSkl");
    QTest::addColumn<Money>("celkem");

    // Typing nothing and retyping the stored 1 both count as unchanged: nothing is written, the
    // card holds 9 and Celkem is 10.
    QTest::newRow("nothing typed") << QVariant() << false << 9.0 << Money::fromUnits(10);
    QTest::newRow("the same quantity typed") << QVariant(1.0) << false << 9.0 << Money::fromUnits(10);
    // A quantity of 4 stores 40 and takes 3 more from the card: 10 − 4 = 6.
    QTest::newRow("another quantity") << QVariant(4.0) << true << 6.0 << Money::fromUnits(40);
}

// The item dialog after a stock pick, confirmed: an item left as it was
// stored is neither written nor moves stock, and the item and the sale end
// in browse state; a changed one is stored with its sale and its card.
void TstSaleItems::pickConfirmedUnchangedWritesNothing()
{
    QFETCH(QVariant, quantity);
    QFETCH(bool, written);
    const int card = m_company->addCard(QStringLiteral("K1"), 10);
    sale::AppendStockItem(dm(), data::readSkladRec(*dm().TableSkladEET), 1);
    const QVariant itemKey = dm().TablePolEET->key();
    // The watch starts after the pick, so only the dialog's writes count.
    testing::WriteWatch watch(m_company->folder());

    sale::BeginPickedItem(dm());
    if (quantity.isValid()) {
        dm().TablePolEET->setValue(QStringLiteral("Mnozstvi"), quantity);
        sale::RecalcItemPrice(dm());
    }
    sale::FinishSaleItem(dm(), true);

    QCOMPARE(watch.written(), written);
    QCOMPARE(dm().TablePolEET->state(), data::DatasetState::Browse);
    QCOMPARE(dm().TableEET->state(), data::DatasetState::Browse);
    // The same item stays current after confirming.
    QCOMPARE(dm().TablePolEET->key(), itemKey);
    QCOMPARE(itemCount(), 1);
    QTEST(m_company->naSkl(card), "naSkl");
    QSqlQuery stored = watch.observer.exec(QStringLiteral("select Celkem, Zaklad1 from PokladnaEET"));
    QVERIFY(stored.next());
    QTEST(Money::fromDouble(stored.value(0).toDouble()), "celkem");
    // Zaklad1 is expected to equal Celkem, the sale holding just this one item.
    QTEST(Money::fromDouble(stored.value(1).toDouble()), "celkem");
    // The sale in the table agrees with the stored one.
    QTEST(dm().TableEET->asMoney(QStringLiteral("Celkem")), "celkem");
}

void TstSaleItems::postSaleWritesOnlyWhatIsNotStored_data()
{
    QTest::addColumn<QString>("text"); // typed into the sale; empty: nothing typed
    QTest::addColumn<bool>("written");

    QTest::newRow("amounts stored by the item") << QString() << false;
    QTest::newRow("a note typed") << QStringLiteral("Poznámka") << true;
}

// After a stock pick the sale is left in edit with the amounts its item's
// rules stored: posting it writes only what the cashier changed besides.
void TstSaleItems::postSaleWritesOnlyWhatIsNotStored()
{
    QFETCH(QString, text);
    QFETCH(bool, written);
    m_company->addCard(QStringLiteral("K1"), 10);
    sale::AppendStockItem(dm(), data::readSkladRec(*dm().TableSkladEET), 1);
    data::Table &sale = *dm().TableEET;
    // AppendStockItem leaves the sale in edit, holding amounts already stored by the item's rules.
    QVERIFY(sale.isEditing());
    if (!text.isEmpty())
        sale.setValue(QStringLiteral("Text"), text);
    // The watch begins only now, so the pick's own writes are not counted.
    testing::WriteWatch watch(m_company->folder());

    sale::PostSale(dm());
    QCOMPARE(sale.state(), data::DatasetState::Browse);
    QCOMPARE(watch.written(), written);
    QSqlQuery stored = watch.observer.exec(QStringLiteral("select Text, Celkem, Cislo from PokladnaEET"));
    QVERIFY(stored.next());
    QCOMPARE(stored.value(0).toString(), text);
    QCOMPARE(Money::fromDouble(stored.value(1).toDouble()), Money::fromUnits(10));
    QCOMPARE(stored.value(2).toString(), QStringLiteral("1"));
    QCOMPARE(sale.asString(QStringLiteral("Text")), text);
    QCOMPARE(sale.asMoney(QStringLiteral("Celkem")), Money::fromUnits(10));
}

void TstSaleItems::notEnoughStock_data()
{
    QTest::addColumn<bool>("fromStock");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<bool>("short");

    // The card holds 3; the stored item of 1 leaves 2 on it.
    QTest::newRow("raisedTo4") << true << 4.0 << true;
    // 3 needs exactly the 2 left and is not short.
    QTest::newRow("raisedTo3") << true << 3.0 << false;
    // 3.0001 needs 2.0001; no tolerance lets it pass.
    QTest::newRow("raisedJustAbove3") << true << 3.0001 << true;
    QTest::newRow("lowered") << true << 0.5 << false;
    // An item with no card is never short, however large its quantity.
    QTest::newRow("itemWithoutCard") << false << 100.0 << false;
}

void TstSaleItems::notEnoughStock()
{
    QFETCH(bool, fromStock);
    QFETCH(double, quantity);
    m_company->addCard(QStringLiteral("K1"), 3);
    if (fromStock) {
        sale::AppendStockItem(dm(), data::readSkladRec(*dm().TableSkladEET), 1);
        sale::BeginPickedItem(dm());
    } else {
        sale::BeginSaleItem(dm(), true);
    }
    // The quantity before the edit, against which the extra need is measured.
    const double opening = dm().TablePolEET->asFloat(QStringLiteral("Mnozstvi"));
    dm().TablePolEET->setValue(QStringLiteral("Mnozstvi"), quantity);
    QTEST(sale::NotEnoughStock(dm(), opening), "short");
}

void TstSaleItems::itemRange_data()
{
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("unitPrice");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("refused"); // the column, empty when none

    QTest::newRow("usual") << 3.0 << 12.5 << 37.5 << "";
    QTest::newRow("refund") << -2.0 << 10.0 << -20.0 << "";
    // The largest accepted quantity, 999 999,999.
    QTest::newRow("largest quantity") << 999999.999 << 1.0 << 999999.999 << "";
    // The largest accepted price, 99 999 999,99.
    QTest::newRow("largest price") << 1.0 << 99999999.99 << 99999999.99 << "";
    // Both the quantity and the price are out of range here, yet Mnozstvi is reported: the
    // quantity is checked before the prices.
    QTest::newRow("bar code as quantity") << 8594000000035.0 << 21.5 << 184771000000752.5 << "Mnozstvi";
    QTest::newRow("EAN-8 as quantity") << 85940001.0 << 0.0 << 0.0 << "Mnozstvi";
    // -1000000 is refused, so the limit applies to the magnitude and not only to positive values.
    QTest::newRow("million") << -1000000.0 << 1.0 << -1000000.0 << "Mnozstvi";
    QTest::newRow("unit price too high") << 1.0 << 100000000.0 << 1.0 << "CenaJedn";
    // A price of -100 000 000 is refused like a positive one.
    QTest::newRow("price too high") << 1.0 << 1.0 << -100000000.0 << "Cena";
}

void TstSaleItems::itemRange()
{
    QFETCH(double, quantity);
    QFETCH(double, unitPrice);
    QFETCH(double, price);
    QFETCH(QString, refused);
    sale::BeginSaleItem(dm(), true);
    dm().TablePolEET->setValue(QStringLiteral("Mnozstvi"), quantity);
    dm().TablePolEET->setValue(QStringLiteral("CenaJedn"), unitPrice);
    dm().TablePolEET->setValue(QStringLiteral("Cena"), price);
    bool thrown = false;
    try {
        sale::CheckItemRange(dm());
    } catch (const core::Error &) {
        thrown = true;
    }
    // CheckItemRange throws exactly when ItemColumnOutOfRange names a column.
    QCOMPARE(thrown, !refused.isEmpty());
    QCOMPARE(sale::ItemColumnOutOfRange(dm()), refused);
}

void TstSaleItems::findByEAN_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("found");
    QTest::addColumn<QString>("cislo");

    QTest::newRow("one") << "8594001234567" << 1 << "K1";
    // Two cards share this code: found is 2, and the card returned is K2, the first one added.
    QTest::newRow("several") << "8594009999999" << 2 << "K2";
    QTest::newRow("none") << "8594000000000" << 0 << QString();
    // The quote is searched as part of the code rather than read as SQL, so nothing matches.
    QTest::newRow("quoteIsPartOfTheCode") << "8594001234567' or '1'='1" << 0 << QString();
}

void TstSaleItems::findByEAN()
{
    QFETCH(QString, code);
    m_company->addCard(QStringLiteral("K1"), 4, QStringLiteral("A Základní sazba"), QStringLiteral("8594001234567"));
    m_company->addCard(QStringLiteral("K2"), 0, QStringLiteral("A Základní sazba"), QStringLiteral("8594009999999"));
    m_company->addCard(QStringLiteral("K3"), 0, QStringLiteral("A Základní sazba"), QStringLiteral("8594009999999"));
    m_company->addCard(QStringLiteral("K4"), 5);

    const data::EanLookup lookup = data::FindByEAN(dm(), code);
    QTEST(lookup.found, "found");
    QTEST(lookup.card.Cislo, "cislo");
    // The lookup closes the shared Query when it is done.
    QVERIFY(!dm().Query.isOpen());
}

void TstSaleItems::deletingAnItemReturnsItsStock()
{
    const int card = m_company->addCard(QStringLiteral("K1"), 10);
    // Price level 2 and quantity 1: the card goes from 10 to 9.
    sale::AppendStockItem(dm(), data::readSkladRec(*dm().TableSkladEET), 2);
    QCOMPARE(m_company->naSkl(card), 9.0);
    QVERIFY(sale::ItemExists(dm()));

    // Deleting returns the unit and brings Celkem back to zero.
    sale::DeleteSaleItem(dm());
    QCOMPARE(m_company->naSkl(card), 10.0);
    QCOMPARE(itemCount(), 0);
    QVERIFY(!sale::ItemExists(dm()));
    QCOMPARE(dm().TableEET->asMoney(QStringLiteral("Celkem")), Money());
}

void TstSaleItems::deletingWithoutItemsFails()
{
    // Posts the empty new sale, so a stored sale exists with no items.
    sale::PostSale(dm());
    QVERIFY(!sale::ItemExists(dm()));
    QVERIFY_THROWS_EXCEPTION(core::Error, sale::DeleteSaleItem(dm()));
}

// The stock item is stored in one step with its stock movement; when that
// fails nothing is left behind, not even an item being inserted.
void TstSaleItems::failedStockItemLeavesNothing()
{
    const int card = m_company->addCard(QStringLiteral("K1"), 10);
    const data::tSkladRec rec = data::readSkladRec(*dm().TableSkladEET);
    // afterPost throwing makes the item store fail; the test expects no item row, no edit state
    // and the stock unchanged.
    dm().TablePolEET->events.afterPost = [](data::Table &) { throw core::Error(QStringLiteral("Disk je plný.")); };
    QVERIFY_THROWS_EXCEPTION(core::Error, sale::AppendStockItem(dm(), rec, 1));

    QVERIFY(!dm().TablePolEET->isEditing());
    QCOMPARE(itemCount(), 0);
    QCOMPARE(m_company->naSkl(card), 10.0);
}

// A card whose price the item dialog would refuse is refused when it is
// picked, before anything is stored: the dialog's Storno that follows a
// pick could not take back a stored item of such a price.
void TstSaleItems::pickedCardOutOfRange_data()
{
    QTest::addColumn<QList<double>>("prices");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("refused");

    // 1e9 at level 1 is refused when level 1 is picked.
    QTest::newRow("billion") << QList<double>{1e9, 20, 30, 40, 50} << 1 << true;
    QTest::newRow("refund of a billion") << QList<double>{10, -1e9, 30, 40, 50} << 2 << true;
    // 1e15 at level 5 is refused the same way.
    QTest::newRow("beyond the money type") << QList<double>{10, 20, 30, 40, 1e15} << 5 << true;
    // 100 000 000 is just past 99 999 999,99.
    QTest::newRow("just beyond the largest price") << QList<double>{10, 20, 100000000, 40, 50} << 3 << true;
    QTest::newRow("largest price") << QList<double>{99999999.99, 20, 30, 40, 50} << 1 << false;
    // Only the picked level is checked: 1e9 at level 1 does not stop a pick at level 2.
    QTest::newRow("another level beyond") << QList<double>{1e9, 20, 30, 40, 50} << 2 << false;
}

void TstSaleItems::pickedCardOutOfRange()
{
    QFETCH(QList<double>, prices);
    QFETCH(int, level);
    QFETCH(bool, refused);
    const int card = m_company->addCard(QStringLiteral("K1"), 10, QStringLiteral("A Základní sazba"), QString(), prices);
    const data::tSkladRec rec = data::readSkladRec(*dm().TableSkladEET);

    QString message;
    try {
        sale::AppendStockItem(dm(), rec, level);
    } catch (const core::Error &e) {
        message = e.message();
    }
    // The message is compared in full.
    QCOMPARE(message, refused ? QStringLiteral("Cena nesmí přesáhnout 99 999 999,99.") : QString());
    QCOMPARE(itemCount(), refused ? 0 : 1);
    QCOMPARE(m_company->naSkl(card), refused ? 10.0 : 9.0);
    if (refused) {
        QVERIFY(!dm().TablePolEET->isEditing());
        // No sale was stored either.
        QCOMPARE(m_company->storedRows(QStringLiteral("PokladnaEET")), 0);
        // The dialog is not shown after a refused pick; were it cancelled
        // anyway, there is nothing to take back.
        sale::FinishSaleItem(dm(), false);
        QCOMPARE(itemCount(), 0);
    }
}

QTEST_GUILESS_MAIN(TstSaleItems)
#include "tst_saleitems.moc"
