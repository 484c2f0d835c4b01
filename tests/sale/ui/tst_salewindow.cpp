/*
 * Tests the sale window. Each test gets a fresh SaleCompany with the Zadání tab, the bar-code
 * field and the first rate button switched on, opens a SaleWindow on its sale table, and drives it
 * with keys, clicks and the play script. Outcomes are read from the sale and item tables, the
 * window's widgets and result, the stored row counts and the messages MessageLog catches, with
 * m_log.answers supplying the replies to questions. Modal item dialogs are handled by onModal
 * callbacks registered before the key that opens them. The price-list and stock pickers are
 * lambdas that copy m_priceRow or m_card only while m_picks is true.
 */
#include "../moneystring.h"
#include "../salecompany.h"
#include "modal.h"
#include "sale/saleitems.h"
#include "widgets/columnedit.h"
#include "sale/ui/itemsgrid.h"
#include "sale/ui/keypadedit.h"
#include "sale/ui/itemdialog.h"
#include "sale/ui/salewindow.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace kasolka;
using core::Money;
using sale::SaleWindow;
using sale::ItemDialog;
using testing::onModal;
using Kind = widgets::MessageBoxes::Kind;

namespace {

// The message expected when F9 finds a stored total of zero.
const QString kNothingToSend = QStringLiteral("Není co odesílat.");
// The message expected when OK or F9 is used on a sale without a number.
const QString kNumberRequired = QStringLiteral("Číslo dokladu je povinné");

// Selecting everything first makes the typed text replace what the edit held. With empty text the
// selection stays, so a following Backspace clears the edit.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Steps of a script on the window, separated by spaces:
//   Column=text  type into the amount edit of the column on "Tržba"
//   ^D           Ctrl+D (the VAT action)       OK  the OK button
//   F9           send and print                 k:text  keys on the display
//   b:actName    a keypad button                rate:n  rate button n (1–4)
//   enter, bs    Enter and Backspace on the display
void play(SaleWindow &w, const QString &script)
{
    // Empty parts are skipped, so several spaces between steps do no harm.
    for (const QString &step : script.split(u' ', Qt::SkipEmptyParts)) {
        if (step == QLatin1String("^D")) {
            QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
        } else if (step == QLatin1String("OK")) {
            QTest::mouseClick(w.btnOK, Qt::LeftButton);
        } else if (step == QLatin1String("F9")) {
            QTest::keyClick(&w, Qt::Key_F9);
        } else if (step.startsWith(QLatin1String("k:"))) {
            w.edDisplay->setFocus();
            QTest::keyClicks(w.edDisplay, step.mid(2));
        } else if (step == QLatin1String("enter")) {
            QTest::keyClick(w.edDisplay, Qt::Key_Return);
        } else if (step == QLatin1String("bs")) {
            QTest::keyClick(w.edDisplay, Qt::Key_Backspace);
        } else if (step.startsWith(QLatin1String("b:"))) {
            // A keypad button is found by the object name "btn" followed by the action's name; for
            // example, b:act5 clicks btnact5.
            auto *button = w.findChild<QAbstractButton *>(QStringLiteral("btn") + step.mid(2));
            QVERIFY2(button, qPrintable(step));
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (step.startsWith(QLatin1String("rate:"))) {
            // rate:n counts from 1, so rate:2 clicks btnSazba[1].
            QTest::mouseClick(w.btnSazba[step.mid(5).toInt() - 1], Qt::LeftButton);
        } else {
            // A column step needs a name before the '='. The Tržba tab is made current first so
            // that its edit can take focus.
            const qsizetype eq = step.indexOf(u'=');
            QVERIFY2(eq > 0, qPrintable(step));
            w.PageControl->setCurrentWidget(w.tsTrzba);
            type(w.edit(step.left(eq)), step.mid(eq + 1));
        }
    }
}

} // namespace

class TstSaleWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creation_data();
    void creation();
    void openingFocus_data();
    void openingFocus();
    void registeredSaleIsReadOnlyButText();
    void payerFieldsOnly_data();
    void payerFieldsOnly();
    void eetFieldsAndWarning_data();
    void eetFieldsAndWarning();
    void amountsTab_data();
    void amountsTab();
    void keypadTab_data();
    void keypadTab();
    void closing_data();
    void closing();
    void editSaleResult_data();
    void editSaleResult();
    void switchingTheZadaniTab();
    void rateButtonKeptAtClosing_data();
    void rateButtonKeptAtClosing();
    void itemDialogUpdatesTheDisplay();
    void deletingWithoutItems();
    void priceListPick_data();
    void priceListPick();
    void stockPick_data();
    void stockPick();
    void barCode_data();
    void barCode();
    void itemsHaveTheRoomOnEveryTab_data();
    void itemsHaveTheRoomOnEveryTab();
    void firstItemAsksBeforeReplacingAmounts_data();
    void firstItemAsksBeforeReplacingAmounts();
    void stornoOfANewSaleWithItems_data();
    void stornoOfANewSaleWithItems();
    void enterOnAnEmptyNewSaleStoresNothing();
    void enterNeedsARate();

private:
    data::TDataEET &dm() { return *m_company->dm; }
    std::unique_ptr<SaleWindow> openWindow(bool isNew = true);
    void addStoredSale(const QString &bkp, const QDateTime &datum, const QString &fik = QString());

    // Recreated in init for each test, so settings and tables changed by one test never reach the
    // next.
    std::unique_ptr<testing::SaleCompany> m_company;
    testing::MessageLog m_log;
    // The pickers given to every SaleWindow the tests open; init fills them in.
    sale::SalePickers m_pickers;
    // The row the price-list picker copies out while m_picks is true.
    data::tCenikRec m_priceRow;
    data::tSkladRec m_card;
    // When false, both pickers leave their argument alone and report that nothing was picked.
    bool m_picks = true;
};

