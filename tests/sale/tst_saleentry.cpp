/*
 * Drives sale::SaleEntry through keypad scripts and item edits on a fresh testing::SaleCompany,
 * then checks the sale row's amounts, the display and what reached the database. Each test builds
 * a SaleEntry on the company's data module and opens it: open(true) for a new sale, or open(false)
 * to reopen the sale already stored. It then plays keys through play() or calls the sale:: item
 * helpers, and ends with close(), discard() or neither. Data-driven tests pair a _data slot with
 * QTest columns. amount() reads the sale row as the table holds it, while QSqlQuery on
 * ConnectionEET reads what was committed.
 */
#include "core/error.h"
#include "moneystring.h"
#include "salecompany.h"
#include "sale/saleentry.h"
#include "sale/saleitems.h"

#include "data/sqlitehandle.h"

#include <QSqlQuery>
#include <QTest>

#include <sqlite3.h>

using namespace kasolka;
using core::Money;
using sale::RateButton;
using sale::SaleEntry;

// Registers the two SaleEntry enums as Qt metatypes so QTest data columns and QFETCH can carry
// them.
Q_DECLARE_METATYPE(SaleEntry::Close)
Q_DECLARE_METATYPE(SaleEntry::Entered)

namespace {

// Keypad script: digits, "," and "-" are keys, "E" Enter; "a", "b", "c"
// press the rate buttons, "z" the "0%" button, "n" releases them all.
void play(SaleEntry &entry, const QString &script)
{
    // Each character is one action, applied in order, so a script reads like the keys a cashier
    // presses; any character not matched below goes to keypadInput as a key.
    for (QChar c : script) {
        switch (c.unicode()) {
        case u'E':
            entry.enter();
            break;
        case u'a':
            entry.pressButton(RateButton::Rate1);
            break;
        case u'b':
            entry.pressButton(RateButton::Rate2);
            break;
        case u'c':
            entry.pressButton(RateButton::Rate3);
            break;
        case u'z':
            entry.pressButton(RateButton::Zero);
            break;
        case u'n':
            entry.pressButton(RateButton::None);
            break;
        // C clears the display, as the range test uses it.
        case u'C':
            entry.clearDisplay();
            break;
        default:
            entry.keypadInput(c);
        }
    }
}

// A stock card of the basic rate as the stock picker hands it over.
data::tSkladRec pickedCard(int card, double price)
{
    // Only the card id, the class text and the first price level are filled; every other field
    // keeps tSkladRec's defaults.
    data::tSkladRec rec;
    rec.IdSkladEET = card;
    rec.Typ = QStringLiteral("A Základní sazba");
    // Index 0 is price level 1: AppendStockItem called with level 1 takes this price, as the items
    // tests show with the prices 10, 20, 30.5, 40, 50.
    rec.ProdCena[0] = price;
    return rec;
}

Money amount(const data::TDataEET &dm, const char *column)
{
    // Reads the column from the sale table's current row, which may hold changes not yet
    // committed; tests query ConnectionEET when they need the stored value.
    return dm.TableEET->asMoney(QString::fromLatin1(column));
}

} // namespace

class TstSaleEntry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keypad_data();
    void keypad();
    void replaceDisplayOutlivesTheEntry();
    void displayAfterAnItem_data();
    void displayAfterAnItem();
    void keypadAmountsGiveWayToItems();
    void keypadAmountOfASaleWithItems();
    void totalOfItemsOfEveryClass();
    void reopenedSaleKeepsItsVat_data();
    void reopenedSaleKeepsItsVat();
    void emptyNewSaleIsNotKept_data();
    void emptyNewSaleIsNotKept();
    void totalWithinRange();
    void failedCommitLeavesTheSaleAsStored_data();
    void failedCommitLeavesTheSaleAsStored();
    void closing_data();
    void closing();
    void addTypedAmount_data();
    void addTypedAmount();
    void failedPostKeepsTheSaleOpen();
    void amountsTotal_data();
    void amountsTotal();
    void testFIK_data();
    void testFIK();

private:
    // Rebuilt by init and dropped by cleanup around every test function and every data row, so
    // settings and rows changed by one run never reach the next.
    std::unique_ptr<testing::SaleCompany> m_company;
};

void TstSaleEntry::init()
{
    m_company = std::make_unique<testing::SaleCompany>();
}

void TstSaleEntry::cleanup()
{
    m_company.reset();
}

