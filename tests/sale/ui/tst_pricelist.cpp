/*
 * Tests the price-list window and its row dialog against a test company whose price-list table is
 * seeded with the five kRows before each test and closed after it. Each test builds a
 * PriceListWindow or PriceListRowDialog on that table and drives it through widgets, actions, keys
 * and the search box. It then reads the outcome from the table's current row and row count, the
 * settings store, eet.ini and the messages the company records in shown. Dialogs that open modally
 * are handled by whenShown callbacks registered before the action that opens them. Replies to
 * questions come from m_company.answer.
 */
#include "testcompany.h"

#include "core/error.h"
#include "widgets/searchedit.h"
#include "widgets/tablegrid.h"
#include "sale/ui/pricelistwindow.h"
#include "sale/ui/pricelistrowdialog.h"
#include "widgets/numberedit.h"
#include "settings/companysettings.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kasolka;
using sale::PriceListWindow;
using sale::PriceListRowDialog;
using test::whenShown;
using widgets::MessageBoxes;

namespace {

// One seed row of the price list: the number (Cislo), the text and the price that init writes.
struct Row
{
    const char *cislo;
    const char *text;
    double cena;
};

// By number: 1, 10, 2, 20, 3. By text (code point order): Chléb, Mýdlo,
// O'Brien…, Čaj, čokoláda.
const Row kRows[] = {
    {"1", "Mýdlo toaletní", 25.5},
    {"10", "čokoláda hořká", 32},
    {"2", "Čaj černý", 49.9},
    {"3", "O'Brien 100% \\ lomítko", 5.5},
    {"20", "Chléb kmínový", 39},
};

} // namespace

class TstPriceList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sortOrder_data();
    void sortOrder();
    void sortOrderWithoutTheCompanyKey();
    void search_data();
    void search();
    void typingWaitsForThePause();
    void emptySearchDoesNothing();
    void upAndDownMoveTheList();
    void enterAndDoubleClick_data();
    void enterAndDoubleClick();
    void enterInTheSearchBoxRunsAPendingSearch();
    void pickFromPriceList_data();
    void pickFromPriceList();
    void rowDialogClasses_data();
    void rowDialogClasses();
    void rowDialogPostsOrCancels_data();
    void rowDialogPostsOrCancels();
    void wrongPriceKeepsTheDialogOpen();
    void editOnAnEmptyListStartsARow();
    void deleteAsks_data();
    void deleteAsks();

private:
    // Number of the row the table is on; searches, keys and dialogs are judged by where they leave
    // it.
    QString current() const { return m_company.data->TableCenikEET->asString(QStringLiteral("Cislo")); }
    qint64 count() const { return m_company.data->TableCenikEET->recordCount(); }
    // Writes the text as eet.ini in the company folder; sortOrder uses it as the older place for
    // the RazeniCenik setting, read only when the store has no value.
    void writeIni(const QString &text);

    test::TestCompany m_company;
};

// Opens the company and posts the kRows in their order. After first() row "1" is current, which
// pickFromPriceList and rowDialogPostsOrCancels rely on without locating it.
void TstPriceList::init()
{
    m_company.open();
    data::Table *t = m_company.data->TableCenikEET;
    for (const Row &r : kRows) {
        t->append();
        t->setValue(QStringLiteral("Cislo"), QString::fromUtf8(r.cislo));
        t->setValue(QStringLiteral("Text"), QString::fromUtf8(r.text));
        t->setValue(QStringLiteral("Cena"), r.cena);
        t->post();
    }
    t->first();
}

void TstPriceList::cleanup()
{
    // Each test's init opens and seeds the table again, so no row added, edited or deleted here
    // reaches the next test.
    m_company.close();
}

