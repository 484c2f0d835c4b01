/*
 * Tests the stock window over a test company seeded with four cards. It covers the menus and
 * shortcuts, the sort order kept in the company settings, the search box, and Enter and double
 * click in manage and pick modes. It also covers the card and goods receipt dialogs, receipts by
 * bar code, and the movement page. A dialog opened from inside the window is handled by a
 * whenShown callback registered before the action that opens it. m_company answers question boxes
 * from answer and logs every box in shown. Stock levels are read back through naSkl, which
 * refreshes and relocates the cards table and so also moves the current card.
 */
#include "sale/ui/testcompany.h"

#include "core/error.h"
#include "widgets/numberedit.h"
#include "widgets/searchedit.h"
#include "widgets/tablegrid.h"
#include "settings/companysettings.h"
#include "stock/ui/movementmodel.h"
#include "stock/ui/stockcarddialog.h"
#include "stock/ui/goodsreceiptdialog.h"
#include "stock/ui/stockwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace kasolka;
using stock::StockCardDialog;
using stock::GoodsReceiptDialog;
using stock::StockWindow;
using test::whenShown;
using widgets::MessageBoxes;

namespace {

// One seed card for the stock table; naSkl is the starting stock that receipt tests count from,
// for example K1 starts at 10.
struct Card
{
    // K2's EAN holds a quote, a percent sign and a backslash so that the bar code lookup must
    // treat them literally. K3 and K4 share DVOJI to produce the case of two cards with one code.
    const char *cislo;
    const char *nazev;
    const char *ean;
    double naSkl;
};

// By number: K1, K2, K3, K4. By name: Cukr, Mouka, Olej, Sůl.
const Card kCards[] = {
    {"K1", "Mouka hladká", "8590001234567", 10},
    {"K2", "Cukr krupice", "O'1%\\", 4},
    {"K3", "Sůl", "DVOJI", 0},
    {"K4", "Olej", "DVOJI", 2},
};

// Lists a menu's entries, marking each submenu with " >" so a plain action and a submenu with the
// same text differ. A separator would appear as an empty entry, so every list compared in menus
// assumes there are none.
QStringList menuEntries(const QMenu *menu)
{
    QStringList entries;
    for (const QAction *a : menu->actions())
        entries << (a->menu() ? a->text() + QStringLiteral(" >") : a->text());
    return entries;
}

} // namespace

class TstStockWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menus();
    void sortOrder_data();
    void sortOrder();
    void noCompanyKeyNoWindow();
    void search_data();
    void search();
    void enterAndDoubleClick_data();
    void enterAndDoubleClick();
    void pickFromStock();
    void cardDialog_data();
    void cardDialog();
    void barCodeEnterStaysInTheCardDialog();
    void deletingACardKeepsItsReceipts();
    void receiptSequence();
    void receiptListShowsEveryCard();
    void receiptByBarCode_data();
    void receiptByBarCode();
    void barCodeEnterDoesNotCloseThePicker();
    void movementPage();
    void movementPageWithoutCards();

private:
    data::Table &cards() const { return *m_company.data->TableSkladEET; }
    data::Table &receipts() const { return *m_company.data->TablePrijemEET; }
    // Returns -1 when no card has that number, so a missing card fails any comparison with a real
    // stock level.
    double naSkl(const QString &cislo) const;
    // A receipt through the window's dialog; checks the date it proposes.
    void receive(StockWindow &window, void (StockWindow::*action)(), double mnozstvi, const QDate &proposed,
                 const QDate &datum);

    // The company opened in init; its shown list and answer value are read and set by the tests to
    // check message boxes.
    test::TestCompany m_company;
};

void TstStockWindow::init()
{
    // The counts checked later (4 cards, 5 after a new card, 3 after a delete) assume open leaves
    // the stock table empty before these four are appended.
    m_company.open();
    for (const Card &c : kCards) {
        cards().append();
        cards().setValue(QStringLiteral("Cislo"), QString::fromUtf8(c.cislo));
        cards().setValue(QStringLiteral("Nazev"), QString::fromUtf8(c.nazev));
        cards().setValue(QStringLiteral("EAN"), QString::fromUtf8(c.ean));
        cards().setValue(QStringLiteral("NaSkl"), c.naSkl);
        cards().post();
    }
    // pickFromStock and the edited-card row of cardDialog expect this current card to be K1.
    cards().first();
}