void TstSaleEntry::keypad_data()
{
    QTest::addColumn<bool>("platce");
    QTest::addColumn<QString>("script");
    QTest::addColumn<Money>("zaklad1");
    QTest::addColumn<Money>("zaklad2");
    QTest::addColumn<Money>("zaklad3");
    QTest::addColumn<Money>("osvobozeno");
    QTest::addColumn<Money>("celkem");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("typed");

    // A default Money is zero, used for every column a row leaves untouched.
    const Money o;
    // 12,50 becomes 125000 ticks, so one unit is 10000 ticks and the comma key is the decimal
    // separator.
    QTest::newRow("twelveFiftyAtBasicRate")
        << true << "a12,50E" << Money::fromTicks(125000) << o << o << o << Money::fromTicks(125000) << "" << false;
    QTest::newRow("refund") << true << "b-5E" << o << Money::fromUnits(-5) << o << o << Money::fromUnits(-5) << ""
                            << false;
    QTest::newRow("twoRates") << true << "a100Eb50E" << Money::fromUnits(100) << Money::fromUnits(50) << o << o
                              << Money::fromUnits(150) << "" << false;
    QTest::newRow("thirdRate") << true << "c7E" << o << o << Money::fromUnits(7) << o << Money::fromUnits(7) << ""
                               << false;
    QTest::newRow("zeroPercent") << true << "z30E" << o << o << o << Money::fromUnits(30) << Money::fromUnits(30)
                                 << "" << false;
    // A payer's amount without a rate is not dropped: it waits on the display.
    QTest::newRow("noButtonWaitsForARate") << true << "n30E" << o << o << o << o << o << "30" << true;
    // The two literals join into n30EbE: the waiting 30 is entered once button b gives it a rate.
    QTest::newRow("noButtonThenRate") << true << "n30Eb" "E" << o << Money::fromUnits(30) << o << o
                                      << Money::fromUnits(30) << "" << false;
    // 1,237 gives 12300 ticks, that is 1.23: digits past the hellers are dropped, not rounded up
    // to 1.24.
    QTest::newRow("hellersOnly") << true << "a1,237E" << Money::fromTicks(12300) << o << o << o
                                 << Money::fromTicks(12300) << "" << false;
    // A non-payer's amount counts only in Celkem; no base column gets it.
    QTest::newRow("notPayerTotalOnly") << false << "a30E" << o << o << o << o << Money::fromUnits(30) << "" << false;
    QTest::newRow("emptyDisplayAddsNothing") << true << "aE" << o << o << o << o << o << "" << false;
    QTest::newRow("minusAloneAddsNothing") << true << "a-E" << o << o << o << o << o << "" << false;
    // Amounts of one rate add up: 10 + 5 = 15 in Zaklad1.
    QTest::newRow("sameRateTwice") << true << "a10E5E" << Money::fromUnits(15) << o << o << o << Money::fromUnits(15)
                                   << "" << false;
    // A key after Enter starts a new amount that is shown and counts as typed but is not added
    // yet.
    QTest::newRow("keyAfterEnterReplaces") << true << "a12E7" << Money::fromUnits(12) << o << o << o
                                           << Money::fromUnits(12) << "7" << true;
    QTest::newRow("notEnteredYet") << true << "a12" << o << o << o << o << o << "12" << true;
    // The second Enter finds an empty display and adds nothing more.
    QTest::newRow("secondEnterAddsNothing") << true << "a12EE" << Money::fromUnits(12) << o << o << o
                                            << Money::fromUnits(12) << "" << false;
}

void TstSaleEntry::keypad()
{
    QFETCH(bool, platce);
    QFETCH(QString, script);

    // Set on the shared data module before the entry is built and opened.
    m_company->dm->Settings.PlatceDPH = platce;
    SaleEntry entry(*m_company->dm);
    entry.open(true);
    play(entry, script);

    const data::TDataEET &dm = *m_company->dm;
    QTEST(amount(dm, "Zaklad1"), "zaklad1");
    QTEST(amount(dm, "Zaklad2"), "zaklad2");
    QTEST(amount(dm, "Zaklad3"), "zaklad3");
    QTEST(amount(dm, "Osvobozeno"), "osvobozeno");
    QTEST(amount(dm, "Celkem"), "celkem");
    QTEST(entry.display().text(), "display");
    QTEST(entry.hasTypedAmount(), "typed");
    // Playing keys never posts the sale; the row stays in edit.
    QVERIFY(dm.TableEET->isEditing());
}

