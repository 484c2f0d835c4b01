#include "core/error.h"
#include "moneystring.h"
#include "salecompany.h"
#include "sale/saleentry.h"
#include "sale/saleitems.h"

#include <QTest>

using namespace kasolka;
using core::Money;
using sale::RateButton;
using sale::SaleEntry;

Q_DECLARE_METATYPE(SaleEntry::Close)

namespace {

// Keypad script: digits, "," and "-" are keys, "E" Enter; "a", "b", "c"
// press the rate buttons, "z" the "0%" button, "n" releases them all.
void play(SaleEntry &entry, const QString &script)
{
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
        default:
            entry.keypadInput(c);
        }
    }
}

Money amount(const data::TDataEET &dm, const char *column)
{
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
    void closing_data();
    void closing();
    void readyToSend_data();
    void readyToSend();
    void failedPostKeepsTheSaleOpen();
    void amountsTotal_data();
    void amountsTotal();
    void testFIK_data();
    void testFIK();

private:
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

    const Money o;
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
    QTest::newRow("noButtonTotalOnly") << true << "n30E" << o << o << o << o << Money::fromUnits(30) << "" << false;
    QTest::newRow("notPayerTotalOnly") << false << "a30E" << o << o << o << o << Money::fromUnits(30) << "" << false;
    QTest::newRow("emptyDisplayAddsNothing") << true << "aE" << o << o << o << o << o << "" << false;
    QTest::newRow("minusAloneAddsNothing") << true << "a-E" << o << o << o << o << o << "" << false;
    QTest::newRow("sameRateTwice") << true << "a10E5E" << Money::fromUnits(15) << o << o << o << Money::fromUnits(15)
                                   << "" << false;
    QTest::newRow("keyAfterEnterReplaces") << true << "a12E7" << Money::fromUnits(12) << o << o << o
                                           << Money::fromUnits(12) << "7" << true;
    QTest::newRow("notEnteredYet") << true << "a12" << o << o << o << o << o << "12" << true;
}

void TstSaleEntry::keypad()
{
    QFETCH(bool, platce);
    QFETCH(QString, script);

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
    QVERIFY(dm.TableEET->isEditing());
}

// The data module keeps ReplaceDisplay between openings of the window: an
// amount typed but not entered is still "typed" in the next entry.
void TstSaleEntry::replaceDisplayOutlivesTheEntry()
{
    {
        SaleEntry first(*m_company->dm);
        first.open(true);
        play(first, QStringLiteral("a5"));
        first.close(SaleEntry::Close::Cancel);
    }
    SaleEntry second(*m_company->dm);
    second.open(true);
    QVERIFY(second.hasTypedAmount());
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
    QTest::newRow("noVat") << "Z BEZ DPH" << RateButton::None << QString();
}

// After an item of 30.00 the display shows its price, the class's button
// is pressed and the next key replaces the display; Enter right away adds
// the shown price to the amounts once more.
void TstSaleEntry::displayAfterAnItem()
{
    QFETCH(QString, typ);
    QFETCH(RateButton, button);
    QFETCH(QString, column);

    data::TDataEET &dm = *m_company->dm;
    SaleEntry entry(dm);
    entry.open(true);
    play(entry, QStringLiteral("a9"));
    sale::BeginSaleItem(dm, true);
    dm.TablePolEET->setValue(QStringLiteral("Typ"), typ);
    dm.TablePolEET->setMoney(QStringLiteral("Cena"), Money::fromUnits(30));
    sale::FinishSaleItem(dm, true);
    entry.showCurrentItem();

    QCOMPARE(entry.display().text(), QStringLiteral("30,00"));
    QCOMPARE(entry.pressedButton(), button);
    QVERIFY(!entry.hasTypedAmount());

    entry.enter();
    if (!column.isEmpty())
        QCOMPARE(dm.TableEET->asMoney(column), Money::fromUnits(60));
    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(60));

    play(entry, QStringLiteral("4"));
    QCOMPARE(entry.display().text(), QStringLiteral("4"));
}

void TstSaleEntry::keypadAmountsGiveWayToItems()
{
    data::TDataEET &dm = *m_company->dm;
    SaleEntry entry(dm);
    entry.open(true);
    play(entry, QStringLiteral("a100Eb50E"));
    sale::BeginSaleItem(dm, true);
    dm.TablePolEET->setMoney(QStringLiteral("Cena"), Money::fromUnits(30));
    sale::FinishSaleItem(dm, true);

    QCOMPARE(amount(dm, "Zaklad1"), Money::fromUnits(30));
    QCOMPARE(amount(dm, "Zaklad2"), Money());
    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(30));
}