void TstStockWindow::cleanup()
{
    m_company.close();
}

double TstStockWindow::naSkl(const QString &cislo) const
{
    cards().refresh();
    if (!cards().locate(QStringLiteral("Cislo"), cislo))
        return -1;
    return cards().asFloat(QStringLiteral("NaSkl"));
}

void TstStockWindow::menus()
{
    StockWindow window(*m_company.data, StockWindow::Mode::Manage);
    // Record menu entries, then the action menu, whose three entries are receipt, import and
    // update.
    QCOMPARE(menuEntries(window.mnuZaznam),
             (QStringList{"Nový záznam", "Zruš záznam", "Oprav záznam", "Export do Excelu"}));
    QCOMPARE(menuEntries(window.mnuAkce), (QStringList{"Příjem na sklad", "Import do skladu ze souboru",
                                                       "Aktualizace stavů na skladě ze souboru"}));
    const QStringList reports{"Přehled skladových karet", "Přehled zboží pod minimem", "Doplnění zboží na maximum",
                              "Inventura"};
    // The print menu lists the four reports followed by a Náhledy submenu, which repeats the same
    // four reports.
    QCOMPARE(menuEntries(window.mnuTisky), reports + QStringList{"Náhledy >"});
    QCOMPARE(menuEntries(window.mnuNahledy), reports);
    QCOMPARE(menuEntries(window.PopupSklad), (QStringList{"Zruš záznam", "Oprav záznam", "Příjem na sklad"}));
    QCOMPARE(menuEntries(window.PopupPrijem), (QStringList{"Oprava příjemky", "Zrušení příjemky"}));
    // F2 new, F3 delete, F4 edit, F12 receipt.
    QCOMPARE(window.actNovy->shortcut(), QKeySequence(Qt::Key_F2));
    QCOMPARE(window.actZrus->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(window.actEdit->shortcut(), QKeySequence(Qt::Key_F4));
    QCOMPARE(window.actPrijem->shortcut(), QKeySequence(Qt::Key_F12));
    QStringList pages;
    for (int i = 0; i < window.PageControl->count(); ++i)
        pages << window.PageControl->tabText(i);
    // Three pages in this order: the stock list, the card's movements and the receipts.
    QCOMPARE(pages, (QStringList{"Sklad", "Pohyb na kartě zboží", "Příjemky do skladu"}));
    window.reject();
}

void TstStockWindow::sortOrder_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("orderBefore");
    QTest::addColumn<QString>("order");
    // stored is the RazeniSklad value written before the window opens; orderBefore is the index
    // set on the table beforehand; order is what the window must leave. A value other than 0 or 1
    // keeps orderBefore.
    QTest::newRow("0 by number") << 0 << "Nazev" << "Cislo";
    QTest::newRow("1 by name") << 1 << "Cislo" << "Nazev";
    QTest::newRow("another value leaves the order") << 2 << "Nazev" << "Nazev";
}

void TstStockWindow::sortOrder()
{
    QFETCH(int, stored);
    QFETCH(QString, orderBefore);
    QFETCH(QString, order);
    const QString key = settings::companyKey(m_company.name);
    // The setting must be written before the window is constructed, because the order checked at
    // 318 is the one the window applied when it opened.
    m_company.store->writeInteger(key, QStringLiteral("RazeniSklad"), stored);
    cards().setIndexName(orderBefore);
    {
        StockWindow window(*m_company.data, StockWindow::Mode::Manage);
        QCOMPARE(cards().indexName(), order);
        // A change of the box applies at once and stays after closing.
        window.cbRazeni->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt emits only on user interaction, so the
        // signal is emitted by hand to reach the window's handler.
        emit window.cbRazeni->activated(1);
        QCOMPARE(cards().indexName(), QStringLiteral("Nazev"));
        window.reject();
    }
    // After the window is destroyed, the table keeps the name order and the setting holds 1, the
    // box's last choice.
    QCOMPARE(cards().indexName(), QStringLiteral("Nazev"));
    QCOMPARE(m_company.store->readInteger(key, QStringLiteral("RazeniSklad")), 1);
}