// The data module keeps ReplaceDisplay between openings of the window: an
// amount typed but not entered is still "typed" in the next entry.
void TstSaleEntry::replaceDisplayOutlivesTheEntry()
{
    {
        // The block ends the first entry's life before the second is built, so only the data
        // module carries the typed state across.
        SaleEntry first(*m_company->dm);
        first.open(true);
        play(first, QStringLiteral("a5"));
        // Cancels with 5 still typed and not entered.
        first.close(SaleEntry::Close::Cancel);
    }
    SaleEntry second(*m_company->dm);
    second.open(true);
    QVERIFY(second.hasTypedAmount());
    // The display starts empty although an amount counts as typed, so the next key replaces it
    // rather than appending to it.
    QCOMPARE(second.display().text(), QString());
    play(second, QStringLiteral("8"));
    QCOMPARE(second.display().text(), QStringLiteral("8"));
}

void TstSaleEntry::displayAfterAnItem_data()
{
    QTest::addColumn<QString>("typ");
    QTest::addColumn<RateButton>("button");
    QTest::addColumn<QString>("column");

    QTest::newRow("secondRate") << "B Snížená sazba 1" << RateButton::Rate2 << "Zaklad2";
    QTest::newRow("exempt") << "D Osvobozeno" << RateButton::Zero << "Osvobozeno";
    // An item with no VAT class fills no amount column, so this row checks only Celkem and the
    // None button.
    QTest::newRow("noVat") << "Z BEZ DPH" << RateButton::None << QString();
}

// After an item of 30.00 the display shows its price, the class's button
// is pressed and the next key replaces the display; Enter right away (a
// cashier's habit) adds nothing: the price is in the sale already.
void TstSaleEntry::displayAfterAnItem()
{
    QFETCH(QString, typ);
    QFETCH(RateButton, button);
    QFETCH(QString, column);

    data::TDataEET &dm = *m_company->dm;
    SaleEntry entry(dm);
    entry.open(true);
    // 9 is typed first to show that the item's price replaces a pending amount on the display.
    play(entry, QStringLiteral("a9"));
    // BeginSaleItem and FinishSaleItem with true store one item of 30 in the class given by Typ.
    sale::BeginSaleItem(dm, true);
    dm.TablePolEET->setValue(QStringLiteral("Typ"), typ);
    dm.TablePolEET->setMoney(QStringLiteral("Cena"), Money::fromUnits(30));
    sale::FinishSaleItem(dm, true);
    entry.showCurrentItem();

    QCOMPARE(entry.display().text(), QStringLiteral("30,00"));
    QCOMPARE(entry.pressedButton(), button);
    QVERIFY(!entry.hasTypedAmount());

    // Enter on the shown price returns Nothing: the 30 is counted once, from the item, and not
    // again from the display.
    QCOMPARE(entry.enter(), SaleEntry::Entered::Nothing);
    if (!column.isEmpty())
        QCOMPARE(dm.TableEET->asMoney(column), Money::fromUnits(30));
    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(30));
    // Still one item row: Enter created no item from the display.
    QCOMPARE(m_company->storedRows(QStringLiteral("PolPokladnaEET")), 1);

    play(entry, QStringLiteral("4"));
    QCOMPARE(entry.display().text(), QStringLiteral("4"));
}

void TstSaleEntry::keypadAmountsGiveWayToItems()
{
    data::TDataEET &dm = *m_company->dm;
    SaleEntry entry(dm);
    entry.open(true);
    // Keypad amounts of 100 at the first rate and 50 at the second, then one item of 30 with no
    // Typ set.
    play(entry, QStringLiteral("a100Eb50E"));
    sale::BeginSaleItem(dm, true);
    dm.TablePolEET->setMoney(QStringLiteral("Cena"), Money::fromUnits(30));
    sale::FinishSaleItem(dm, true);

    // Once the sale has an item its amounts are the items' sums: the 150 typed earlier is gone and
    // the item lands in Zaklad1.
    QCOMPARE(amount(dm, "Zaklad1"), Money::fromUnits(30));
    QCOMPARE(amount(dm, "Zaklad2"), Money());
    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(30));
}

