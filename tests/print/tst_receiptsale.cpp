/*
 * Checks that ReceiptSale::fromCurrentSale builds a receipt from three sources: the sale row the
 * data module is on, the items entered into that sale, and the company's settings. It also checks
 * that the VAT rates it carries belong to the sale's own date. Each test works on a fresh
 * testing::SaleCompany made in init and dropped in cleanup, so sales appended by one test are
 * never seen by the next. Items go through sale::BeginSaleItem and sale::FinishSaleItem, as a sale
 * item would, rather than being written straight into the item table.
 */
#include "print/receiptsale.h"
#include "sale/saleitems.h"
#include "sale/salecompany.h"

#include <QTest>

using namespace kasolka;
using core::Money;
using print::ReceiptSale;

// What a receipt is made from: the current sale as stored, its items in
// the order they were entered, the company's texts, and the VAT rates the
// sale was computed at.
class TstReceiptSale : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_company = std::make_unique<testing::SaleCompany>(); }
    void cleanup() { m_company.reset(); }

    void readsTheSaleAndItsItems();
    void ratesOfTheSalesDay_data();
    void ratesOfTheSalesDay();
    void noSaleNoReceipt();

private:
    // Enters one item into the current sale, giving the unit price and the price the same
    // whole-unit amount, so the item's total is that amount.
    void addItem(const QString &text, const QString &typ, int cena)
    {
        data::TDataEET &dm = *m_company->dm;
        sale::BeginSaleItem(dm, true);
        dm.TablePolEET->setValue(QStringLiteral("Text"), text);
        dm.TablePolEET->setValue(QStringLiteral("Typ"), typ);
        dm.TablePolEET->setMoney(QStringLiteral("CenaJedn"), Money::fromUnits(cena));
        dm.TablePolEET->setMoney(QStringLiteral("Cena"), Money::fromUnits(cena));
        sale::FinishSaleItem(dm, true);
    }

    std::unique_ptr<testing::SaleCompany> m_company;
};

void TstReceiptSale::readsTheSaleAndItsItems()
{
    data::TDataEET &dm = *m_company->dm;
    dm.Settings.Firma = QStringLiteral("Pekařství U Vrby");
    dm.Settings.Paticka = QStringLiteral("Na shledanou");
    dm.TableEET->append();
    dm.TableEET->setValue(QStringLiteral("Text"), QStringLiteral("stůl 4"));
    addItem(QStringLiteral("Chléb"), QStringLiteral("A Základní sazba"), 121);
    addItem(QStringLiteral("Rohlík"), QStringLiteral("B Snížená sazba 1"), 5);
    // The sale row is opened for editing again after its items were entered, so that DPH1 can be
    // set and posted.
    dm.TableEET->edit();
    dm.TableEET->setMoney(QStringLiteral("DPH1"), Money::fromUnits(21));
    dm.TableEET->post();

    const ReceiptSale r = ReceiptSale::fromCurrentSale(dm);
    QVERIFY(r.id > 0);
    // The first sale in a fresh company gets the number 1.
    QCOMPARE(r.cislo, QStringLiteral("1"));
    QCOMPARE(r.text, QStringLiteral("stůl 4"));
    QCOMPARE(r.firma, QStringLiteral("Pekařství U Vrby"));
    QCOMPARE(r.paticka, QStringLiteral("Na shledanou"));
    // The total is 121 for the first item plus 5 for the second, which gives 126. The 121 at class
    // A less the 21 set as DPH1 gives the expected zakladTisk(0) of 100.
    QCOMPARE(r.celkem, Money::fromUnits(126));
    QCOMPARE(r.zakladTisk(0), Money::fromUnits(100));
    QCOMPARE(r.items.size(), 2);
    QCOMPARE(r.items[0].text, QStringLiteral("Chléb"));
    QCOMPARE(r.items[1].typ, QStringLiteral("B Snížená sazba 1"));
    QCOMPARE(r.items[1].cena, Money::fromUnits(5));
    QCOMPARE(r.rates, (std::array<double, 3>{21, 15, 10})); // the company's own, of today's period
}

void TstReceiptSale::ratesOfTheSalesDay_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<double>("snizena1");
    QTest::addColumn<double>("snizena2");

    QTest::newRow("december 2023") << QDate(2023, 12, 31) << 15.0 << 10.0;
    QTest::newRow("january 2024") << QDate(2024, 1, 1) << 13.0 << 11.0;
}

// A reprint of an older sale names the rates of its own day.
void TstReceiptSale::ratesOfTheSalesDay()
{
    QFETCH(QDate, day);
    data::TDataEET &dm = *m_company->dm;
    dm.Settings.DPHSnizena1 = 13; // the company's settings of today
    dm.Settings.DPHSnizena2 = 11;
    dm.TableEET->append();
    // The two days lie on either side of the turn of the year. On 31 December the expected reduced
    // rates differ from the 13 and 11 in the settings, so they can only come from the sale's date.
    dm.TableEET->setValue(QStringLiteral("Datum"), QDateTime(day, QTime(12, 0)));
    dm.TableEET->setMoney(QStringLiteral("Celkem"), Money::fromUnits(10));
    dm.TableEET->post();
    const ReceiptSale r = ReceiptSale::fromCurrentSale(dm);
    QCOMPARE(r.rates[0], 21.0);
    QTEST(r.rates[1], "snizena1");
    QTEST(r.rates[2], "snizena2");
}

void TstReceiptSale::noSaleNoReceipt()
{
    // No sale row was appended, so the receipt has id 0. rateText drops a zero fraction and writes
    // a comma as the decimal separator.
    QCOMPARE(ReceiptSale::fromCurrentSale(*m_company->dm).id, 0);
    QCOMPARE(ReceiptSale::rateText(21), QStringLiteral("21"));
    QCOMPARE(ReceiptSale::rateText(12.5), QStringLiteral("12,5"));
}

QTEST_GUILESS_MAIN(TstReceiptSale)
#include "tst_receiptsale.moc"