void TstSaleWindow::init()
{
    m_company = std::make_unique<testing::SaleCompany>();
    // Defaults most tests assume: the Zadání tab is shown, the bar-code field is on, and DPHButton
    // 1 presses the first rate (21%).
    m_company->dm->Settings.Zadani = true;
    m_company->dm->Settings.EAN = true;
    m_company->dm->Settings.DPHButton = 1;
    // The log starts empty for each test, so messages and answers do not carry over from an
    // earlier test.
    m_log = {};
    m_log.install();
    m_picks = true;
    // Copies m_priceRow into the caller's row only while m_picks is set, and returns whether it
    // did.
    m_pickers.priceList = [this](QWidget *, data::tCenikRec &row) {
        if (m_picks)
            row = m_priceRow;
        return m_picks;
    };
    m_pickers.stock = [this](QWidget *, data::tSkladRec &card) {
        if (m_picks)
            card = m_card;
        return m_picks;
    };
}

void TstSaleWindow::cleanup()
{
    testing::MessageLog::uninstall();
    m_company.reset();
}

std::unique_ptr<SaleWindow> TstSaleWindow::openWindow(bool isNew)
{
    auto w = std::make_unique<SaleWindow>(dm(), m_pickers);
    // open(false) works on the sale the table is on, which is why tests that use it call
    // addStoredSale first.
    w->entry().open(isNew);
    w->show();
    // A window that does not become active only warns; tests that depend on focus then fail on
    // their own checks.
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("the window did not become active");
    return w;
}

void TstSaleWindow::addStoredSale(const QString &bkp, const QDateTime &datum, const QString &fik)
{
    // The stored sale has a gross 121 at the first rate, with VAT of 21 and a total of 121.
    data::Table &t = *dm().TableEET;
    t.append();
    t.setValue(QStringLiteral("Datum"), datum);
    t.setValue(QStringLiteral("Text"), QStringLiteral("Dřívější"));
    t.setMoney(QStringLiteral("Zaklad1"), Money::fromUnits(121));
    t.setMoney(QStringLiteral("DPH1"), Money::fromUnits(21));
    t.setMoney(QStringLiteral("Celkem"), Money::fromUnits(121));
    t.setValue(QStringLiteral("BKP"), bkp);
    t.setValue(QStringLiteral("FIK"), fik);
    // A date of acceptance is set only together with a FIK.
    if (!fik.isEmpty())
        t.setValue(QStringLiteral("DatumPrijeti"), datum);
    t.post();
}

void TstSaleWindow::creation_data()
{
    QTest::addColumn<bool>("earlierSale");
    QTest::addColumn<bool>("zadani");
    QTest::addColumn<bool>("ean");
    QTest::addColumn<int>("dphButton");
    QTest::addColumn<bool>("suspended");
    QTest::addColumn<bool>("hint");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("zadaniCaption");
    QTest::addColumn<int>("pressed"); // index in btnSazba, -1 none
    QTest::addColumn<QString>("sendCaption");

    // DPHButton maps to btnSazba as 1 → 0, 2 → 1, 3 → 2 and 0 → 3 (the 0% button); any other
    // value, such as 7, presses none. Only the first sale, with no earlier one stored, shows the
    // hint about the Zadání tab.
    QTest::newRow("firstSale") << false << true << true << 2 << true << true << "tsZadani"
                               << "Vypnout záložku Zadání" << 1 << "Tisk (F9)";
    QTest::newRow("zadaniOff") << true << false << false << 0 << true << false << "tsTrzba"
                               << "Zapnout záložku Zadání" << 3 << "Tisk (F9)";
    // Only the row where sending is not suspended has the caption "Odeslat a tisk (F9)".
    QTest::newRow("sending") << true << true << false << 3 << false << false << "tsZadani"
                             << "Vypnout záložku Zadání" << 2 << "Odeslat a tisk (F9)";
    QTest::newRow("unknownButton") << true << true << true << 7 << true << false << "tsZadani"
                                   << "Vypnout záložku Zadání" << -1 << "Tisk (F9)";
}

void TstSaleWindow::creation()
{
    QFETCH(bool, earlierSale);
    QFETCH(bool, zadani);
    QFETCH(bool, ean);
    QFETCH(int, dphButton);
    QFETCH(bool, suspended);
    QFETCH(bool, hint);
    QFETCH(int, pressed);
    QFETCH(QString, sendCaption);
    if (earlierSale)
        addStoredSale(QString(), QDateTime::currentDateTime());
    dm().Settings.Zadani = zadani;
    dm().Settings.EAN = ean;
    dm().Settings.DPHButton = dphButton;
    dm().SendingSuspended = suspended;

    auto w = openWindow();
    QCOMPARE(m_log.shown.size(), hint ? 1 : 0);
    if (hint) {
        QCOMPARE(m_log.shown[0].kind, Kind::Message);
        QVERIFY(m_log.shown[0].text.contains(QStringLiteral("Vypnout záložku Zadání")));
    }
    QCOMPARE(w->PageControl->isTabVisible(0), zadani);
    QTEST(w->PageControl->currentWidget()->objectName(), "tab");
    QCOMPARE(w->edEAN->isVisible(), ean);
    QCOMPARE(w->lbEAN->isVisible(), ean);
    QTEST(w->actZadani->text(), "zadaniCaption");
    // OK is the default button only when the Zadání tab is hidden, so Enter on Tržba closes the
    // window.
    QCOMPARE(w->btnOK->isDefault(), !zadani);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(w->btnSazba[i]->isChecked(), i == pressed);
        const QColor caption = w->btnSazba[i]->palette().color(QPalette::ButtonText);
        // Only the pressed rate's caption uses the window's text colour.
        QCOMPARE(caption == w->palette().color(QPalette::WindowText), i == pressed);
    }
    QCOMPARE(w->btnOdeslatTisk->text(), sendCaption);
    QCOMPARE(w->btnOdeslatTiskZadani->text(), sendCaption);
    QCOMPARE(w->actOdeslatTisk->text(), suspended ? QStringLiteral("Tisk") : QStringLiteral("Odeslat a tisk"));
    QCOMPARE(w->btnSazba[0]->text(), QStringLiteral("21%"));
    QCOMPARE(w->lbSazba[1]->text(), QStringLiteral("15%"));
    QCOMPARE(w->btnSazba[2]->text(), QStringLiteral("10%"));
    QCOMPARE(w->btnSazba[3]->text(), QStringLiteral("0%"));
    // The VAT of a rate is due again only once its amount is typed into.
    QCOMPARE(w->entry().DPHDirty, (sale::DPHDirtyFlags{false, false, false}));
}