void TstStockWindow::noCompanyKeyNoWindow()
{
    // With Settings.DataBase empty, the constructor must throw core::Error with the registry
    // failure message; reaching QFAIL means the window was built.
    m_company.data->Settings.DataBase.clear();
    try {
        StockWindow window(*m_company.data, StockWindow::Mode::Manage);
        QFAIL("the window opened");
    } catch (const core::Error &e) {
        QCOMPARE(e.message(), settings::kRegistryOpenFailed.toString());
    }
}

void TstStockWindow::search_data()
{
    QTest::addColumn<int>("sort");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    // Each row types into the search box with the card K2 current. The selection starts at the
    // length typed: "SŮ" has 2 characters, so "Sůl" shows "l" selected; "zzz" has 3, so K2's name
    // "Cukr krupice" shows "r krupice" selected.
    QTest::addColumn<QString>("row"); // the current card's number afterwards

    QTest::newRow("number") << 0 << "k3" << "K3" << "" << "K3";
    QTest::newRow("name in other letter case") << 1 << "SŮ" << "Sůl" << "l" << "K3";
    // A search with no match restores the current card's name and leaves K2 current.
    QTest::newRow("no match keeps the card") << 1 << "zzz" << "Cukr krupice" << "r krupice" << "K2";
}

void TstStockWindow::search()
{
    QFETCH(int, sort);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(QString, row);
    // sort is written before the window opens, so the search runs against that order: by number in
    // the first row, by name in the others.
    m_company.store->writeInteger(settings::companyKey(m_company.name), QStringLiteral("RazeniSklad"), sort);
    StockWindow window(*m_company.data, StockWindow::Mode::Manage);
    // K2 is made current after the window opens, because the row without a match must show that
    // the card stays unchanged.
    QVERIFY(cards().locate(QStringLiteral("Cislo"), QStringLiteral("K2")));
    window.edHledat->setText(typed);
    window.edHledat->search();
    QCOMPARE(window.edHledat->text(), text);
    QCOMPARE(window.edHledat->selectedText(), selected);
    QCOMPARE(cards().asString(QStringLiteral("Cislo")), row);
    window.reject();
}

void TstStockWindow::enterAndDoubleClick_data()
{
    QTest::addColumn<bool>("pick");
    QTest::addColumn<bool>("doubleClick");
    // In manage mode, Enter and double click open the card dialog for the current card, and the
    // window stays open. In pick mode, both close the window as accepted without opening the
    // dialog.
    QTest::newRow("manage, Enter edits") << false << false;
    QTest::newRow("manage, double click edits") << false << true;
    QTest::newRow("pick, Enter chooses") << true << false;
    QTest::newRow("pick, double click chooses") << true << true;
}