void TstSaleEntry::closing_data()
{
    QTest::addColumn<SaleEntry::Close>("how");
    QTest::addColumn<bool>("suspended");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("bkp");
    QTest::addColumn<int>("stored");

    using C = SaleEntry::Close;
    QTest::newRow("okKeepsBkp") << C::Ok << true << "a100E" << false << "" << 1;
    QTest::newRow("sendAndPrintMarksSale") << C::SendAndPrint << true << "a100E" << true << "-" << 1;
    QTest::newRow("sendAndPrintRefund") << C::SendAndPrint << true << "a-100E" << true << "-" << 1;
    QTest::newRow("sendAndPrintWhileSending") << C::SendAndPrint << false << "a100E" << true << "" << 1;
    QTest::newRow("sendAndPrintOfNothing") << C::SendAndPrint << true << "" << false << "-" << 1;
    QTest::newRow("cancelStoresNothing") << C::Cancel << true << "a100E" << false << "" << 0;
}

void TstSaleEntry::closing()
{
    QFETCH(SaleEntry::Close, how);
    QFETCH(bool, suspended);
    QFETCH(QString, script);

    data::TDataEET &dm = *m_company->dm;
    dm.SendingSuspended = suspended;
    SaleEntry entry(dm);
    entry.open(true);
    play(entry, script);

    QTEST(entry.close(how), "result");
    QVERIFY(!dm.TableEET->isEditing());
    QTEST(m_company->storedRows(QStringLiteral("PokladnaEET")), "stored");
    QFETCH(int, stored);
    if (stored) {
        dm.TableEET->last();
        QTEST(dm.TableEET->asString(QStringLiteral("BKP")), "bkp");
    }
}

void TstSaleEntry::readyToSend_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<Money>("celkem");

    QTest::newRow("typedAmountAddedFirst") << "a25" << true << Money::fromUnits(25);
    QTest::newRow("enteredAmountNotAddedTwice") << "a25E" << true << Money::fromUnits(25);
    QTest::newRow("nothingToSend") << "" << false << Money();
    QTest::newRow("amountsCancelOut") << "a25Eb-25E" << false << Money();
}

void TstSaleEntry::readyToSend()
{
    QFETCH(QString, script);
    data::TDataEET &dm = *m_company->dm;
    SaleEntry entry(dm);
    entry.open(true);
    play(entry, script);
    QTEST(entry.readyToSend(), "ready");
    QTEST(amount(dm, "Celkem"), "celkem");
}

// A sale the database refuses stays in the entry as it was typed, not
// marked as printed.
void TstSaleEntry::failedPostKeepsTheSaleOpen()
{
    data::TDataEET &dm = *m_company->dm;
    SaleEntry entry(dm);
    entry.open(true);
    play(entry, QStringLiteral("a100E"));
    const auto rule = dm.TableEET->events.beforePost;
    dm.TableEET->events.beforePost = [](data::Table &) { throw core::Error(QStringLiteral("Disk je plný.")); };
    QVERIFY_THROWS_EXCEPTION(core::Error, entry.close(SaleEntry::Close::SendAndPrint));
    dm.TableEET->events.beforePost = rule;

    QVERIFY(dm.TableEET->isEditing());
    QCOMPARE(dm.TableEET->asString(QStringLiteral("BKP")), QString());
    QCOMPARE(amount(dm, "Celkem"), Money::fromUnits(100));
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
    QTest::newRow("kNaslCerpaniLeftOut") << true << "KNaslCerpani" << base;
    QTest::newRow("naslCerpaniLeftOut") << true << "NaslCerpani" << base;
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
    dm.TableEET->setMoney(column, Money::fromUnits(50));
    entry.recalcTotal();
    QTEST(amount(dm, "Celkem"), "celkem");
}

void TstSaleEntry::testFIK_data()
{
    QTest::addColumn<QString>("fik");
    QTest::addColumn<bool>("test");

    const QString stem = QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9125-");
    QTest::newRow("ff") << stem + "ff" << true;
    QTest::newRow("fa") << stem + "fa" << true;
    QTest::newRow("fb") << stem + "fb" << true;
    QTest::newRow("fc") << stem + "fc" << true;
    QTest::newRow("production") << stem + "03" << false;
    QTest::newRow("fd") << stem + "fd" << false;
    QTest::newRow("upperCase") << stem + "FF" << false;
    QTest::newRow("empty") << QString() << false;
}

void TstSaleEntry::testFIK()
{
    QFETCH(QString, fik);
    QTEST(SaleEntry::isTestFIK(fik), "test");
}

QTEST_GUILESS_MAIN(TstSaleEntry)
#include "tst_saleentry.moc"