void TstPriceList::writeIni(const QString &text)
{
    QFile ini(m_company.folder + QStringLiteral("/eet.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(text.toUtf8());
}

void TstPriceList::sortOrder_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: no value in the store
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("orderBefore");
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("box");

    // Each row gives the value stored under RazeniCenik, the eet.ini text, the order set before
    // opening, the order expected after opening and the box index expected. A value of 0 maps to
    // Cislo and box 0, and 1 maps to Text and box 1.
    QTest::newRow("0 sorts by number") << QVariant(0) << QString() << "Text" << "Cislo" << 0;
    QTest::newRow("1 sorts by text") << QVariant(1) << QString() << "Cislo" << "Text" << 1;
    // 7 is neither 0 nor 1, so the order set before ("Text") stays, the box shows nothing (-1),
    // and that -1 is what gets stored at closing.
    QTest::newRow("another value leaves the order") << QVariant(7) << QString() << "Text" << "Text" << -1;
    // The store says 0 and the file says 1: the order follows the store.
    QTest::newRow("the store wins over the older file") << QVariant(0) << "[eet]\nRazeniCenik=1\n" << "Text" << "Cislo" << 0;
    QTest::newRow("the older file when the store has none")
        << QVariant() << "[eet]\nRazeniCenik=1\n" << "Cislo" << "Text" << 1;
    QTest::newRow("neither: by number") << QVariant() << QString() << "Text" << "Cislo" << 0;
}

void TstPriceList::sortOrder()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, ini);
    QFETCH(QString, orderBefore);
    QFETCH(QString, order);
    QFETCH(int, box);
    // The setting is read and written under the company's key in the store.
    const QString key = settings::companyKey(m_company.name);
    if (stored.isValid())
        m_company.store->writeInteger(key, QStringLiteral("RazeniCenik"), stored.toInt());
    if (!ini.isEmpty())
        writeIni(ini);
    // The opposite order is set first, so the check after opening shows that the window changed
    // the order and did not merely find it.
    m_company.data->TableCenikEET->setIndexName(orderBefore);

    {
        // The window lives in its own block, so it is closed and destroyed before the stored value
        // is read back.
        PriceListWindow window(*m_company.data, true);
        QCOMPARE(m_company.data->TableCenikEET->indexName(), order);
        QCOMPARE(window.cbRazeni->currentIndex(), box);
        window.reject();
    }
    // What the box shows is stored at closing.
    QCOMPARE(m_company.store->readInteger(key, QStringLiteral("RazeniCenik")), box);
    // None of these cases may show a message.
    QVERIFY(m_company.shown.isEmpty());
}

void TstPriceList::sortOrderWithoutTheCompanyKey()
{
    // Clearing the database setting makes reading the sort setting fail with kRegistryOpenFailed.
    m_company.data->Settings.DataBase.clear();
    m_company.data->TableCenikEET->setIndexName(QStringLiteral("Text"));
    PriceListWindow window(*m_company.data, true);
    // The window opens in the order it had; the error was shown.
    QCOMPARE(m_company.data->TableCenikEET->indexName(), QStringLiteral("Text"));
    QCOMPARE(m_company.shown.size(), 1);
    QCOMPARE(m_company.shown[0].text, settings::kRegistryOpenFailed.toString());
    window.reject();
    // Storing the order at closing fails the same way, so a second message is shown.
    QCOMPARE(m_company.shown.size(), 2);
}

void TstPriceList::search_data()
{
    // The RazeniCenik value written before opening, 0 by number and 1 by text, decides which
    // column is searched.
    QTest::addColumn<int>("sort");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("row"); // the current row's number afterwards

    // Matching ignores letter case: "čA" finds "Čaj černý", the box takes the full text, and
    // everything after the two typed characters, "j černý", is selected.
    QTest::newRow("text in other letter case completes") << 1 << "čA" << "Čaj černý" << "j černý" << "2";
    QTest::newRow("number completes") << 0 << "2" << "2" << "" << "2";
    QTest::newRow("number, first of several") << 0 << "1" << "1" << "" << "1";
    QTest::newRow("whole text typed") << 1 << "chléb kmínový" << "Chléb kmínový" << "" << "20";
    // With no match the box shows the current row's text "Mýdlo toaletní", keeps as many
    // characters unselected as were typed (3, "Mýd") and selects the rest.
    QTest::newRow("no match keeps the current row and shows it")
        << 1 << "xyz" << "Mýdlo toaletní" << "lo toaletní" << "1";
    // Sorted by number, nothing starts with "1234567", so the box shows "1" and the cursor lands
    // at min(7, 1) = 1.
    QTest::newRow("longer than the value shown") << 0 << "1234567" << "1" << "" << "1";
    // This row and the next two show that the apostrophe, the percent sign and the backslash are
    // matched as plain characters.
    QTest::newRow("apostrophe") << 1 << "o'b" << "O'Brien 100% \\ lomítko" << "rien 100% \\ lomítko" << "3";
    QTest::newRow("percent") << 1 << "o'brien 100%" << "O'Brien 100% \\ lomítko" << " \\ lomítko" << "3";
    QTest::newRow("backslash") << 1 << "o'brien 100% \\" << "O'Brien 100% \\ lomítko" << " lomítko" << "3";
    // "%" matches nothing, so the box shows the current row's text with one character left
    // unselected.
    QTest::newRow("percent is no wildcard") << 1 << "%" << "Mýdlo toaletní" << "ýdlo toaletní" << "1";
}