// An amount entered on the keypad of a sale that has items becomes one
// more item of the pressed rate's class, so the total stays the sum of
// the items and the next item change does not drop it.
void TstSaleEntry::keypadAmountOfASaleWithItems()
{
    data::TDataEET &dm = *m_company->dm;
    SaleEntry entry(dm);
    entry.open(true);
    // A fresh sale has no such amounts; 100 entered with no items sets the flag, and the first
    // item clears it again.
    QVERIFY(!entry.hasAmountsWithoutItems());
    play(entry, QStringLiteral("a100E"));
    QVERIFY(entry.hasAmountsWithoutItems());
    sale::BeginSaleItem(dm, true);
    dm.TablePolEET->setMoney(QStringLiteral("Cena"), Money::fromUnits(30));
    sale::FinishSaleItem(dm, true);
    QVERIFY(!entry.hasAmountsWithoutItems());

    // With an item present, b50E stores a second item row of the second rate's class, so Zaklad1
    // keeps 30 and Celkem is 30 + 50 = 80.
    play(entry, QStringLiteral("b50E"));
    QCOMPARE(m_company->storedRows(QStringLiteral("PolPokladnaEET")), 2);
    QCOMPARE(amount(dm, "Zaklad1"), Money::fromUnits(30));
    QCOMPARE(amount(dm, "Zaklad2"), Money::fromUnits(50));
    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(80));
    QCOMPARE(dm.TablePolEET->asString(QStringLiteral("Typ")), QStringLiteral("B Snížená sazba 1"));

    play(entry, QStringLiteral("n7"));
    // Without a rate the 7 is neither stored nor dropped: Enter reports NeedsRate and the display
    // keeps it.
    QCOMPARE(entry.enter(), SaleEntry::Entered::NeedsRate);
    QCOMPARE(entry.display().text(), QStringLiteral("7"));
    QCOMPARE(m_company->storedRows(QStringLiteral("PolPokladnaEET")), 2);

    entry.recalcDPH(false);
    // close(Ok) returns false, as the closing rows also expect for Ok; the committed row then
    // carries the totals and VAT that recalcDPH(false) set.
    QVERIFY(!entry.close(SaleEntry::Close::Ok));
    QSqlQuery q = dm.ConnectionEET.exec(QStringLiteral("select Celkem, DPH1, DPH2 from PokladnaEET"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), 80.0);
    QCOMPARE(q.value(1).toDouble(), 5.21);
    QCOMPARE(q.value(2).toDouble(), 6.52);
}

// A sale of items keeps the sum of all its items as its total through the
// VAT step and the amount edits, whatever the items' classes: the receipt
// asks for what was sold.
void TstSaleEntry::totalOfItemsOfEveryClass()
{
    data::TDataEET &dm = *m_company->dm;
    SaleEntry entry(dm);
    entry.open(true);
    // Four items of different Typ classes whose prices add to 100 + 50 + 30 + 40 = 220.
    const QList<QPair<QString, int>> items{{QStringLiteral("A Základní sazba"), 100},
                                           {QStringLiteral("F Použité zboží základní"), 50},
                                           {QStringLiteral("Z BEZ DPH"), 30},
                                           {QStringLiteral("I K následnému čerpání"), 40}};
    for (const auto &[typ, cena] : items) {
        sale::BeginSaleItem(dm, true);
        dm.TablePolEET->setValue(QStringLiteral("Typ"), typ);
        dm.TablePolEET->setMoney(QStringLiteral("Cena"), Money::fromUnits(cena));
        sale::FinishSaleItem(dm, true);
    }
    // Celkem must stay 220 after FinishSaleItem, recalcTotal and recalcDPH, none of them narrowing
    // it to the VAT classes.
    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(220));
    entry.recalcTotal();
    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(220));
    entry.recalcDPH(true);
    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(220));
    // DPH1 is checked at 17.36 while Celkem keeps all four items.
    QCOMPARE(amount(dm, "DPH1"), Money::fromTicks(173600));
    entry.close(SaleEntry::Close::Ok);
    QSqlQuery q = dm.ConnectionEET.exec(QStringLiteral("select Celkem from PokladnaEET"));
    QVERIFY(q.next());
    // The committed row carries the same 220.
    QCOMPARE(q.value(0).toDouble(), 220.0);
}

// A stored sale opened and confirmed again keeps its VAT while its
// amounts stay as they were, even when the rates have changed since; a
// changed amount has its VAT computed by the law of the sale's day.
void TstSaleEntry::reopenedSaleKeepsItsVat_data()
{
    QTest::addColumn<bool>("typeAmount");
    QTest::addColumn<Money>("dph2");

    // The stored VAT of 15 on 115 is kept as it is when no amount changed, though the rate is set
    // to 12 in between.
    QTest::newRow("unchanged") << false << Money::fromUnits(15);
    // 123200 ticks is 12.32, what 115 × 12 / 112 gives with the rate of 12 set in the test.
    QTest::newRow("amountRetyped") << true << Money::fromTicks(123200);
}