void TstStockWindow::enterAndDoubleClick()
{
    QFETCH(bool, pick);
    QFETCH(bool, doubleClick);
    StockWindow window(*m_company.data, pick ? StockWindow::Mode::Pick : StockWindow::Mode::Manage);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The use button is visible only in pick mode.
    QCOMPARE(window.btnPouzit->isVisibleTo(&window), pick);
    QVERIFY(cards().locate(QStringLiteral("Cislo"), QStringLiteral("K2")));
    // The grid must point at K2 before the mouse path, which clicks the cell at the grid's current
    // index.
    window.GridSklad->followTable();

    bool edited = false;
    // The callback runs only if a card dialog appears and then sets edited; it also checks that
    // the dialog edits K2.
    whenShown<StockCardDialog>([](StockCardDialog *d) {
        QCOMPARE(d->edCislo->text(), QStringLiteral("K2"));
        d->reject();
    }, &edited);
    if (doubleClick) {
        const QRect cell = window.GridSklad->visualRect(window.GridSklad->currentIndex());
        QTest::mouseClick(window.GridSklad->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(window.GridSklad->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
        window.GridSklad->setFocus();
        QTest::keyClick(window.GridSklad, Qt::Key_Return);
    }
    QCOMPARE(edited, !pick);
    // In manage mode the window is not closed, so result() keeps its initial 0.
    QCOMPARE(window.result(), pick ? int(QDialog::Accepted) : 0);
    QCOMPARE(window.isVisible(), !pick);
}

void TstStockWindow::pickFromStock()
{
    // Edits the current card, K1 after init, so that every field copied into the record has a
    // known value: prices 11 to 15, MJ "kg".
    cards().edit();
    cards().setValue(QStringLiteral("MinMnoz"), 1.5);
    cards().setValue(QStringLiteral("MaxMnoz"), 20.0);
    cards().setValue(QStringLiteral("Inventura"), 9.0);
    for (int i = 1; i <= 5; ++i)
        cards().setValue(QStringLiteral("ProdCena%1").arg(i), 10.0 + i);
    cards().setValue(QStringLiteral("MJ"), QStringLiteral("kg"));
    cards().post();

    data::tSkladRec rec;
    // PickFromStock shows its own window, so the click on the use button is queued through
    // whenShown before the call.
    whenShown<StockWindow>([](StockWindow *w) { w->btnPouzit->click(); });
    QVERIFY(stock::PickFromStock(nullptr, rec));
    QCOMPARE(rec.IdSkladEET, cards().asInteger(QStringLiteral("IdSkladEET")));
    QCOMPARE(rec.Cislo, QStringLiteral("K1"));
    QCOMPARE(rec.Nazev, QStringLiteral("Mouka hladká"));
    QCOMPARE(rec.NaSkl, 10.0);
    QCOMPARE(rec.MinMnoz, 1.5);
    QCOMPARE(rec.MaxMnoz, 20.0);
    QCOMPARE(rec.Inventura, 9.0);
    // ProdCena is zero-based in the record: ProdCena[0] holds field ProdCena1 = 10 + 1 = 11, and
    // ProdCena[4] holds ProdCena5 = 15.
    QCOMPARE(rec.ProdCena[0], 11.0);
    QCOMPARE(rec.ProdCena[4], 15.0);
    // Typ was never set here, yet the record carries this class for K1.
    QCOMPARE(rec.Typ, QStringLiteral("A Základní sazba"));
    QCOMPARE(rec.MJ, QStringLiteral("kg"));
    QCOMPARE(rec.EAN, QStringLiteral("8590001234567"));

    data::tSkladRec untouched;
    untouched.Cislo = QStringLiteral("x");
    // Closing without choosing returns false and must leave the record as it was, shown by the "x"
    // kept in Cislo.
    whenShown<StockWindow>([](StockWindow *w) { w->btnZavrit->click(); });
    QVERIFY(!stock::PickFromStock(nullptr, untouched));
    QCOMPARE(untouched.Cislo, QStringLiteral("x"));
}

void TstStockWindow::cardDialog_data()
{
    QTest::addColumn<bool>("platce");
    QTest::addColumn<bool>("newCard");
    QTest::addColumn<QStringList>("classes");
    // A VAT payer is offered the ten classes A to J; a non-payer only I, J and Z.
    const QStringList payer{"A Základní sazba",        "B Snížená sazba 1",        "C Snížená sazba 2",
                            "D Osvobozeno",            "E Cestovní služba",        "F Použité zboží základní",
                            "G Použité zboží snížená 1", "H Použité zboží snížená 2", "I K následnému čerpání",
                            "J Následné čerpání"};
    const QStringList nonPayer{"I K následnému čerpání", "J Následné čerpání", "Z BEZ DPH"};
    QTest::newRow("payer, new card") << true << true << payer;
    QTest::newRow("non-payer, new card") << false << true << nonPayer;
    QTest::newRow("payer, edited card") << true << false << payer;
}

void TstStockWindow::cardDialog()
{
    QFETCH(bool, platce);
    QFETCH(bool, newCard);
    QFETCH(QStringList, classes);
    // PlatceDPH is set before the window opens the card dialog, which builds its list of classes
    // from it.
    m_company.data->Settings.PlatceDPH = platce;
    StockWindow window(*m_company.data, StockWindow::Mode::Manage);
    QStringList offered;
    whenShown<StockCardDialog>([&](StockCardDialog *d) {
        for (int i = 0; i < d->cbTyp->count(); ++i)
            offered << d->cbTyp->itemText(i);
        // A new card starts with unit "ks" and the first class for payers or Z for non-payers; it
        // is given number K9 because the other rows edit K1.
        if (newCard) {
            QCOMPARE(d->edMJ->text(), QStringLiteral("ks"));
            QCOMPARE(d->cbTyp->currentText(), platce ? QStringLiteral("A Základní sazba") : QStringLiteral("Z BEZ DPH"));
            d->edCislo->setText(QStringLiteral("K9"));
        }
        d->edNazev->setText(QStringLiteral("Droždí"));
        // An empty stock field is saved as 0, and "12,50" with a decimal comma as 12.5.
        // edProdCena[2] maps to the field ProdCena3.
        d->edNaSkl->setText(QString()); // empty stores 0
        d->edProdCena[2]->setText(QStringLiteral("12,50"));
        d->edEAN->setText(QStringLiteral("123"));
        d->btnOK->click();
    });
    (newCard ? window.actNovy : window.actEdit)->trigger();
    QCOMPARE(offered, classes);
    QVERIFY(!cards().isEditing());
    // Only a new card adds a record: 4 + 1 = 5. In both cases the table ends on the saved card and
    // is no longer in edit mode.
    QCOMPARE(cards().recordCount(), qint64(newCard ? 5 : 4));
    QCOMPARE(cards().asString(QStringLiteral("Cislo")), newCard ? QStringLiteral("K9") : QStringLiteral("K1"));
    QCOMPARE(cards().asString(QStringLiteral("Nazev")), QStringLiteral("Droždí"));
    QCOMPARE(cards().asFloat(QStringLiteral("NaSkl")), 0.0);
    QCOMPARE(cards().asFloat(QStringLiteral("ProdCena3")), 12.5);
    QCOMPARE(cards().asString(QStringLiteral("EAN")), QStringLiteral("123"));
    window.reject();
}

void TstStockWindow::barCodeEnterStaysInTheCardDialog()
{
    cards().edit();
    // The dialog is built directly over a table already put in edit mode, so that the effect of
    // Enter can be checked without the window.
    StockCardDialog dialog(cards(), true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // OK is the default button except while the bar code field has focus, so the Return that a
    // scanner sends after a code does not close the dialog.
    QVERIFY(dialog.btnOK->isDefault());
    dialog.edEAN->setFocus();
    dialog.edEAN->clear();
    QVERIFY(!dialog.btnOK->isDefault());
    QTest::keyClicks(dialog.edEAN, QStringLiteral("8594000000019"));
    QTest::keyClick(dialog.edEAN, Qt::Key_Return); // what the reader sends
    QVERIFY(dialog.isVisible());
    QVERIFY(cards().isEditing());

    dialog.edNazev->setFocus();
    // With focus back in another field, OK is the default again and Return accepts, keeping the
    // scanned code.
    QVERIFY(dialog.btnOK->isDefault());
    QTest::keyClick(dialog.edNazev, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(cards().asString(QStringLiteral("EAN")), QStringLiteral("8594000000019"));
}

void TstStockWindow::deletingACardKeepsItsReceipts()
{
    StockWindow window(*m_company.data, StockWindow::Mode::Manage);
    // A receipt with only a quantity set; it must survive deleting the current card.
    receipts().append();
    receipts().setValue(QStringLiteral("Mnozstvi"), 3.0);
    receipts().post();
    // The first delete is answered No and must keep all four cards.
    m_company.answer = false;
    window.actZrus->trigger();
    QCOMPARE(cards().recordCount(), qint64(4));
    m_company.answer = true;
    window.actZrus->trigger();
    // Both attempts asked the same question; only the second, answered Yes, removed a card,
    // leaving 3.
    QCOMPARE(m_company.shown.size(), 2);
    QCOMPARE(m_company.shown[1].text, QStringLiteral("Opravdu mám záznam smazat?"));
    QCOMPARE(cards().recordCount(), qint64(3));
    QCOMPARE(receipts().recordCount(), qint64(1));
    // The receipt grid still lists the receipt after its card is gone.
    QCOMPARE(window.GridPrijem->tableModel()->rowCount(), 1);
    window.reject();
}

void TstStockWindow::receive(StockWindow &window, void (StockWindow::*action)(), double mnozstvi, const QDate &proposed,
                             const QDate &datum)
{
    bool seen = false;
    // The dialog names the card received: the current one.
    const QString cislo = cards().asString(QStringLiteral("Cislo"));
    const QString nazev = cards().asString(QStringLiteral("Nazev"));
    whenShown<GoodsReceiptDialog>([=](GoodsReceiptDialog *d) {
        QCOMPARE(d->lbCislo->text(), cislo);
        QCOMPARE(d->lbNazev->text(), nazev);
        QCOMPARE(d->edDatum->date(), proposed);
        QCOMPARE(QApplication::focusWidget(), d->edMnozstvi);
        d->edDatum->setDate(datum);
        // The dialog expects a decimal comma, so 2.5 is typed as "2,5" and 5 as "5".
        d->edMnozstvi->setText(QString::number(mnozstvi).replace(u'.', u','));
        d->edCena->setText(QStringLiteral("100"));
        d->btnOK->click();
    }, &seen);
    (window.*action)();
    QVERIFY(seen);
}

void TstStockWindow::receiptSequence()
{
    const QDate today = QDate::currentDate();
    const QDate march(2024, 3, 4);
    StockWindow window(*m_company.data, StockWindow::Mode::Manage);
    QVERIFY(cards().locate(QStringLiteral("Cislo"), QStringLiteral("K1")));

    // The first receipt since start proposes the start date, the next one
    // the date of the one before.
    receive(window, &StockWindow::newReceipt, 5, today, march);
    // Each receipt adds its quantity to the card: 10 + 5 = 15, then + 3 = 18. The receipt stores
    // the card's number and name in the accented fields Číslo and Název.
    QCOMPARE(naSkl(QStringLiteral("K1")), 15.0);
    QCOMPARE(receipts().asString(QStringLiteral("Číslo")), QStringLiteral("K1"));
    QCOMPARE(receipts().asString(QStringLiteral("Název")), QStringLiteral("Mouka hladká"));
    QVERIFY(cards().locate(QStringLiteral("Cislo"), QStringLiteral("K1")));
    // The second new receipt proposes the date the first was given, 4 March, not today.
    receive(window, &StockWindow::newReceipt, 3, march, march.addDays(1));
    QCOMPARE(naSkl(QStringLiteral("K1")), 18.0);

    // From 5 to 3 lowers the stock by 2; deleting a receipt of 3 by 3.
    QVERIFY(receipts().locate(QStringLiteral("Mnozstvi"), 5.0));
    // Editing proposes the receipt's own date. Changing 5 to 3 lowers the stock by 2 to 16, and
    // deleting the receipt of 3 that is then current lowers it to 13.
    receive(window, &StockWindow::editReceipt, 3, march, march);
    QCOMPARE(naSkl(QStringLiteral("K1")), 16.0);
    window.actDeletePrijem->trigger();
    QCOMPARE(m_company.shown.last().text, QStringLiteral("Opravdu mám záznam smazat?"));
    QCOMPARE(naSkl(QStringLiteral("K1")), 13.0);
    QCOMPARE(receipts().recordCount(), qint64(1));

    // Storno changes nothing.
    QVERIFY(cards().locate(QStringLiteral("Cislo"), QStringLiteral("K1")));
    whenShown<GoodsReceiptDialog>([](GoodsReceiptDialog *d) {
        d->edMnozstvi->setText(QStringLiteral("7"));
        d->btnStorno->click();
    });
    // Storno after typing 7 must change neither the stock nor the receipt count.
    window.actPrijem->trigger();
    QCOMPARE(naSkl(QStringLiteral("K1")), 13.0);
    QCOMPARE(receipts().recordCount(), qint64(1));
    window.reject();
}

void TstStockWindow::receiptListShowsEveryCard()
{
    StockWindow window(*m_company.data, StockWindow::Mode::Manage);
    // One receipt each for K1 and K3 must both appear in the list, not only the current card's.
    for (const char *cislo : {"K1", "K3"}) {
        QVERIFY(cards().locate(QStringLiteral("Cislo"), QString::fromLatin1(cislo)));
        receive(window, &StockWindow::newReceipt, 1, QDate::currentDate(), QDate::currentDate());
    }
    const data::TableModel *list = window.GridPrijem->tableModel();
    QCOMPARE(list->rowCount(), 2);
    QStringList titles;
    for (int c = 0; c < list->columnCount(); ++c)
        titles << list->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(titles, (QStringList{"Datum", "Číslo", "Název", "Množství", "Cena"}));
    QStringList numbers;
    for (int r = 0; r < list->rowCount(); ++r)
        numbers << list->data(list->index(r, 1), Qt::DisplayRole).toString();
    // Rows are sorted first because the list's order is not part of what is checked.
    numbers.sort();
    QCOMPARE(numbers, (QStringList{"K1", "K3"}));
    window.reject();
}

void TstStockWindow::receiptByBarCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error"); // empty: the receipt dialog opens
    QTest::addColumn<QString>("card");  // the card received

    // code is typed into the window's bar code field; error is the expected message box text; card
    // is the number received.
    QTest::newRow("one card") << "8590001234567" << QString() << "K1";
    // Matching is exact and case-sensitive: "dvoji" finds nothing, and "%" is not a wildcard even
    // though one card's code contains it.
    QTest::newRow("quote, percent and backslash") << "O'1%\\" << QString() << "K2";
    QTest::newRow("no card") << "0000000000000" << "Čárový kód ve skladu neexistuje." << QString();
    QTest::newRow("case counts") << "dvoji" << "Čárový kód ve skladu neexistuje." << QString();
    QTest::newRow("a pattern finds nothing") << "%" << "Čárový kód ve skladu neexistuje." << QString();
    QTest::newRow("two cards") << "DVOJI" << "Ve skladu je víc karet s tímto čárovým kódem." << QString();
}

void TstStockWindow::receiptByBarCode()
{
    QFETCH(QString, code);
    QFETCH(QString, error);
    QFETCH(QString, card);
    StockWindow window(*m_company.data, StockWindow::Mode::Manage);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // K4 is made current first, so a failed lookup must leave K4 current, while a match moves to
    // the found card.
    QVERIFY(cards().locate(QStringLiteral("Cislo"), QStringLiteral("K4")));
    window.edEAN->setText(code);
    window.edEAN->setFocus();

    bool opened = false;
    // The callback gives a quantity of 2 and confirms, so a match creates exactly one receipt.
    whenShown<GoodsReceiptDialog>([](GoodsReceiptDialog *d) {
        d->edMnozstvi->setText(QStringLiteral("2"));
        d->btnOK->click();
    }, &opened);
    QTest::keyClick(window.edEAN, Qt::Key_Return);
    QCOMPARE(opened, error.isEmpty());
    if (error.isEmpty()) {
        QVERIFY(m_company.shown.isEmpty());
        // The code stays, ready to be replaced by the next one read.
        QCOMPARE(window.edEAN->text(), code);
        QCOMPARE(window.edEAN->selectedText(), code);
        QCOMPARE(cards().asString(QStringLiteral("Cislo")), card);
        QCOMPARE(receipts().recordCount(), qint64(1));
        QCOMPARE(receipts().asString(QStringLiteral("Číslo")), card);
    } else {
        QCOMPARE(m_company.shown.size(), 1);
        QCOMPARE(m_company.shown[0].kind, MessageBoxes::Kind::Error);
        QCOMPARE(m_company.shown[0].text, error);
        // On an error the field is cleared and no receipt is made.
        QCOMPARE(window.edEAN->text(), QString());
        QCOMPARE(cards().asString(QStringLiteral("Cislo")), QStringLiteral("K4"));
        QCOMPARE(receipts().recordCount(), qint64(0));
    }
    // Every path, match or error, must leave the lookup query closed.
    QVERIFY(!m_company.data->Query.isOpen());
    window.reject();
}

void TstStockWindow::barCodeEnterDoesNotCloseThePicker()
{
    StockWindow window(*m_company.data, StockWindow::Mode::Pick);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.edEAN->setFocus();
    // An empty field looks nothing up and shows no box; an unknown code shows one error. Neither
    // closes the picker nor sets a result.
    QTest::keyClick(window.edEAN, Qt::Key_Return); // empty: nothing to look up
    window.edEAN->setText(QStringLiteral("0000000000000"));
    QTest::keyClick(window.edEAN, Qt::Key_Return);
    QCOMPARE(m_company.shown.size(), 1);
    QVERIFY(window.isVisible());
    QCOMPARE(window.result(), 0);
    window.reject();
}

void TstStockWindow::movementPage()
{
    // K1: a sale of 2 on 1 March, a receipt of 5 on 4 March; K2: a sale.
    auto sell = [&](const QString &cislo, const QDateTime &datum, double mnozstvi) {
        QVERIFY(cards().locate(QStringLiteral("Cislo"), cislo));
        const int card = cards().asInteger(QStringLiteral("IdSkladEET"));
        m_company.data->TableEET->append();
        m_company.data->TableEET->setValue(QStringLiteral("Datum"), datum);
        m_company.data->TableEET->post();
        m_company.data->TablePolEET->append();
        m_company.data->RememberedCard = card;
        m_company.data->TablePolEET->setValue(QStringLiteral("IdSkladEET"), card);
        m_company.data->TablePolEET->setValue(QStringLiteral("Mnozstvi"), mnozstvi);
        m_company.data->TablePolEET->setValue(QStringLiteral("Cena"), 40.0);
        m_company.data->TablePolEET->post();
        m_company.data->TableEET->post();
    };
    sell(QStringLiteral("K1"), QDateTime(QDate(2024, 3, 1), QTime(9, 30)), 2);
    sell(QStringLiteral("K2"), QDateTime(QDate(2024, 3, 2), QTime(9, 30)), 1);
    StockWindow window(*m_company.data, StockWindow::Mode::Manage);
    QVERIFY(cards().locate(QStringLiteral("Cislo"), QStringLiteral("K1")));
    receive(window, &StockWindow::newReceipt, 5, QDate::currentDate(), QDate(2024, 3, 4));
    // The movement list is filled only when its page is entered, so it is still empty right after
    // the receipt.
    QCOMPARE(window.Pohyb->rowCount(), 0); // filled only on its page

    QVERIFY(cards().locate(QStringLiteral("Cislo"), QStringLiteral("K1")));
    window.PageControl->setCurrentWidget(window.tsPohyb);
    QStringList rows;
    for (int r = 0; r < window.Pohyb->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < window.Pohyb->columnCount(); ++c)
            cells << window.Pohyb->data(window.Pohyb->index(r, c), Qt::DisplayRole).toString();
        rows << cells.join(u'|');
    }
    // Rows come newest first: the receipt of 4 March, shown without a time, then the sale of 1
    // March at 9:30. Quantities and prices use two decimals with a decimal comma, and the unit is
    // the default "ks".
    QCOMPARE(rows, (QStringList{QStringLiteral("4.3.2024|Příjem|5,00|ks|100,00"),
                                QStringLiteral("1.3.2024 9:30:00|Výdej|2,00|ks|40,00")}));
    // The movement query is closed once the list has been filled.
    QVERIFY(!m_company.data->QueryPohyb.isOpen());

    // Leaving the page empties the list; it belongs to the card current
    // when the page is entered.
    window.PageControl->setCurrentWidget(window.tsSklad);
    QCOMPARE(window.Pohyb->rowCount(), 0);
    QVERIFY(cards().locate(QStringLiteral("Cislo"), QStringLiteral("K2")));
    window.PageControl->setCurrentWidget(window.tsPohyb);
    // Re-entering the page with K2 current lists K2's single sale.
    QCOMPARE(window.Pohyb->rowCount(), 1);
    window.reject();
}

void TstStockWindow::movementPageWithoutCards()
{
    // A sale item without a card must not show up for "no card".
    m_company.data->TableEET->append();
    // A sale header and one item whose card id is 0.
    m_company.data->TableEET->post();
    m_company.data->TablePolEET->append();
    m_company.data->TablePolEET->setValue(QStringLiteral("IdSkladEET"), 0);
    m_company.data->TablePolEET->post();
    // All cards are removed before the window opens, so no card is current.
    while (!cards().isEmpty())
        cards().remove();
    StockWindow window(*m_company.data, StockWindow::Mode::Manage);
    window.PageControl->setCurrentWidget(window.tsPohyb);
    QCOMPARE(window.Pohyb->rowCount(), 0);
    // Nothing to receive without a card.
    bool opened = false;
    whenShown<GoodsReceiptDialog>([](GoodsReceiptDialog *d) { d->reject(); }, &opened);
    // Without a card, the receipt action must not open the dialog at all.
    window.actPrijem->trigger();
    QVERIFY(!opened);
    QCOMPARE(receipts().recordCount(), qint64(0));
    window.reject();
}

QTEST_MAIN(TstStockWindow)
#include "tst_stockwindow.moc"