void TstSaleWindow::openingFocus_data()
{
    QTest::addColumn<bool>("zadani");
    QTest::addColumn<bool>("ean");
    QTest::addColumn<bool>("platce");
    QTest::addColumn<QString>("focus");

    // Focus goes to the bar-code field when both Zadání and EAN are on, to the display with Zadání
    // alone, to Zaklad1 for a payer without Zadání, and to Celkem for a non-payer.
    QTest::newRow("barCode") << true << true << true << "edEAN";
    QTest::newRow("display") << true << false << true << "edDisplay";
    QTest::newRow("grossAmount") << false << false << true << "edZaklad1";
    QTest::newRow("totalOfNonPayer") << false << false << false << "edCelkem";
}

void TstSaleWindow::openingFocus()
{
    QFETCH(bool, zadani);
    QFETCH(bool, ean);
    QFETCH(bool, platce);
    // An earlier sale is stored, so the first-sale hint is not shown.
    addStoredSale(QString(), QDateTime::currentDateTime());
    dm().Settings.Zadani = zadani;
    dm().Settings.EAN = ean;
    dm().Settings.PlatceDPH = platce;
    auto w = openWindow();
    QVERIFY(w->focusWidget());
    QTEST(w->focusWidget()->objectName(), "focus");
}

// A sale printed without sending ("-") can be looked at; only its text
// can still be changed and stored with OK.
void TstSaleWindow::registeredSaleIsReadOnlyButText()
{
    // The stored sale has BKP "-" and is opened for editing with open(false).
    addStoredSale(QStringLiteral("-"), QDateTime::currentDateTime());
    auto w = openWindow(false);

    for (const char *column : {"Cislo", "Zaklad1", "Zaklad2", "Zaklad3", "CestSluzba", "Celkem", "KNaslCerpani",
                               "NaslCerpani", "DPH1", "DPH2", "DPH3", "PouzZbozi1", "PouzZbozi2", "PouzZbozi3",
                               "Osvobozeno"})
        QVERIFY2(!w->edit(QString::fromLatin1(column))->isEnabled(), column);
    for (QAction *a : {w->actNovy, w->actEdit, w->actZrus, w->actDPH, w->actOdeslatTisk, w->actCenik, w->actSklad,
                       w->actC, w->actCE, w->actE, w->actMinus, w->actPoint, w->actDigit[0], w->actDigit[9]})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(!w->edDisplay->isEnabled());
    QVERIFY(!w->cbProdCena->isEnabled());
    QVERIFY(!w->edEAN->isEnabled());
    QVERIFY(!w->btnOdeslatTiskZadani->isEnabled());
    QVERIFY(w->edit(QStringLiteral("Text"))->isEnabled());
    QVERIFY(w->actZadani->isEnabled());
    QVERIFY(w->btnOK->isEnabled());

    // Keys on the disabled keypad change nothing.
    w->KeypadInput(u'5');
    QCOMPARE(w->entry().display().text(), QString());

    type(w->edit(QStringLiteral("Text")), QStringLiteral("Reklamace"));
    QTest::mouseClick(w->btnOK, Qt::LeftButton);
    QCOMPARE(w->result(), int(SaleWindow::Confirmed));
    // OK stores the changed text without sending or printing.
    QVERIFY(!w->sendAndPrintResult());
    QCOMPARE(dm().TableEET->asString(QStringLiteral("Text")), QStringLiteral("Reklamace"));
    // The stored VAT and BKP stay as they were.
    QCOMPARE(dm().TableEET->asMoney(QStringLiteral("DPH1")), Money::fromUnits(21));
    QCOMPARE(dm().TableEET->asString(QStringLiteral("BKP")), QStringLiteral("-"));
}

void TstSaleWindow::payerFieldsOnly_data()
{
    QTest::addColumn<bool>("platce");
    QTest::newRow("payer") << true;
    QTest::newRow("notPayer") << false;
}

void TstSaleWindow::payerFieldsOnly()
{
    QFETCH(bool, platce);
    dm().Settings.PlatceDPH = platce;
    auto w = openWindow();
    w->PageControl->setCurrentWidget(w->tsTrzba);
    // These fields are shown only to a VAT payer.
    for (const char *column : {"Zaklad1", "Zaklad3", "DPH2", "PouzZbozi1", "Osvobozeno", "CestSluzba"})
        QCOMPARE(w->edit(QString::fromLatin1(column))->isVisible(), platce);
    QCOMPARE(w->btnDPH->isVisible(), platce);
    // These fields are shown to everyone.
    for (const char *column : {"Cislo", "Celkem", "KNaslCerpani", "NaslCerpani", "Text"})
        QVERIFY(w->edit(QString::fromLatin1(column))->isVisible());
    w->PageControl->setCurrentWidget(w->tsZadani);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(w->btnSazba[i]->isVisible(), platce);
        QCOMPARE(w->edSazba[i]->isVisible(), platce);
        QCOMPARE(w->lbSazba[i]->isVisible(), platce);
    }
}

void TstSaleWindow::eetFieldsAndWarning_data()
{
    QTest::addColumn<QDateTime>("datum");
    QTest::addColumn<QString>("fik");
    QTest::addColumn<bool>("eetFields");
    QTest::addColumn<bool>("warning");

    // The two FIKs differ only in their last two characters; only the first row expects the
    // warning.
    const QString stem = QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9125-");
    QTest::newRow("2022TestFik") << QDateTime(QDate(2022, 12, 31), QTime(23, 59)) << stem + "ff" << true << true;
    QTest::newRow("2022RealFik") << QDateTime(QDate(2022, 6, 1), QTime(10, 0)) << stem + "03" << true << false;
    // A sale dated 2023 without a FIK shows none of the EET fields.
    QTest::newRow("2023") << QDateTime(QDate(2023, 1, 1), QTime(0, 0)) << QString() << false << false;
}