void TstSaleEntry::reopenedSaleKeepsItsVat()
{
    QFETCH(bool, typeAmount);
    data::TDataEET &dm = *m_company->dm;
    data::Table &sale = *dm.TableEET;
    // The sale is stored through the table directly, outside any entry, so its DPH2 of 15 is just
    // what the test wrote.
    sale.append();
    sale.setValue(QStringLiteral("Datum"), QDateTime(QDate(2023, 5, 4), QTime(9, 30)));
    sale.setMoney(QStringLiteral("Zaklad2"), Money::fromUnits(115));
    sale.setMoney(QStringLiteral("DPH2"), Money::fromUnits(15));
    sale.setMoney(QStringLiteral("Celkem"), Money::fromUnits(115));
    sale.post();
    // The rate changes only after the sale is posted.
    dm.Settings.DPHSnizena1 = 12;

    SaleEntry entry(dm);
    // open(false) works on the stored sale the table is on rather than appending a new one, as the
    // unchanged Celkem of 115 shows.
    entry.open(false);
    if (typeAmount) {
        sale.setMoney(QStringLiteral("Zaklad2"), Money::fromUnits(115));
        // Index 1 marks the second rate's VAT for a fresh computation; the unchanged row, without
        // it, keeps the stored 15.
        entry.DPHDirty[1] = true;
    }
    entry.recalcDPH(false);
    entry.close(SaleEntry::Close::Ok);
    QTEST(amount(dm, "DPH2"), "dph2");
    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(115));
}

// A new sale left with no items and no amounts is not kept, whichever way
// it ends; given up with its items, its goods go back to stock.
void TstSaleEntry::emptyNewSaleIsNotKept_data()
{
    // Step letters: t sets a text, i adds a stock item, d deletes the current item, k enters a
    // keypad amount, x discards the sale.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<SaleEntry::Close>("how");
    QTest::addColumn<int>("sales");
    QTest::addColumn<double>("stock");

    using C = SaleEntry::Close;
    QTest::newRow("okOnNothing") << "" << C::Ok << 0 << 10.0;
    QTest::newRow("textOnly") << "t" << C::Ok << 0 << 10.0;
    QTest::newRow("itemAddedAndDeletedOk") << "id" << C::Ok << 0 << 10.0;
    QTest::newRow("itemAddedAndDeletedCancel") << "id" << C::Cancel << 0 << 10.0;
    // Cancel after an item was stored still keeps the sale and its item, and the card's 10 stays
    // at 9.
    QTest::newRow("itemKeptOnCancel") << "i" << C::Cancel << 1 << 9.0;
    // discard() gives the sale up with its item, which returns the unit to stock.
    QTest::newRow("itemGivenUp") << "ix" << C::Cancel << 0 << 10.0;
    // A keypad amount alone is enough to keep the sale.
    QTest::newRow("amountKept") << "k" << C::Ok << 1 << 10.0;
}

