/*
 * Drives the sale item dialog through real key clicks and button presses. Sometimes the test shows
 * the dialog itself; other times EditPickedItem or EditSaleItem opens it modally. Each test gets a
 * fresh SaleCompany with a row appended to TableEET. A MessageLog answers every message box, so a
 * test can steer the answers and check which questions and refusals appeared. Modal dialogs are
 * handled through onModal, registered before the call that opens them and run inside their event
 * loop.
 */
#include "../moneystring.h"
#include "../salecompany.h"
#include "modal.h"
#include "sale/saleitems.h"
#include "widgets/columnedit.h"
#include "sale/ui/itemdialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace kasolka;
using core::Money;
using sale::ItemDialog;
using testing::onModal;

namespace {

// Selecting all first makes the typed text replace whatever the edit already held.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

class TstItemDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void priceOnLeavingAField_data();
    void priceOnLeavingAField();
    void stockQuestion_data();
    void stockQuestion();
    void outOfRangeRefused_data();
    void outOfRangeRefused();
    void okOnlyWithoutBkp_data();
    void okOnlyWithoutBkp();
    void classList_data();
    void classList();
    void closing_data();
    void closing();

private:
    data::TDataEET &dm() { return *m_company->dm; }
    std::unique_ptr<testing::SaleCompany> m_company;
    testing::MessageLog m_log;
};

// A fresh company per test row keeps one row's stock and items out of the next. Resetting the log
// empties its answers and shown boxes before the responder is installed.
void TstItemDialog::init()
{
    m_company = std::make_unique<testing::SaleCompany>();
    m_log = {};
    m_log.install();
    dm().TableEET->append();
}

void TstItemDialog::cleanup()
{
    // Removes the responder that captures m_log before the company is destroyed.
    testing::MessageLog::uninstall();
    m_company.reset();
}

void TstItemDialog::priceOnLeavingAField_data()
{
    QTest::addColumn<QString>("unitPrice");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("typedPrice"); // typed into "Cena celkem" last; empty: none
    QTest::addColumn<Money>("cena");

    // 12,50 × 3 = 37.50, which is 375000 ticks, and 10 × 0,333 = 3.33, which is 33300 ticks. The
    // quantity accepts a decimal point as well as a comma. A total typed last is kept instead of
    // the computed 37.50.
    QTest::newRow("threeAt12.50") << "12,50" << "3" << QString() << Money::fromTicks(375000);
    QTest::newRow("0.333At10") << "10" << "0,333" << QString() << Money::fromTicks(33300);
    QTest::newRow("quantityWithPoint") << "10" << "2.5" << QString() << Money::fromUnits(25);
    QTest::newRow("typedPriceKept") << "12,50" << "3" << "35" << Money::fromUnits(35);
}

// Leaving the quantity or the unit price prices the item; OK leaves the
// field being edited first, so the quantity typed last counts too.
void TstItemDialog::priceOnLeavingAField()
{
    QFETCH(QString, unitPrice);
    QFETCH(QString, quantity);
    QFETCH(QString, typedPrice);

    sale::BeginSaleItem(dm(), true);
    ItemDialog dialog(dm());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    type(dialog.edCenaJedn, unitPrice);
    type(dialog.edMnozstvi, quantity);
    if (!typedPrice.isEmpty()) {
        type(dialog.edCena, typedPrice);
    }
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QTEST(dm().TablePolEET->asMoney(QStringLiteral("Cena")), "cena");
}

void TstItemDialog::stockQuestion_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<bool>("asked");

    // The card holds 3; the item of 1 already took one of them.
    QTest::newRow("raisedTo4") << "4" << true;
    QTest::newRow("raisedTo3") << "3" << false;
}

// "Ne" keeps the dialog open with what was typed; "Ano" stores the item.
void TstItemDialog::stockQuestion()
{
    QFETCH(QString, quantity);
    QFETCH(bool, asked);
    const int card = m_company->addCard(QStringLiteral("K1"), 3);
    sale::AppendStockItem(dm(), data::readSkladRec(*dm().TableSkladEET), 1);

    // The first question is answered "Ne" and the second "Ano". When no question is asked, neither
    // answer is used.
    m_log.answers = {false, true};
    int okPresses = 0;
    bool stillOpenAfterNo = false;
    onModal<ItemDialog>([&](ItemDialog *d) {
        type(d->edMnozstvi, quantity);
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
        ++okPresses;
        // After "Ne" the dialog is still visible with the typed quantity, and a second OK asks the
        // same question again.
        if (d->isVisible()) {
            stillOpenAfterNo = true;
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
            ++okPresses;
        }
    });
    QVERIFY(sale::EditPickedItem(nullptr, dm()));

    const QString question = QStringLiteral("Na skladě není dost zboží, opravdu mám záznam uložit?");
    QCOMPARE(m_log.texts(), (asked ? QStringList{question, question} : QStringList{}));
    QCOMPARE(stillOpenAfterNo, asked);
    QCOMPARE(okPresses, asked ? 2 : 1);
    // The stock falls from 3 by the whole new quantity, so confirming 4 with "Ano" leaves -1.
    QCOMPARE(m_company->naSkl(card), 3.0 - quantity.toDouble());
}

void TstItemDialog::outOfRangeRefused_data()
{
    QTest::addColumn<QString>("field"); // the column whose edit is typed into
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("mended");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("stock"); // of the card afterwards, from 3
    QTest::addColumn<double>("unitPrice");

    // A bar code scanned while the quantity dialog is open lands in the
    // quantity.
    QTest::newRow("bar code in the quantity")
        << "Mnozstvi" << "8594000000035" << "2" << "Množství musí být menší než 1 000 000." << 1.0 << 10.0;
    QTest::newRow("unit price beyond a sale's amounts")
        << "CenaJedn" << "100000000" << "12" << "Cena nesmí přesáhnout 99 999 999,99." << 2.0 << 12.0;
}