void TstSaleWindow::eetFieldsAndWarning()
{
    QFETCH(QDateTime, datum);
    QFETCH(QString, fik);
    QFETCH(bool, eetFields);
    // Every row stores the same BKP; only the date and the FIK vary.
    addStoredSale(QStringLiteral("0B1C2D3E-4F506172-8394A5B6-C7D8E9F0-01122334"), datum, fik);
    auto w = openWindow(false);
    w->PageControl->setCurrentWidget(w->tsTrzba);
    for (const char *column : {"FIK", "BKP", "PKP", "DatumOdeslani", "DatumPrijeti", "DatumOdmitnuti"})
        QCOMPARE(w->edit(QString::fromLatin1(column))->isVisible(), eetFields);
    QTEST(w->lbTestFIK->isVisible(), "warning");
}

void TstSaleWindow::amountsTab_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<Money>("dph1");
    QTest::addColumn<Money>("celkem");

    const Money hundred = Money::fromUnits(100);
    // A gross 100 at 21% has VAT 100 × 21 / 121 = 17.355…, shown as 17,36 and held as 173600 ticks
    // (keypadTab's 12,5 is 125000 ticks, so one unit is 10000 ticks).
    const Money computed = Money::fromTicks(173600);
    const Money typed = Money::fromUnits(20);
    QTest::newRow("hundredAt21Ok") << "Zaklad1=100 OK" << computed << hundred;
    // VAT typed before any gross amount is replaced by the computed VAT at OK.
    QTest::newRow("typedVatReplacedAtFirstOk") << "DPH1=20 Zaklad1=100 OK" << computed << hundred;
    // VAT typed after Ctrl+D is kept.
    QTest::newRow("typedVatAfterCtrlDSurvives") << "Zaklad1=100 ^D DPH1=20 OK" << typed << hundred;
    // A second Ctrl+D computes the VAT again over the typed 20.
    QTest::newRow("secondCtrlDReplaces") << "Zaklad1=100 ^D DPH1=20 ^D OK" << computed << hundred;
    // Typing the gross amount again recomputes the VAT, 121 × 21 / 121 = 21, and the total follows
    // it to 121.
    QTest::newRow("typingGrossReplaces") << "Zaklad1=100 ^D DPH1=20 Zaklad1=121 OK" << Money::fromUnits(21)
                                         << Money::fromUnits(121);
    // The 50 for later drawing is left out of the total, which stays 100.
    QTest::newRow("kNaslCerpaniOutsideTotal") << "Zaklad1=100 KNaslCerpani=50 OK" << computed << hundred;
    // 100 + 5 + 7,5 + 2 = 114,50, that is, 1145000 ticks.
    QTest::newRow("totalOfAllAmounts") << "Zaklad1=100 CestSluzba=5 Osvobozeno=7,5 PouzZbozi2=2 OK" << computed
                                       << Money::fromTicks(1145000);
}

void TstSaleWindow::amountsTab()
{
    QFETCH(QString, script);
    auto w = openWindow();
    play(*w, script);
    QCOMPARE(w->result(), int(SaleWindow::Confirmed));
    QVERIFY(!dm().TableEET->isEditing());
    QTEST(dm().TableEET->asMoney(QStringLiteral("DPH1")), "dph1");
    QTEST(dm().TableEET->asMoney(QStringLiteral("Celkem")), "celkem");
}

void TstSaleWindow::keypadTab_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("display");
    QTest::addColumn<Money>("zaklad1");
    QTest::addColumn<Money>("zaklad2");
    QTest::addColumn<Money>("celkem");

    const Money o;
    // A point from the keyboard is entered as a comma, and 12,5 goes into Zaklad1 because the
    // first rate is pressed.
    QTest::newRow("keyboardPointIsComma") << "k:12.5 enter" << "" << Money::fromTicks(125000) << o
                                          << Money::fromTicks(125000);
    // Without Enter only the display changes; nothing is stored.
    QTest::newRow("letterIsComma") << "k:3x5" << "3,5" << o << o << o;
    QTest::newRow("plusDoesNothing") << "k:1+5" << "15" << o << o << o;
    // Backspace drops the last digit, so 125 becomes 12.
    QTest::newRow("backspaceIsCE") << "k:125 bs enter" << "" << Money::fromUnits(12) << o << Money::fromUnits(12);
    // The same 12,5 entered with the keypad buttons, with actE entering it.
    QTest::newRow("keypadButtons") << "b:act1 b:act2 b:actPoint b:act5 b:act0 b:actE" << ""
                                   << Money::fromTicks(125000) << o << Money::fromTicks(125000);
    // C clears the 99, so the following 4 starts a new display.
    QTest::newRow("clearButton") << "k:99 b:actC k:4" << "4" << o << o << o;
    // The rate pressed at Enter decides the column: 100 goes to the first rate and 50 to the
    // second, for a total of 150.
    QTest::newRow("splitOverTwoRates") << "k:100 enter rate:2 k:50 enter" << "" << Money::fromUnits(100)
                                       << Money::fromUnits(50) << Money::fromUnits(150);
    // Minus before the digits makes a refund of -5.
    QTest::newRow("refund") << "b:actMinus b:act5 b:actE" << "" << Money::fromUnits(-5) << o << Money::fromUnits(-5);
    // Minus after a digit changes nothing.
    QTest::newRow("minusAfterDigit") << "b:act5 b:actMinus" << "5" << o << o << o;
}