void TstSaleEntry::emptyNewSaleIsNotKept()
{
    QFETCH(QString, steps);
    QFETCH(SaleEntry::Close, how);
    data::TDataEET &dm = *m_company->dm;
    const int card = m_company->addCard(QStringLiteral("K1"), 10);
    const data::tSkladRec rec = pickedCard(card, 10);
    // An earlier sale the cursor could fall back on.
    SaleEntry earlier(dm);
    // This earlier sale of 5 must still be stored exactly once after every row.
    earlier.open(true);
    play(earlier, QStringLiteral("a5E"));
    earlier.close(SaleEntry::Close::Ok);

    SaleEntry entry(dm);
    entry.open(true);
    bool discarded = false;
    for (QChar step : steps) {
        if (step == u't')
            dm.TableEET->setValue(QStringLiteral("Text"), QStringLiteral("jen text"));
        else if (step == u'i')
            sale::AppendStockItem(dm, rec, 1);
        else if (step == u'd')
            sale::DeleteSaleItem(dm);
        else if (step == u'k')
            play(entry, QStringLiteral("a7E"));
        else if (step == u'x')
            entry.discard(), discarded = true;
    }
    // discard() ends the entry by itself, so close() is called only when it was not used.
    if (!discarded)
        entry.close(how);
    QFETCH(int, sales);
    // The 1 is the earlier sale.
    QCOMPARE(m_company->storedRows(QStringLiteral("PokladnaEET")), 1 + sales);
    QTEST(m_company->naSkl(card), "stock");
    // Parsed as (sales && has i) ? 1 : 0, so an item row remains only in a kept sale that got an
    // item.
    QCOMPARE(m_company->storedRows(QStringLiteral("PolPokladnaEET")), sales && steps.contains(u'i') ? 1 : 0);
    // Exactly one row of Celkem 5 shows the empty sale was dropped without touching the earlier
    // one.
    QSqlQuery q = dm.ConnectionEET.exec(QStringLiteral("select count(*) from PokladnaEET where Celkem = 5"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

// No sale may carry more than the 99 999 999,99 a registered sale can
// hold: the keypad amount that would pass it is refused and stays shown.
void TstSaleEntry::totalWithinRange()
{
    data::TDataEET &dm = *m_company->dm;
    SaleEntry entry(dm);
    entry.open(true);
    // 99 999 999 at the first rate sits just below the limit of 99 999 999,99.
    play(entry, QStringLiteral("a99999999E"));
    play(entry, QStringLiteral("b1"));
    // Adding 1 would pass the limit, so Enter throws core::Error and leaves both Celkem and the
    // display as they were.
    QVERIFY_THROWS_EXCEPTION(core::Error, entry.enter());
    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(99999999));
    QCOMPARE(entry.display().text(), QStringLiteral("1"));
    // After four presses of C, 0,99 is entered without a new rate key, bringing Celkem to exactly
    // the limit, 999999999900 ticks.
    play(entry, QStringLiteral("CCCC"));
    play(entry, QStringLiteral("0,99E"));
    QCOMPARE(amount(dm, "Celkem"), Money::fromTicks(999999999900));
    // Celkem set past the limit directly on the table, bypassing the keypad, is caught by
    // close(Ok).
    dm.TableEET->setMoney(QStringLiteral("Celkem"), Money::fromUnits(100000000));
    QVERIFY_THROWS_EXCEPTION(core::Error, entry.close(SaleEntry::Close::Ok));
}

// A change whose commit fails (a full disk, a pulled cable) is rolled back,
// and so is what its rules changed in memory: the sale's totals and the
// card's quantity shown. OK afterwards stores totals equal to the items.
void TstSaleEntry::failedCommitLeavesTheSaleAsStored_data()
{
    QTest::addColumn<bool>("deleteItem");
    QTest::newRow("itemPost") << false;
    QTest::newRow("itemDelete") << true;
}

void TstSaleEntry::failedCommitLeavesTheSaleAsStored()
{
    QFETCH(bool, deleteItem);
    data::TDataEET &dm = *m_company->dm;
    const int card = m_company->addCard(QStringLiteral("K1"), 10);
    // The card holds 10 at a level-1 price of 100.
    const data::tSkladRec rec = pickedCard(card, 100);
    SaleEntry entry(dm);
    entry.open(true);
    // The sale holds a stock item of 100 and a plain item of 309, so Celkem is 409 and the card is
    // down to 9.
    sale::AppendStockItem(dm, rec, 1);
    sale::BeginSaleItem(dm, true);
    dm.TablePolEET->setMoney(QStringLiteral("Cena"), Money::fromUnits(309));
    sale::FinishSaleItem(dm, true);
    dm.TableSkladEET->gotoKey(card);
    QCOMPARE(dm.TableSkladEET->asFloat(QStringLiteral("NaSkl")), 9.0);

    int failures = 1;
    sqlite3 *handle = data::sqliteHandle(dm.ConnectionEET);
    // SQLite turns a commit into a rollback when this hook returns non-zero; the counter makes
    // only the first commit fail and lets later ones pass.
    sqlite3_commit_hook(
        handle,
        [](void *left) {
            int &n = *static_cast<int *>(left);
            return n > 0 ? (--n, 1) : 0;
        },
        &failures);
    if (deleteItem) {
        // first() puts the stock item current, so its failed delete would also have returned
        // stock.
        dm.TablePolEET->first(); // the stock item
        QVERIFY_THROWS_EXCEPTION(core::Error, sale::DeleteSaleItem(dm));
    } else {
        sale::BeginSaleItem(dm, true);
        dm.TablePolEET->setMoney(QStringLiteral("Cena"), Money::fromUnits(50));
        // The failed commit throws; FinishSaleItem(false) then drops the item of 50.
        QVERIFY_THROWS_EXCEPTION(core::Error, sale::FinishSaleItem(dm, true));
        sale::FinishSaleItem(dm, false);
    }
    // The hook is removed before the checks so that close() can commit; failures at 0 shows the
    // hook did fire.
    sqlite3_commit_hook(handle, nullptr, nullptr);
    QCOMPARE(failures, 0);

    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(409));
    QCOMPARE(amount(dm, "Zaklad1"), Money::fromUnits(409));
    QCOMPARE(dm.TableSkladEET->asFloat(QStringLiteral("NaSkl")), 9.0);
    // PristiCislo is expected to be 2 after the rollback.
    QCOMPARE(dm.Settings.PristiCislo, 2);
    entry.recalcDPH(false);
    entry.close(SaleEntry::Close::Ok);
    // Compares the stored total with the sum of the stored item prices; both must be 409.
    QSqlQuery q = dm.ConnectionEET.exec(QStringLiteral(
        "SELECT k.Celkem, (SELECT SUM(p.Cena) FROM PolPokladnaEET p WHERE p.IdPokladnaEET = k.IdPokladnaEET) "
        "FROM PokladnaEET k"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), 409.0);
    QCOMPARE(q.value(1).toDouble(), 409.0);
    QCOMPARE(m_company->naSkl(card), 9.0);
}

void TstSaleEntry::closing_data()
{
    QTest::addColumn<SaleEntry::Close>("how");
    QTest::addColumn<bool>("suspended");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("bkp");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("printing");

    using C = SaleEntry::Close;
    // Ok stores the sale and returns false; BKP stays empty.
    QTest::newRow("okKeepsBkp") << C::Ok << true << "a100E" << false << "" << 1 << true;
    // With sending suspended and printing available, SendAndPrint returns true and BKP becomes -.
    QTest::newRow("sendAndPrintMarksSale") << C::SendAndPrint << true << "a100E" << true << "-" << 1 << true;
    QTest::newRow("sendAndPrintRefund") << C::SendAndPrint << true << "a-100E" << true << "-" << 1 << true;
    // When sending is not suspended, BKP stays empty though the call still returns true.
    QTest::newRow("sendAndPrintWhileSending") << C::SendAndPrint << false << "a100E" << true << "" << 1 << true;
    // Until receipts can be printed, nothing may lock a sale as printed.
    QTest::newRow("sendAndPrintWithoutPrinting") << C::SendAndPrint << true << "a100E" << true << "" << 1 << false;
    // SendAndPrint of an empty sale returns false and stores nothing.
    QTest::newRow("sendAndPrintOfNothing") << C::SendAndPrint << true << "" << false << "" << 0 << true;
    QTest::newRow("cancelStoresNothing") << C::Cancel << true << "a100E" << false << "" << 0 << true;
}

void TstSaleEntry::closing()
{
    QFETCH(SaleEntry::Close, how);
    QFETCH(bool, suspended);
    QFETCH(QString, script);
    QFETCH(bool, printing);

    data::TDataEET &dm = *m_company->dm;
    // Both flags live on the data module and are set before the entry opens.
    dm.SendingSuspended = suspended;
    dm.PrintingAvailable = printing;
    SaleEntry entry(dm);
    entry.open(true);
    play(entry, script);

    QTEST(entry.close(how), "result");
    // Whatever the way of closing, the sale row leaves edit.
    QVERIFY(!dm.TableEET->isEditing());
    QTEST(m_company->storedRows(QStringLiteral("PokladnaEET")), "stored");
    // QTEST has already compared stored; QFETCH reads it again to decide whether there is a row to
    // check.
    QFETCH(int, stored);
    if (stored) {
        // last() moves to the only stored sale, the one just closed.
        dm.TableEET->last();
        QTEST(dm.TableEET->asString(QStringLiteral("BKP")), "bkp");
    }
}

void TstSaleEntry::addTypedAmount_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<SaleEntry::Entered>("entered");
    QTest::addColumn<Money>("celkem");

    using E = SaleEntry::Entered;
    // A typed 25 that was not entered is added now and reported as Added.
    QTest::newRow("typedAmountAddedFirst") << "a25" << E::Added << Money::fromUnits(25);
    QTest::newRow("enteredAmountNotAddedTwice") << "a25E" << E::Nothing << Money::fromUnits(25);
    QTest::newRow("nothingTyped") << "" << E::Nothing << Money();
    // 25 and -25 leave Celkem at 0; the display is empty, so nothing is added.
    QTest::newRow("amountsCancelOut") << "a25Eb-25E" << E::Nothing << Money();
    // Without a rate nothing is added, and NeedsRate asks for one.
    QTest::newRow("noRateChosen") << "n25" << E::NeedsRate << Money();
}