void TstPriceList::search()
{
    QFETCH(int, sort);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(QString, row);
    m_company.store->writeInteger(settings::companyKey(m_company.name), QStringLiteral("RazeniCenik"), sort);
    PriceListWindow window(*m_company.data, false);
    // Row "1" is made current so that a search without a match has a known row to stay on.
    QVERIFY(m_company.data->TableCenikEET->locate(QStringLiteral("Cislo"), QStringLiteral("1")));

    window.edHledat->setText(typed);
    // search() is called directly, the same step the pause timer triggers when it runs out.
    window.edHledat->search();
    QCOMPARE(window.edHledat->text(), text);
    QCOMPARE(window.edHledat->selectedText(), selected);
    // The cursor sits after the typed characters, but never past the end of the text shown.
    QCOMPARE(window.edHledat->cursorPosition(), std::min(typed.size(), text.size()));
    QCOMPARE(current(), row);
    window.reject();
}

void TstPriceList::typingWaitsForThePause()
{
    // Sorted by text, so "ch" can complete to "Chléb kmínový".
    m_company.store->writeInteger(settings::companyKey(m_company.name), QStringLiteral("RazeniCenik"), 1);
    PriceListWindow window(*m_company.data, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(m_company.data->TableCenikEET->locate(QStringLiteral("Cislo"), QStringLiteral("1")));
    // The box's pause timer: 700 ms and single shot, so one search follows the last key.
    QTimer *timer = window.edHledat->timer();
    QCOMPARE(timer->interval(), 700);
    QVERIFY(timer->isSingleShot());

    QTest::keyClicks(window.edHledat, QStringLiteral("ch"));
    // Each character started the pause again; nothing was searched yet.
    QVERIFY(timer->isActive());
    QCOMPARE(current(), QStringLiteral("1"));
    QCOMPARE(window.edHledat->text(), QStringLiteral("ch"));

    window.edHledat->search(); // the pause ran out
    QCOMPARE(current(), QStringLiteral("20"));
    QCOMPARE(window.edHledat->text(), QStringLiteral("Chléb kmínový"));
    // The completion itself starts no search.
    QVERIFY(!timer->isActive());
    // Typing on replaces the completed part.
    QTest::keyClicks(window.edHledat, QStringLiteral("x"));
    // "x" replaces the selected completion "léb kmínový", leaving "Chx", and starts the pause
    // again.
    QCOMPARE(window.edHledat->text(), QStringLiteral("Chx"));
    QVERIFY(timer->isActive());
    window.reject();
}

void TstPriceList::emptySearchDoesNothing()
{
    PriceListWindow window(*m_company.data, false);
    QVERIFY(m_company.data->TableCenikEET->locate(QStringLiteral("Cislo"), QStringLiteral("2")));
    // With an empty box search() changes neither the text nor the current row.
    window.edHledat->search();
    QCOMPARE(window.edHledat->text(), QString());
    QCOMPARE(current(), QStringLiteral("2"));
    window.reject();
}

void TstPriceList::upAndDownMoveTheList()
{
    PriceListWindow window(*m_company.data, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.edHledat->setFocus();
    // By number the rows run 1, 10, 2, 20, 3, so Down from "10" reaches "2".
    QVERIFY(m_company.data->TableCenikEET->locate(QStringLiteral("Cislo"), QStringLiteral("10")));
    QTest::keyClick(window.edHledat, Qt::Key_Down);
    QCOMPARE(current(), QStringLiteral("2"));
    // Down also hands the focus to the grid.
    QCOMPARE(QApplication::focusWidget(), window.Grid);
    window.edHledat->setFocus();
    // Two presses of Up from "2" pass "10" and stop at "1".
    QTest::keyClick(window.edHledat, Qt::Key_Up);
    QTest::keyClick(window.edHledat, Qt::Key_Up);
    QCOMPARE(current(), QStringLiteral("1"));
    window.reject();
}

void TstPriceList::enterAndDoubleClick_data()
{
    // true opens the window for editing the price list; false opens it for picking a row.
    QTest::addColumn<bool>("browse");
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("browse, Enter edits") << true << false;
    QTest::newRow("browse, double click edits") << true << true;
    QTest::newRow("pick, Enter chooses") << false << false;
    QTest::newRow("pick, double click chooses") << false << true;
}

void TstPriceList::enterAndDoubleClick()
{
    QFETCH(bool, browse);
    QFETCH(bool, doubleClick);
    PriceListWindow window(*m_company.data, browse);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The Použít button is shown only when picking.
    QCOMPARE(window.btnPouzit->isVisibleTo(&window), !browse);
    QVERIFY(m_company.data->TableCenikEET->locate(QStringLiteral("Cislo"), QStringLiteral("2")));
    // The grid is brought to the table's row before its current index is used to find the cell to
    // click.
    window.Grid->followTable();

    bool edited = false;
    // The callback runs only if the row dialog opens; it checks that the dialog opened on row "2"
    // and sets edited.
    whenShown<PriceListRowDialog>([](PriceListRowDialog *d) {
        QCOMPARE(d->edCislo->text(), QStringLiteral("2"));
        d->reject();
    }, &edited);
    if (doubleClick) {
        const QRect cell = window.Grid->visualRect(window.Grid->currentIndex());
        // A view takes a double click on the row its first click pressed.
        QTest::mouseClick(window.Grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(window.Grid->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
        window.Grid->setFocus();
        QTest::keyClick(window.Grid, Qt::Key_Return);
    }
    // Only browsing opens the row dialog. Picking accepts the window instead, closing it with
    // Accepted, while browsing leaves it open with result 0.
    QCOMPARE(edited, browse);
    QCOMPARE(window.result(), browse ? 0 : int(QDialog::Accepted));
    QCOMPARE(window.isVisible(), browse);
    QCOMPARE(current(), QStringLiteral("2"));
}

void TstPriceList::enterInTheSearchBoxRunsAPendingSearch()
{
    // The list is sorted by text so that "chl" can match "Chléb kmínový".
    m_company.store->writeInteger(settings::companyKey(m_company.name), QStringLiteral("RazeniCenik"), 1);
    PriceListWindow window(*m_company.data, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.edHledat->setFocus();
    QTest::keyClicks(window.edHledat, QStringLiteral("chl"));
    QTest::keyClick(window.edHledat, Qt::Key_Return); // the default button "Použít"
    QCOMPARE(window.result(), int(QDialog::Accepted));
    // Enter ran the pending "chl" search before accepting, so the chosen row is "20".
    QCOMPARE(current(), QStringLiteral("20"));
}

void TstPriceList::pickFromPriceList_data()
{
    QTest::addColumn<bool>("browse");
    QTest::addColumn<bool>("choose");
    QTest::addColumn<bool>("picked");
    QTest::newRow("pick, chosen") << false << true << true;
    QTest::newRow("pick, closed") << false << false << false;
    QTest::newRow("browse never picks") << true << false << false;
}

void TstPriceList::pickFromPriceList()
{
    QFETCH(bool, browse);
    QFETCH(bool, choose);
    QFETCH(bool, picked);
    // The current row "1" gets a class and a unit, so the copy into rec can be checked field by
    // field.
    m_company.data->TableCenikEET->edit();
    m_company.data->TableCenikEET->setValue(QStringLiteral("Typ"), QStringLiteral("B Snížená sazba 1"));
    m_company.data->TableCenikEET->setValue(QStringLiteral("MJ"), QStringLiteral("kg"));
    m_company.data->TableCenikEET->post();

    data::tCenikRec rec;
    rec.Text = QStringLiteral("untouched");
    // PickFromPriceList shows the window modally; the callback closes it either with Použít or
    // with Escape.
    whenShown<PriceListWindow>([choose](PriceListWindow *w) {
        if (choose)
            w->btnPouzit->click();
        else
            QTest::keyClick(w, Qt::Key_Escape);
    });
    // In browse mode the call returns false even though the window is closed.
    QCOMPARE(sale::PickFromPriceList(nullptr, rec, browse), picked);
    if (picked) {
        QCOMPARE(rec.Cislo, QStringLiteral("1"));
        QCOMPARE(rec.Text, QStringLiteral("Mýdlo toaletní"));
        QCOMPARE(rec.Cena, 25.5);
        QCOMPARE(rec.Typ, QStringLiteral("B Snížená sazba 1"));
        QCOMPARE(rec.MJ, QStringLiteral("kg"));
    } else {
        // A failed pick leaves the record as it was.
        QCOMPARE(rec.Text, QStringLiteral("untouched"));
    }
}

void TstPriceList::rowDialogClasses_data()
{
    QTest::addColumn<bool>("platce");
    QTest::addColumn<QStringList>("classes");
    // A VAT payer is offered classes A to J in this order; a non-payer is offered only I, J and Z.
    QTest::newRow("payer: A to J")
        << true
        << QStringList{QStringLiteral("A Základní sazba"),        QStringLiteral("B Snížená sazba 1"),
                       QStringLiteral("C Snížená sazba 2"),       QStringLiteral("D Osvobozeno"),
                       QStringLiteral("E Cestovní služba"),       QStringLiteral("F Použité zboží základní"),
                       QStringLiteral("G Použité zboží snížená 1"), QStringLiteral("H Použité zboží snížená 2"),
                       QStringLiteral("I K následnému čerpání"),  QStringLiteral("J Následné čerpání")};
    QTest::newRow("non-payer: I, J and Z")
        << false
        << QStringList{QStringLiteral("I K následnému čerpání"), QStringLiteral("J Následné čerpání"),
                       QStringLiteral("Z BEZ DPH")};
}

void TstPriceList::rowDialogClasses()
{
    QFETCH(bool, platce);
    QFETCH(QStringList, classes);
    // The company setting and the dialog's argument are both set from the data row.
    m_company.data->Settings.PlatceDPH = platce;
    data::Table *t = m_company.data->TableCenikEET;
    // A new row is begun, so the dialog shows the defaults of a new row.
    t->append();
    PriceListRowDialog dialog(*t, platce);
    QStringList offered;
    for (int i = 0; i < dialog.cbTyp->count(); ++i)
        offered << dialog.cbTyp->itemText(i);
    QCOMPARE(offered, classes);
    // A new row shows its defaults; other text may be typed.
    QCOMPARE(dialog.cbTyp->currentText(), platce ? QStringLiteral("A Základní sazba") : QStringLiteral("Z BEZ DPH"));
    QCOMPARE(dialog.edMJ->text(), QStringLiteral("ks"));
    QVERIFY(dialog.cbTyp->isEditable());
    dialog.reject();
    // Rejecting the dialog also ends the table's edit.
    QVERIFY(!t->isEditing());
}

void TstPriceList::rowDialogPostsOrCancels_data()
{
    QTest::addColumn<bool>("newRow");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<QString>("text"); // of the row "1" afterwards
    // Row "1" keeps its text when a new row is added; only editing it and pressing OK changes the
    // text.
    QTest::newRow("new row, OK") << true << true << qint64(6) << "Mýdlo toaletní";
    QTest::newRow("new row, Storno") << true << false << qint64(5) << "Mýdlo toaletní";
    QTest::newRow("edit, OK") << false << true << qint64(5) << "Mýdlo tekuté";
    QTest::newRow("edit, Storno") << false << false << qint64(5) << "Mýdlo toaletní";
}

void TstPriceList::rowDialogPostsOrCancels()
{
    QFETCH(bool, newRow);
    QFETCH(bool, ok);
    QFETCH(qint64, rows);
    QFETCH(QString, text);
    PriceListWindow window(*m_company.data, true);
    // The callback fills the dialog. The number is set only for a new row, since editing keeps row
    // "1"'s number.
    whenShown<PriceListRowDialog>([newRow, ok](PriceListRowDialog *d) {
        if (newRow)
            d->edCislo->setText(QStringLiteral("30"));
        d->edText->setText(QStringLiteral("Mýdlo tekuté"));
        // "1 234,5", with a space between the thousands, is read as 1234,5 and stored as 12345000
        // ticks.
        d->edCena->setText(QStringLiteral("1 234,5"));
        d->cbTyp->setCurrentText(QStringLiteral("C Snížená sazba 2"));
        (ok ? d->btnOK : d->btnStorno)->click();
    });
    (newRow ? window.actNovy : window.actEdit)->trigger();
    // OK and Storno both end the table's edit.
    QVERIFY(!m_company.data->TableCenikEET->isEditing());
    QCOMPARE(count(), rows);
    if (ok) {
        // The posted row stays current, so its price and class are read without locating it.
        QCOMPARE(m_company.data->TableCenikEET->asMoney(QStringLiteral("Cena")), core::Money::fromTicks(12345000));
        QCOMPARE(m_company.data->TableCenikEET->asString(QStringLiteral("Typ")), QStringLiteral("C Snížená sazba 2"));
    }
    QVERIFY(m_company.data->TableCenikEET->locate(QStringLiteral("Cislo"), QStringLiteral("1")));
    QCOMPARE(m_company.data->TableCenikEET->asString(QStringLiteral("Text")), text);
    window.reject();
}

void TstPriceList::wrongPriceKeepsTheDialogOpen()
{
    data::Table *t = m_company.data->TableCenikEET;
    // The current row "1" is put into editing before the dialog is built on it.
    t->edit();
    PriceListRowDialog dialog(*t, true);
    dialog.edCena->setText(QStringLiteral("12,5x"));
    // accept() with a price that cannot be read shows the error and neither closes the dialog nor
    // ends the edit.
    dialog.accept();
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(m_company.shown.size(), 1);
    QCOMPARE(m_company.shown[0].text, QStringLiteral("„12,5x“ není platné číslo."));
    QVERIFY(t->isEditing());
    dialog.edCena->setText(QString()); // empty is 0
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(t->asFloat(QStringLiteral("Cena")), 0.0);
}

void TstPriceList::editOnAnEmptyListStartsARow()
{
    data::Table *t = m_company.data->TableCenikEET;
    // Removes every row so the list is empty before the window opens.
    while (!t->isEmpty())
        t->remove();
    PriceListWindow window(*m_company.data, true);
    whenShown<PriceListRowDialog>([](PriceListRowDialog *d) {
        d->edCislo->setText(QStringLiteral("N1"));
        d->btnOK->click();
    });
    // With no row to edit, actEdit starts a new one, which the callback numbers "N1" and posts.
    window.actEdit->trigger();
    QCOMPARE(count(), qint64(1));
    QCOMPARE(current(), QStringLiteral("N1"));
    window.reject();
}

void TstPriceList::deleteAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<qint64>("rows");
    QTest::newRow("yes deletes") << true << qint64(4);
    QTest::newRow("no keeps") << false << qint64(5);
}

void TstPriceList::deleteAsks()
{
    QFETCH(bool, yes);
    QFETCH(qint64, rows);
    PriceListWindow window(*m_company.data, true);
    // The reply the company gives to the delete question.
    m_company.answer = yes;
    window.actZrus->trigger();
    QCOMPARE(m_company.shown.size(), 1);
    QCOMPARE(m_company.shown[0].kind, MessageBoxes::Kind::Question);
    QCOMPARE(m_company.shown[0].text, QStringLiteral("Opravdu mám záznam smazat?"));
    // "Yes" deletes one of the five rows; "no" keeps all five.
    QCOMPARE(count(), rows);
    window.reject();
}

QTEST_MAIN(TstPriceList)
#include "tst_pricelist.moc"