void TstSaleWindow::keypadTab()
{
    QFETCH(QString, script);
    auto w = openWindow();
    play(*w, script);
    QTEST(w->edDisplay->text(), "display");
    QTEST(dm().TableEET->asMoney(QStringLiteral("Zaklad1")), "zaklad1");
    QTEST(dm().TableEET->asMoney(QStringLiteral("Zaklad2")), "zaklad2");
    QTEST(dm().TableEET->asMoney(QStringLiteral("Celkem")), "celkem");
    // The total on the Zadání tab mirrors the stored total in the money format.
    QCOMPARE(w->edCelkemZadani->text(), dm().TableEET->asMoney(QStringLiteral("Celkem")).format());
}

void TstSaleWindow::closing_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("emptyNumber");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("result"); // -1: still open
    QTest::addColumn<QString>("bkp");
    QTest::addColumn<bool>("printing");

    // Each row gives the script, whether the number is cleared first, the single message expected,
    // the result (or -1 when the window stays open), the BKP expected and whether printing is
    // available.
    QTest::newRow("f9WithZeroTotal") << "F9" << false << kNothingToSend << -1 << QString() << true;
    // The check is made on the total stored: a total typed without amounts
    // is the sum of none after the VAT step.
    QTest::newRow("f9WithTotalOfNoAmounts") << "Celkem=50 F9" << false << kNothingToSend << -1 << QString() << true;
    // The 25 still on the display is added before sending, so F9 closes with SentAndPrinted and
    // BKP "-".
    QTest::newRow("f9AddsTypedAmount") << "k:25 F9" << false << QString() << int(SaleWindow::SentAndPrinted) << "-"
                                       << true;
    QTest::newRow("f9OnTrzba") << "Zaklad1=100 F9" << false << QString() << int(SaleWindow::SentAndPrinted) << "-"
                               << true;
    // Until receipts can be printed, F9 stores the sale without locking it.
    QTest::newRow("f9WithoutPrinting") << "k:25 F9" << false << QString() << int(SaleWindow::SentAndPrinted) << ""
                                       << false;
    // OK leaves the BKP empty, whether or not the amount was entered with Enter first.
    QTest::newRow("okLeavesBkp") << "k:25 enter OK" << false << QString() << int(SaleWindow::Confirmed) << ""
                                 << true;
    QTest::newRow("okAddsTypedAmount") << "k:25 OK" << false << QString() << int(SaleWindow::Confirmed) << ""
                                       << true;
    // An empty number blocks both OK and F9 with kNumberRequired.
    QTest::newRow("okWithoutNumber") << "k:25 enter OK" << true << kNumberRequired << -1 << QString() << true;
    QTest::newRow("f9WithoutNumber") << "k:25 F9" << true << kNumberRequired << -1 << QString() << true;
}