void TstSaleEntry::addTypedAmount()
{
    QFETCH(QString, script);
    data::TDataEET &dm = *m_company->dm;
    SaleEntry entry(dm);
    entry.open(true);
    play(entry, script);
    QTEST(entry.addTypedAmount(), "entered");
    QTEST(amount(dm, "Celkem"), "celkem");
}

// A sale the database refuses stays in the entry as it was typed, not
// marked as printed.
void TstSaleEntry::failedPostKeepsTheSaleOpen()
{
    data::TDataEET &dm = *m_company->dm;
    SaleEntry entry(dm);
    entry.open(true);
    // Printing is available, so only the failed post stands between this sale and a BKP mark.
    dm.PrintingAvailable = true;
    play(entry, QStringLiteral("a100E"));
    // The data module's own beforePost rule is saved and put back, or the second close would fail
    // as well.
    const auto rule = dm.TableEET->events.beforePost;
    dm.TableEET->events.beforePost = [](data::Table &) { throw core::Error(QStringLiteral("Disk je plný.")); };
    QVERIFY_THROWS_EXCEPTION(core::Error, entry.close(SaleEntry::Close::SendAndPrint));
    dm.TableEET->events.beforePost = rule;

    QVERIFY(dm.TableEET->isEditing());
    // BKP stays empty: no mark is kept when posting fails.
    QCOMPARE(dm.TableEET->asString(QStringLiteral("BKP")), QString());
    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(100));
    // With the rule back, the same entry can still close with SendAndPrint.
    QCOMPARE(entry.close(SaleEntry::Close::SendAndPrint), true);
}