// A value no till sale can have is refused with a message, the stock and
// the sale stay untouched, and the cashier is put back on that value to
// mend it in the same dialog.
void TstItemDialog::outOfRangeRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, refused);
    QFETCH(QString, mended);
    QFETCH(QString, message);
    QFETCH(double, stock);
    QFETCH(double, unitPrice);
    const int card = m_company->addCard(QStringLiteral("K1"), 3);
    sale::AppendStockItem(dm(), data::readSkladRec(*dm().TableSkladEET), 1);

    bool stayedOpen = false;
    onModal<ItemDialog>([&](ItemDialog *d) {
        QLineEdit *edit = field == QLatin1String("Mnozstvi") ? d->edMnozstvi : d->edCenaJedn;
        type(edit, refused);
        // Return triggers the check. The refusal must leave the dialog open with focus back on the
        // same edit, so the mended value can be typed in place.
        QTest::keyClick(edit, Qt::Key_Return);
        stayedOpen = d->isVisible();
        QCOMPARE(QApplication::focusWidget(), edit);
        type(edit, mended);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QVERIFY(sale::EditPickedItem(nullptr, dm()));

    QVERIFY(stayedOpen);
    QCOMPARE(m_log.texts(), QStringList{message});
    // Only the mended value reaches the stock: a quantity of 2 leaves 1 of the 3. In the price row
    // the quantity stays 1, which leaves 2.
    QCOMPARE(m_company->naSkl(card), stock);
    QCOMPARE(dm().TablePolEET->asFloat(QStringLiteral("CenaJedn")), unitPrice);
}

void TstItemDialog::okOnlyWithoutBkp_data()
{
    QTest::addColumn<QString>("bkp");
    QTest::addColumn<bool>("enabled");

    // OK is enabled only while the sale's BKP is empty; both "-" and a full code disable it.
    QTest::newRow("newSale") << QString() << true;
    QTest::newRow("printedSale") << "-" << false;
    QTest::newRow("sentSale") << "0B1C2D3E-4F506172-8394A5B6-C7D8E9F0-01122334" << false;
}

void TstItemDialog::okOnlyWithoutBkp()
{
    QFETCH(QString, bkp);
    dm().TableEET->setValue(QStringLiteral("BKP"), bkp);
    ItemDialog dialog(dm());
    QTEST(dialog.btnOK->isEnabled(), "enabled");
}

void TstItemDialog::classList_data()
{
    QTest::addColumn<bool>("platce");
    QTest::addColumn<QStringList>("classes");

    // A VAT payer is offered classes A to J and a non-payer only I, J and Z. The list is not
    // editable, so no other class can be typed in.
    QTest::newRow("payer") << true
                           << QStringList{"A Základní sazba",         "B Snížená sazba 1",
                                          "C Snížená sazba 2",        "D Osvobozeno",
                                          "E Cestovní služba",        "F Použité zboží základní",
                                          "G Použité zboží snížená 1", "H Použité zboží snížená 2",
                                          "I K následnému čerpání",   "J Následné čerpání"};
    QTest::newRow("notPayer") << false
                              << QStringList{"I K následnému čerpání", "J Následné čerpání", "Z BEZ DPH"};
}

void TstItemDialog::classList()
{
    QFETCH(bool, platce);
    dm().Settings.PlatceDPH = platce;
    ItemDialog dialog(dm());
    QStringList offered;
    for (int i = 0; i < dialog.cbTyp->count(); ++i)
        offered << dialog.cbTyp->itemText(i);
    QTEST(offered, "classes");
    QVERIFY(!dialog.cbTyp->isEditable());
}

void TstItemDialog::closing_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("text");

    // A confirmed new item adds a second stored row, while a cancelled one leaves only the first
    // "Chléb" row. An edit changes the stored row on OK and leaves it as it was on Storno.
    QTest::newRow("newConfirmed") << true << true << 2 << "Rohlik";
    QTest::newRow("newCancelledStoresNothing") << true << false << 1 << "Chléb";
    QTest::newRow("editConfirmed") << false << true << 1 << "Rohlik";
    QTest::newRow("editCancelledKeepsStored") << false << false << 1 << "Chléb";
}

void TstItemDialog::closing()
{
    QFETCH(bool, isNew);
    QFETCH(bool, ok);
    sale::BeginSaleItem(dm(), true);
    dm().TablePolEET->setValue(QStringLiteral("Text"), QStringLiteral("Chléb"));
    sale::FinishSaleItem(dm(), true);

    onModal<ItemDialog>([&](ItemDialog *d) {
        type(d->edText, QStringLiteral("Rohlik"));
        QTest::mouseClick(ok ? d->btnOK : d->btnStorno, Qt::LeftButton);
    });
    QCOMPARE(sale::EditSaleItem(nullptr, dm(), isNew), ok);
    // Whether the dialog ended with OK or Storno, the item table must be left out of editing.
    QVERIFY(!dm().TablePolEET->isEditing());
    QTEST(m_company->storedRows(QStringLiteral("PolPokladnaEET")), "items");
    QTEST(dm().TablePolEET->asString(QStringLiteral("Text")), "text");
}

// QTEST_MAIN rather than the GUI-less form, since the dialogs need a full QApplication.
QTEST_MAIN(TstItemDialog)
#include "tst_itemdialog.moc"