void TstSaleWindow::closing()
{
    QFETCH(QString, script);
    QFETCH(bool, emptyNumber);
    QFETCH(QString, message);
    QFETCH(int, result);
    QFETCH(bool, printing);
    dm().PrintingAvailable = printing;
    // One sale is stored beforehand, so a successful close leaves two rows and a blocked one
    // leaves one.
    addStoredSale(QString(), QDateTime::currentDateTime());
    auto w = openWindow();
    if (emptyNumber) {
        // Selects the number and deletes it with Backspace.
        type(w->edit(QStringLiteral("Cislo")), QString());
        QTest::keyClick(w->edit(QStringLiteral("Cislo")), Qt::Key_Backspace);
    }
    play(*w, script);

    QCOMPARE(m_log.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(w->isVisible(), result < 0);
    if (result < 0) {
        // A blocked close keeps the sale in editing and stores nothing new.
        QVERIFY(dm().TableEET->isEditing());
        QCOMPARE(m_company->storedRows(QStringLiteral("PokladnaEET")), 1);
        // Storno still closes and drops the sale.
        QTest::mouseClick(w->btnStorno, Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QCOMPARE(m_company->storedRows(QStringLiteral("PokladnaEET")), 1);
        return;
    }
    QCOMPARE(w->result(), result);
    // sendAndPrintResult is true only when the result is SentAndPrinted.
    QCOMPARE(w->sendAndPrintResult(), result == SaleWindow::SentAndPrinted);
    QCOMPARE(m_company->storedRows(QStringLiteral("PokladnaEET")), 2);
    QTEST(dm().TableEET->asString(QStringLiteral("BKP")), "bkp");
}

void TstSaleWindow::editSaleResult_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("stored");

    // Only send-and-print returns true; OK stores the sale without it, and Storno stores nothing.
    QTest::newRow("sendAndPrint") << "btnOdeslatTiskZadani" << true << 1;
    QTest::newRow("ok") << "btnOK" << false << 1;
    QTest::newRow("storno") << "btnStorno" << false << 0;
}

void TstSaleWindow::editSaleResult()
{
    QFETCH(QString, button);
    // EditSale shows the window modally; the callback puts 42 on the display and presses the
    // button named by the row.
    onModal<SaleWindow>([&](SaleWindow *w) {
        play(*w, QStringLiteral("k:42"));
        QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
    });
    QTEST(sale::EditSale(nullptr, dm(), true, m_pickers), "result");
    QTEST(m_company->storedRows(QStringLiteral("PokladnaEET")), "stored");
    // Every way out ends the table's edit.
    QVERIFY(!dm().TableEET->isEditing());
}

void TstSaleWindow::switchingTheZadaniTab()
{
    auto w = openWindow();
    // The action switches Settings.Zadani together with the tab, its caption, the bar-code field
    // and the default button.
    w->actZadani->trigger();
    QVERIFY(!dm().Settings.Zadani);
    QVERIFY(!w->PageControl->isTabVisible(0));
    QCOMPARE(w->actZadani->text(), QStringLiteral("Zapnout záložku Zadání"));
    QVERIFY(!w->edEAN->isVisible());
    QVERIFY(w->btnOK->isDefault());
    w->actZadani->trigger();
    QVERIFY(dm().Settings.Zadani);
    QVERIFY(w->PageControl->isTabVisible(0));
    QCOMPARE(w->actZadani->text(), QStringLiteral("Vypnout záložku Zadání"));
}

void TstSaleWindow::rateButtonKeptAtClosing_data()
{
    QTest::addColumn<int>("click"); // 0: none clicked
    QTest::addColumn<QString>("itemTyp");
    QTest::addColumn<int>("kept");

    // Button 4 (0%) is kept as 0 and button 3 as 3, the same mapping as DPHButton in creation.
    QTest::newRow("zeroPercent") << 4 << QString() << 0;
    QTest::newRow("third") << 3 << QString() << 3;
    // With no click and an item of class Z shown, the setting stays at 2.
    QTest::newRow("noneLeavesTheSetting") << 0 << "Z BEZ DPH" << 2;
}

void TstSaleWindow::rateButtonKeptAtClosing()
{
    QFETCH(int, click);
    QFETCH(QString, itemTyp);
    dm().Settings.DPHButton = 2;
    {
        auto w = openWindow();
        if (click)
            QTest::mouseClick(w->btnSazba[click - 1], Qt::LeftButton);
        if (!itemTyp.isEmpty())
            w->entry().showItem(itemTyp);
        // The button is stored when the window closes, so reject() is enough.
        w->reject();
    }
    QTEST(dm().Settings.DPHButton, "kept");
}

// F2 confirms an item of 30.00 in class B: the display shows its price,
// the second rate is pressed, the next key replaces the display.
void TstSaleWindow::itemDialogUpdatesTheDisplay()
{
    auto w = openWindow();
    // The 77 entered first lands in Zaklad1, and the item then replaces it.
    play(*w, QStringLiteral("k:77 enter"));
    onModal<ItemDialog>([](ItemDialog *d) {
        type(d->edText, QStringLiteral("Kava"));
        d->cbTyp->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the signal is sent by hand as a user's
        // choice would send it.
        emit d->cbTyp->activated(1);
        type(d->edCenaJedn, QStringLiteral("30"));
        type(d->edMnozstvi, QStringLiteral("1"));
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    // F2 opens the item dialog.
    QTest::keyClick(w.get(), Qt::Key_F2);

    QCOMPARE(w->edDisplay->text(), QStringLiteral("30,00"));
    QVERIFY(w->btnSazba[1]->isChecked());
    // The keypad amount gave way to the item.
    QCOMPARE(dm().TableEET->asMoney(QStringLiteral("Zaklad1")), Money());
    QCOMPARE(dm().TableEET->asMoney(QStringLiteral("Zaklad2")), Money::fromUnits(30));
    QCOMPARE(w->Grid->itemsModel()->rowCount(), 1);
    play(*w, QStringLiteral("b:act4"));
    QCOMPARE(w->edDisplay->text(), QStringLiteral("4"));
}

void TstSaleWindow::deletingWithoutItems()
{
    auto w = openWindow();
    // Messages shown while opening are dropped.
    m_log.shown.clear();
    QTest::keyClick(w.get(), Qt::Key_F3);
    // F3 asks first and then reports an error, since there is no item to delete.
    QCOMPARE(m_log.shown.size(), 2);
    QCOMPARE(m_log.shown[0].kind, Kind::Question);
    QCOMPARE(m_log.shown[0].text, QStringLiteral("Opravdu mám záznam smazat?"));
    QCOMPARE(m_log.shown[1].kind, Kind::Error);
    QVERIFY(w->isVisible());
}

void TstSaleWindow::priceListPick_data()
{
    QTest::addColumn<bool>("picked");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("pressed");

    // 12,50 × 3 = 37,50, and class B presses the second rate (index 1).
    QTest::newRow("confirmed") << true << true << 1 << "37,50" << 1;
    // A cancelled quantity dialog adds no item, but the rate of the picked class is still pressed.
    QTest::newRow("quantityDialogCancelled") << true << false << 0 << "" << 1;
    // With nothing picked, the first rate from DPHButton 1 stays pressed.
    QTest::newRow("nothingPicked") << false << true << 0 << "" << 0;
}

void TstSaleWindow::priceListPick()
{
    QFETCH(bool, picked);
    QFETCH(bool, ok);
    m_picks = picked;
    // The fields in order: number, text, price, class and unit.
    m_priceRow = {QStringLiteral("C7"), QStringLiteral("Káva"), 12.5, QStringLiteral("B Snížená sazba 1"),
                  QStringLiteral("hrnek")};
    auto w = openWindow();
    onModal<ItemDialog>([&](ItemDialog *d) {
        // The quantity edit has focus when the dialog opens.
        QCOMPARE(d->focusWidget(), d->edMnozstvi);
        QTest::keyClicks(d->edMnozstvi, QStringLiteral("3"));
        QTest::mouseClick(ok ? d->btnOK : d->btnStorno, Qt::LeftButton);
    });
    // F12 runs the price-list picker.
    QTest::keyClick(w.get(), Qt::Key_F12);

    QTEST(m_company->storedRows(QStringLiteral("PolPokladnaEET")), "items");
    QTEST(w->edDisplay->text(), "display");
    QFETCH(int, pressed);
    QVERIFY(w->btnSazba[pressed]->isChecked());
    if (picked)
        QCOMPARE(w->focusWidget(), w->Grid);
    QVERIFY(!dm().TablePolEET->isEditing());
}

void TstSaleWindow::stockPick_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<Money>("celkem");
    QTest::addColumn<double>("naSkl");

    // The card holds 10. Level 1 sells at 10 a piece and level 3 at 30, and Storno in the quantity
    // dialog still keeps an item of 1, leaving 9 in stock.
    QTest::newRow("cancelKeepsOne") << 1 << false << 1.0 << Money::fromUnits(10) << 9.0;
    // OK with 4 gives 4 × 10 = 40, and the stock goes from 10 to 6.
    QTest::newRow("changedQuantity") << 1 << true << 4.0 << Money::fromUnits(40) << 6.0;
    QTest::newRow("priceLevel3") << 3 << false << 1.0 << Money::fromUnits(30) << 9.0;
}

void TstSaleWindow::stockPick()
{
    QFETCH(int, level);
    QFETCH(bool, ok);
    // addCard returns the value naSkl later takes; the card's record is read for the stock picker.
    const int card = m_company->addCard(QStringLiteral("K1"), 10);
    m_card = data::readSkladRec(*dm().TableSkladEET);
    auto w = openWindow();
    w->cbProdCena->setCurrentIndex(level - 1);
    // activated is emitted by hand because setCurrentIndex does not emit it.
    emit w->cbProdCena->activated(level - 1);
    // Choosing the price level gives focus back to the bar-code field.
    QCOMPARE(w->focusWidget(), w->edEAN);

    onModal<ItemDialog>([&](ItemDialog *d) {
        QTest::keyClicks(d->edMnozstvi, QStringLiteral("4"));
        QTest::mouseClick(ok ? d->btnOK : d->btnStorno, Qt::LeftButton);
    });
    // F11 runs the stock picker.
    QTest::keyClick(w.get(), Qt::Key_F11);

    QCOMPARE(m_company->storedRows(QStringLiteral("PolPokladnaEET")), 1);
    QTEST(dm().TablePolEET->asFloat(QStringLiteral("Mnozstvi")), "quantity");
    QTEST(dm().TableEET->asMoney(QStringLiteral("Celkem")), "celkem");
    QTEST(m_company->naSkl(card), "naSkl");
    // The display shows the new total.
    QCOMPARE(w->edDisplay->text(), dm().TableEET->asMoney(QStringLiteral("Celkem")).format());
}

void TstSaleWindow::barCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("items");

    const QString question = QStringLiteral("Na skladě není dost zboží. Mám záznam uložit?");
    QTest::newRow("found") << "8594001234567" << true << QStringList() << 1;
    QTest::newRow("unknown") << "8594000000000" << true << QStringList{"Čárový kód ve skladu neexistuje."} << 0;
    // K2 and K3 share this code.
    QTest::newRow("several") << "8594009999999" << true
                             << QStringList{"Ve skladu je víc karet s tímto čárovým kódem."} << 0;
    // K4 holds nothing, and "Ne" to the question adds no item.
    QTest::newRow("noStockNo") << "8594005555555" << false << QStringList{question} << 0;
    // The item of 1 leaves the card at -1: closing its dialog asks again.
    QTest::newRow("noStockYes") << "8594005555555" << true
                                << QStringList{question, "Na skladě není dost zboží, opravdu mám záznam uložit?"} << 1;
    QTest::newRow("empty") << "" << true << QStringList() << 0;
}

void TstSaleWindow::barCode()
{
    QFETCH(QString, code);
    QFETCH(bool, answer);
    QFETCH(int, items);
    const QString a = QStringLiteral("A Základní sazba");
    // K1 holds 4, K2 and K3 one each with the same code, and K4 holds none.
    m_company->addCard(QStringLiteral("K1"), 4, a, QStringLiteral("8594001234567"));
    m_company->addCard(QStringLiteral("K2"), 1, a, QStringLiteral("8594009999999"));
    m_company->addCard(QStringLiteral("K3"), 1, a, QStringLiteral("8594009999999"));
    m_company->addCard(QStringLiteral("K4"), 0, a, QStringLiteral("8594005555555"));
    auto w = openWindow();
    m_log.shown.clear();
    // Holds one reply for the questions this row raises.
    m_log.answers = {answer};

    // The item dialog is expected only in rows that store an item.
    if (items)
        onModal<ItemDialog>([](ItemDialog *d) { QTest::mouseClick(d->btnOK, Qt::LeftButton); });
    type(w->edEAN, code);
    QTest::keyClick(w->edEAN, Qt::Key_Return);

    QTEST(m_log.texts(), "messages");
    QCOMPARE(m_company->storedRows(QStringLiteral("PolPokladnaEET")), items);
    // Every Enter clears the field, found or not, and the window stays open.
    QCOMPARE(w->edEAN->text(), QString());
    QVERIFY(w->isVisible());
}

// Keypad amounts are replaced by the first item only when the cashier
// says so; "Ne" keeps them and adds no item.
void TstSaleWindow::firstItemAsksBeforeReplacingAmounts_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("items");
    QTest::addColumn<Money>("celkem");

    // "Ano" replaces the 100 from the keypad with one item at 10.
    QTest::newRow("yes") << true << 1 << Money::fromUnits(10);
    QTest::newRow("no") << false << 0 << Money::fromUnits(100);
}