void TstSaleEntry::amountsTotal_data()
{
    QTest::addColumn<bool>("platce");
    QTest::addColumn<QString>("column");
    QTest::addColumn<Money>("celkem");

    const Money fifty = Money::fromUnits(50);
    const Money base = Money::fromUnits(10);
    QTest::newRow("zaklad1") << true << "Zaklad1" << base + fifty;
    QTest::newRow("cestSluzba") << true << "CestSluzba" << base + fifty;
    QTest::newRow("pouzZbozi3") << true << "PouzZbozi3" << base + fifty;
    QTest::newRow("osvobozeno") << true << "Osvobozeno" << base + fifty;
    // KNaslCerpani is left out of the sum, so Celkem is only Zaklad2's 10.
    QTest::newRow("kNaslCerpaniLeftOut") << true << "KNaslCerpani" << base;
    // NaslCerpani is left out the same way.
    QTest::newRow("naslCerpaniLeftOut") << true << "NaslCerpani" << base;
    // A non-payer's Celkem is typed by hand, and recalcTotal leaves the 999.
    QTest::newRow("notPayerTypesTheTotal") << false << "Zaklad1" << Money::fromUnits(999);
}

// Leaving an amount of the amounts tab makes Celkem their sum (VAT payers).
void TstSaleEntry::amountsTotal()
{
    QFETCH(bool, platce);
    QFETCH(QString, column);
    data::TDataEET &dm = *m_company->dm;
    dm.Settings.PlatceDPH = platce;
    SaleEntry entry(dm);
    entry.open(true);
    dm.TableEET->setMoney(QStringLiteral("Zaklad2"), Money::fromUnits(10));
    dm.TableEET->setMoney(QStringLiteral("Celkem"), Money::fromUnits(999));
    // Zaklad2's 10 plus 50 in the tested column gives 60 where that column counts.
    dm.TableEET->setMoney(column, Money::fromUnits(50));
    entry.recalcTotal();
    QTEST(amount(dm, "Celkem"), "celkem");
}

void TstSaleEntry::testFIK_data()
{
    QTest::addColumn<QString>("fik");
    QTest::addColumn<bool>("test");

    const QString stem = QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9125-");
    // Only the suffixes ff, fa, fb and fc are expected to mark a test FIK.
    QTest::newRow("ff") << stem + "ff" << true;
    QTest::newRow("fa") << stem + "fa" << true;
    QTest::newRow("fb") << stem + "fb" << true;
    QTest::newRow("fc") << stem + "fc" << true;
    // 03 and fd are not test suffixes.
    QTest::newRow("production") << stem + "03" << false;
    QTest::newRow("fd") << stem + "fd" << false;
    // The match is case-sensitive: FF is refused though ff is accepted.
    QTest::newRow("upperCase") << stem + "FF" << false;
    // An empty FIK is not a test FIK.
    QTest::newRow("empty") << QString() << false;
}

void TstSaleEntry::testFIK()
{
    QFETCH(QString, fik);
    QTEST(SaleEntry::isTestFIK(fik), "test");
}

QTEST_GUILESS_MAIN(TstSaleEntry)
#include "tst_saleentry.moc"