void TstSaleWindow::firstItemAsksBeforeReplacingAmounts()
{
    QFETCH(bool, answer);
    m_company->addCard(QStringLiteral("K1"), 4, QStringLiteral("A Základní sazba"), QStringLiteral("8594001234567"));
    auto w = openWindow();
    play(*w, QStringLiteral("k:100 enter"));
    m_log.shown.clear();
    m_log.answers = {answer};
    if (answer)
        onModal<ItemDialog>([](ItemDialog *d) { QTest::mouseClick(d->btnOK, Qt::LeftButton); });
    type(w->edEAN, QStringLiteral("8594001234567"));
    QTest::keyClick(w->edEAN, Qt::Key_Return);

    QCOMPARE(m_log.texts(), QStringList{QStringLiteral("Částky zadané na klávesnici budou nahrazeny položkami. Pokračovat?")});
    QTEST(m_company->storedRows(QStringLiteral("PolPokladnaEET")), "items");
    QTEST(dm().TableEET->asMoney(QStringLiteral("Celkem")), "celkem");

    // The second item asks nothing more.
    if (answer) {
        m_log.shown.clear();
        onModal<ItemDialog>([](ItemDialog *d) { QTest::mouseClick(d->btnOK, Qt::LeftButton); });
        type(w->edEAN, QStringLiteral("8594001234567"));
        QTest::keyClick(w->edEAN, Qt::Key_Return);
        QCOMPARE(m_log.texts(), QStringList());
        QCOMPARE(dm().TableEET->asMoney(QStringLiteral("Celkem")), Money::fromUnits(20));
        // Amounts of a sale with items are those of its items.
        QVERIFY(w->edit(QStringLiteral("Zaklad1"))->isReadOnly());
        QVERIFY(w->edit(QStringLiteral("Celkem"))->isReadOnly());
        // The VAT stays editable even when the sale has items.
        QVERIFY(!w->edit(QStringLiteral("DPH1"))->isReadOnly());
    }
}

// Storno of a new sale whose items are stored asks whether to give it up:
// "Ano" deletes it and the goods go back to stock, "Ne" keeps it.
void TstSaleWindow::stornoOfANewSaleWithItems_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("sales");
    QTest::addColumn<double>("stock");

    // Giving up deletes the sale and returns the piece, so the stock goes from 3 back to 4.
    QTest::newRow("giveUp") << true << 0 << 4.0;
    QTest::newRow("keep") << false << 1 << 3.0;
}

void TstSaleWindow::stornoOfANewSaleWithItems()
{
    QFETCH(bool, answer);
    const int card = m_company->addCard(QStringLiteral("K1"), 4, QStringLiteral("A Základní sazba"),
                                        QStringLiteral("8594001234567"));
    auto w = openWindow();
    onModal<ItemDialog>([](ItemDialog *d) { QTest::mouseClick(d->btnOK, Qt::LeftButton); });
    type(w->edEAN, QStringLiteral("8594001234567"));
    QTest::keyClick(w->edEAN, Qt::Key_Return);
    // The item took one of the four pieces.
    QCOMPARE(m_company->naSkl(card), 3.0);
    m_log.shown.clear();
    m_log.answers = {answer};
    QTest::mouseClick(w->btnStorno, Qt::LeftButton);

    QCOMPARE(m_log.texts(), QStringList{QStringLiteral("Zrušit doklad a vrátit zboží na sklad?")});
    // The window closes on either answer.
    QVERIFY(!w->isVisible());
    QTEST(m_company->storedRows(QStringLiteral("PokladnaEET")), "sales");
    QTEST(m_company->naSkl(card), "stock");
}

// Enter on "Tržba" presses the default OK: a new sale with nothing in it
// is not stored under a number.
void TstSaleWindow::enterOnAnEmptyNewSaleStoresNothing()
{
    // With Zadání off, Tržba is current and OK is the default button.
    dm().Settings.Zadani = false;
    auto w = openWindow();
    QCOMPARE(w->PageControl->currentWidget(), w->tsTrzba);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!w->isVisible());
    QCOMPARE(m_company->storedRows(QStringLiteral("PokladnaEET")), 0);
    // The number for the next sale is not used up.
    QCOMPARE(dm().Settings.PristiCislo, 1);
}

// A VAT payer's keypad amount with no rate button pressed is not dropped:
// the cashier is asked for the rate and the amount stays on the display.
void TstSaleWindow::enterNeedsARate()
{
    // -1 presses no rate button.
    dm().Settings.DPHButton = -1;
    auto w = openWindow();
    m_log.shown.clear();
    play(*w, QStringLiteral("k:50 enter"));
    // kChooseRate is shown, and the amount is not dropped from the display.
    QCOMPARE(m_log.texts(), QStringList{sale::kChooseRate.toString()});
    QCOMPARE(w->edDisplay->text(), QStringLiteral("50"));
    // Pressing the second rate and Enter stores the 50 there.
    play(*w, QStringLiteral("rate:2 enter"));
    QCOMPARE(dm().TableEET->asMoney(QStringLiteral("Zaklad2")), Money::fromUnits(50));
    QCOMPARE(dm().TableEET->asMoney(QStringLiteral("Celkem")), Money::fromUnits(50));
}

void TstSaleWindow::itemsHaveTheRoomOnEveryTab_data()
{
    QTest::addColumn<bool>("platce");
    QTest::newRow("payer") << true;
    QTest::newRow("notPayer") << false;
}

void TstSaleWindow::itemsHaveTheRoomOnEveryTab()
{
    QFETCH(bool, platce);
    dm().Settings.PlatceDPH = platce;
    auto w = openWindow();
    // The size of the main window, the one a cashier sees first.
    w->resize(1002, 675);
    QCoreApplication::processEvents();

    // The list of items is as high on every tab and shows ten rows at
    // least: the tabs take what their fields need, not half the window.
    int height = -1;
    for (QWidget *tab : {w->tsZadani, w->tsTrzba, w->tsDalsi}) {
        w->PageControl->setCurrentWidget(tab);
        QCoreApplication::processEvents();
        // The rows that fit are the viewport height divided by one row's height, rounded down; for
        // example, 250 px at 24 px gives 10.
        const int rows = w->Grid->viewport()->height() / w->Grid->rowHeight();
        QVERIFY2(rows >= 10, qPrintable(QStringLiteral("%1: %2 rows").arg(tab->objectName()).arg(rows)));
        // Each tab's grid height must equal the previous tab's.
        if (height >= 0)
            QCOMPARE(w->Grid->height(), height);
        height = w->Grid->height();
    }

    // The amounts keep a width fit for an amount, with or without the VAT
    // fields beside them.
    w->PageControl->setCurrentWidget(w->tsTrzba);
    QCoreApplication::processEvents();
    for (const char *column : {"Cislo", "Celkem", "KNaslCerpani", "NaslCerpani"}) {
        const widgets::ColumnEdit *e = w->edit(QString::fromLatin1(column));
        // The edit must be narrower than a third of the window, yet wide enough for "99 999
        // 999,99" in its own font.
        QVERIFY2(e->width() < w->width() / 3, qPrintable(QStringLiteral("%1: %2 px").arg(column).arg(e->width())));
        QVERIFY(e->width() >= e->fontMetrics().horizontalAdvance(QStringLiteral("99 999 999,99")));
    }
}

QTEST_MAIN(TstSaleWindow)
#include "tst_salewindow.moc"
