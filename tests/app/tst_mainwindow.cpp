/*
 * Tests the program's main window from end to end: its actions, menus and toolbar, the sales list
 * and its columns, sorting and filtering, creating, switching and deleting companies, checks at
 * start, backup and restore, printing and bulk sending. init wipes the data root and the user
 * store and builds a new TDataEET. It also swaps every message and input box for a responder that
 * records each one in m_shown and answers from m_answers and m_inputs. seed writes sales into a
 * company and closes it, and openWindow then builds the MainWindow over that data. Tests that
 * simulate a restart close the window and replace m_data, so the next window sees only what was
 * stored. One CUPS test server serves the whole run, and cleanup removes its queues after each
 * test.
 */
#include "widgets/messageboxes.h"
#include "app/companybackup.h"
#include "app/salecolors.h"
#include "app/salesgrid.h"
#include "app/startup.h"
#include "app/mainwindow.h"
#include "core/error.h"
#include "core/paths.h"
#include "data/tdataeet.h"
#include "settings/companysettings.h"
#include "settings/userstore.h"
#include "print/cupsserver.h"
#include "../eet/eetservice.h"
#include "print/printersettings.h"
#include "sale/ui/salesfilterdialog.h"
#include "widgets/datefield.h"
#include "sale/ui/modal.h"
#include "sale/ui/salewindow.h"
#include "sale/vatrates.h"
#include "stock/ui/stockwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>

// Registers MessageBoxes::Kind so that questionDefaults_data can use it as a data column.
Q_DECLARE_METATYPE(kasolka::widgets::MessageBoxes::Kind)

using namespace kasolka;
using widgets::MessageBoxes;
using app::MainWindow;
using app::CompanyBackup;

namespace {

// One sale, in the form seed writes it into the company's table.
struct Sale
{
    // The document number, kept as text, so sorting by it gives the order "1", "10", "2".
    QString cislo;
    int minute; // of 1 March 2024, 8:00
    QString text;
    // The total; seed converts it with Money::fromDouble.
    double celkem;
    // An empty value is written as a null BKP. Sale "7" carries "-", which the colour and action
    // tests treat as printed but not sent.
    QString bkp;
    QString fik; // with a FIK the service also accepted it
};

// Five sales; by date the newest is "5", by number "1" < "10" < "2" …
// "10" was accepted, "7" only printed while sending was suspended.
const QList<Sale> kSales = {
    {QStringLiteral("2"), 10, QStringLiteral("Chléb"), 30.0, QString(), QString()},
    {QStringLiteral("10"), 20, QStringLiteral("Mléko"), 120.0, QStringLiteral("0B1C2D3E-4F50617"), QStringLiteral("FIK-10")},
    {QStringLiteral("1"), 5, QStringLiteral("Rohlíky"), 15.0, QString(), QString()},
    {QStringLiteral("7"), 40, QStringLiteral("Káva"), 250.0, QStringLiteral("-"), QString()},
    {QStringLiteral("5"), 60, QStringLiteral("Bonbóny"), 8.0, QString(), QString()},
};

// A message box or input box the window showed, and what the test answers.
struct Shown
{
    // Which kind of box was shown; tests check it before the text, for example the Error that
    // follows a refused company name.
    MessageBoxes::Kind kind;
    QString title;
    QString text;
};

// "Name" for an entry, "(Name)" for a hidden one, "-" for a separator,
// "Name >" for a submenu, the object name for a widget.
QStringList describe(const QList<QAction *> &actions)
{
    QStringList entries;
    for (QAction *a : actions) {
        QString entry;
        // A widget action is listed by its widget's objectName, which is how the toolbar row names
        // cbRazeni and ComboFirma. A widget action without a default widget gives an empty entry.
        if (auto *w = qobject_cast<QWidgetAction *>(a))
            entry = w->defaultWidget() ? w->defaultWidget()->objectName() : QString();
        else if (a->isSeparator())
            entry = QStringLiteral("-");
        else if (a->menu())
            entry = a->text() + QStringLiteral(" >");
        else
            entry = a->text();
        // Visibility is applied last, so a hidden separator would read "(-)" and a hidden submenu
        // "(Name >)".
        entries << (a->isVisible() ? entry : u'(' + entry + u')');
    }
    return entries;
}

} // namespace

// Every test function gets a fresh data root, user store and TDataEET from init. The window is
// held in a local unique_ptr in each test, so it is destroyed before cleanup runs.
class TstMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void caption();
    void actions_data();
    void actions();
    void hiddenActionsKeepTheirKeys_data();
    void hiddenActionsKeepTheirKeys();
    void menus_data();
    void menus();
    void salesList();
    void opensOnTheNewestSale();
    void selectAll();
    void listAsksForEditing_data();
    void listAsksForEditing();
    void colours();
    void sorting_data();
    void sorting();
    void actionStatesFollowTheSale_data();
    void actionStatesFollowTheSale();
    void deletingASale_data();
    void deletingASale();
    void questionDefaults_data();
    void questionDefaults();
    void companyBox();
    void switchingCompany();
    void creatingCompany_data();
    void creatingCompany();
    void deletingCompanyRefusedWithOne();
    void deletingFirstCompanyOpensTheSecond();
    void nextStartOpensTheLastCompany();
    void layoutIsRemembered();
    void missingCompanyFolderAtStart_data();
    void missingCompanyFolderAtStart();
    void todaysVatRatesOffered_data();
    void todaysVatRatesOffered();
    void todaysVatRatesOfferedOnASwitch();
    void updateActionsWithoutFtpIni_data();
    void updateActionsWithoutFtpIni();
    void sendAndPrintKeepsTheSaleOpen();
    void bulkSendingSendsTheMarkedSales();
    void receiptPrintedThroughCups();
    void printingWithoutAPrinterSaysSo_data();
    void printingWithoutAPrinterSaysSo();
    void receiptPrinterAskedAtStart();
    void previewShowsTheReceipt();
    void stockReportsNotBuiltSaySo();
    void backupFromTheMenu();
    void backupWithoutArchiveFolderSaysSo_data();
    void backupWithoutArchiveFolderSaysSo();
    void restoreFromTheMenu_data();
    void restoreFromTheMenu();
    void reindexFromTheMenu();
    void backupAtExitOnceADay();
    void filteringTheList();

private:
    void seed(const QString &company, const QList<Sale> &sales);
    std::unique_ptr<MainWindow> openWindow();
    QString cisloAt(int row) const;

    // Replacing this with a new TDataEET simulates a restart: the next window sees only what the
    // previous one stored.
    std::unique_ptr<data::TDataEET> m_data;
    // Every box the responder saw, in order. Only init or the test itself clears it.
    QList<Shown> m_shown;
    QList<bool> m_answers;       // for questions, in turn; default Yes
    QStringList m_inputs;        // for input boxes; none left: Cancel
    // Set by openWindow for cisloAt. It does not own the window and is valid only while the test's
    // unique_ptr is alive.
    MainWindow *m_window = nullptr;
    // The print server shared by the whole run. Print tests add a queue, and cleanup removes all
    // queues.
    testing::CupsServer m_cups;
    // False when the server could not start; the CUPS tests then skip with its error string.
    bool m_cupsUp = false;
};

// The data root and the user store's whole Software key are wiped before ensureDataRoot recreates
// the root. No company, layout or stored setting from an earlier test survives.
void TstMainWindow::init()
{
    QDir(core::Paths::dataRoot()).removeRecursively();
    settings::UserStore::instance().deleteKey(QStringLiteral("\\Software"));
    app::Startup::ensureDataRoot();
    m_shown.clear();
    m_answers.clear();
    m_inputs.clear();
    // Stands in for every message and input box. An input box takes the next typed text or, with
    // none left, reports Cancel. Every other kind, plain messages and errors included, takes the
    // next queued answer. An unexpected box before a question therefore uses up that question's
    // answer.
    MessageBoxes::setResponder([this](MessageBoxes::Kind kind, const QString &title, const QString &text,
                                      QString *input) {
        m_shown.append({kind, title, text});
        if (kind == MessageBoxes::Kind::Input) {
            if (m_inputs.isEmpty())
                return false;
            *input = m_inputs.takeFirst();
            return true;
        }
        return m_answers.isEmpty() ? true : m_answers.takeFirst();
    });
    m_data = std::make_unique<data::TDataEET>();
}

void TstMainWindow::initTestCase()
{
    // One print server for the whole program, started before anything asks
    // the print system (which keeps the first server it was told of); it
    // has printers only while a test adds them.
    m_cupsUp = m_cups.start(false);
}

// The responder is reset to an empty function. m_window is cleared because its window was
// destroyed with the test, and the data module is released. Removing the queues leaves the shared
// server without printers, which the tests of printing without a printer depend on.
void TstMainWindow::cleanup()
{
    MessageBoxes::setResponder({});
    m_window = nullptr;
    m_data.reset();
    if (m_cupsUp)
        m_cups.removeAllQueues();
}

// Opens the company into m_data, appends and posts one record per Sale, then closes the company so
// that the window opens it itself. The sale time is 8:00 on 1 March 2024 plus minute: minute 60
// gives 9:00, which makes "5" the newest. Only a sale with a FIK gets an acceptance time, fixed at
// 9:00.
void TstMainWindow::seed(const QString &company, const QList<Sale> &sales)
{
    QVERIFY(QDir().mkpath(core::Paths::companyFolder(company)));
    app::Startup::openCompany(*m_data, company);
    data::Table *t = m_data->TableEET;
    for (const Sale &s : sales) {
        t->append();
        t->setValue(QStringLiteral("Cislo"), s.cislo);
        t->setValue(QStringLiteral("Datum"), QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addSecs(s.minute * 60));
        t->setValue(QStringLiteral("Text"), s.text);
        t->setMoney(QStringLiteral("Celkem"), core::Money::fromDouble(s.celkem));
        t->setValue(QStringLiteral("BKP"), s.bkp.isEmpty() ? QVariant() : QVariant(s.bkp));
        if (!s.fik.isEmpty()) {
            t->setValue(QStringLiteral("FIK"), s.fik);
            t->setValue(QStringLiteral("DatumPrijeti"), QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        }
        t->post();
    }
    m_data->CloseCompany();
}

// Building the window opens the stored company. This can show boxes or throw core::Error, which
// missingCompanyFolderAtStart relies on. Ownership goes to the caller; m_window only observes.
std::unique_ptr<MainWindow> TstMainWindow::openWindow()
{
    auto window = std::make_unique<MainWindow>(*m_data, nullptr);
    m_window = window.get();
    QCoreApplication::processEvents(); // the list follows the table once its events are handled
    return window;
}

// Reads the document number at a row of the list's model, which follows the current sort and
// filter. A row the model does not have gives an empty string.
QString TstMainWindow::cisloAt(int row) const
{
    const data::Row *r = m_window->Grid->salesModel()->rowAt(row);
    return r ? r->asString(QStringLiteral("Cislo")) : QString();
}

// The title comes from Startup::mainCaption, and the size at opening is MainWindow::kSize.
void TstMainWindow::caption()
{
    const auto window = openWindow();
    QCOMPARE(window->windowTitle(), app::Startup::mainCaption());
    QCOMPARE(window->size(), MainWindow::kSize);
}

// One row per action, found by object name: its caption, its status tip (empty where none is set),
// its shortcut and whether it is hidden. Only actOdeslat (F10) and actOdeslatTisk (F9) are hidden.
void TstMainWindow::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("hidden");

    // Captions and hints contain Czech letters and are read as UTF-8. The name is plain Latin-1
    // and also serves as the row's name.
    auto row = [](const char *name, const char *caption, const char *hint, QKeySequence key, bool hidden) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(caption) << QString::fromUtf8(hint)
                            << key << hidden;
    };
    row("actNovy", "Nový záznam", "Nový záznam", Qt::Key_F2, false);
    row("actZrus", "Zruš záznam", "", Qt::Key_F3, false);
    row("actEdit", "Oprav záznam", "", Qt::Key_F4, false);
    row("actFiltr", "Nastav filtr", "Nastav filtr", Qt::Key_F5, false);
    row("actZrusFiltr", "Zruš filtr", "Zruš filtr", Qt::CTRL | Qt::Key_F5, false);
    row("actOznacVse", "Označ vše", "", Qt::CTRL | Qt::Key_A, false);
    row("actToXLS", "Export do Excelu", "", {}, false);
    row("actKonec", "Konec", "", Qt::CTRL | Qt::Key_K, false);
    row("actOdeslat", "Odeslat tržbu", "Odeslat tržbu", Qt::Key_F10, true);
    row("actHromadneOdeslani", "Odeslat označené tržby", "", {}, false);
    row("actOvereni", "Ověřit funkčnost odesílání", "", {}, false);
    row("actNastaveni", "Nastavení", "", {}, false);
    row("actCenik", "Ceník", "Výběr z ceníku", {}, false);
    row("actSklad", "Sklad", "", {}, false);
    row("actUlozeniDat", "Archivace dat", "", {}, false);
    row("actObnovaDat", "Obnova dat", "", {}, false);
    row("actReindex", "Přeindexování databáze", "", {}, false);
    row("actPrevodPostgreSQL", "Převést firmu na PostgreSQL", "", {}, false);
    row("actZalozFirmu", "Založ novou firmu", "", {}, false);
    row("actZrusFirmu", "Zruš firmu", "", {}, false);
    row("actNovinky", "Zpráva o novinkách", "", {}, false);
    row("actStazeni", "Stažení a instalace nové verze z internetu", "", {}, false);
    row("actOdeslatTisk", "Odeslat a tisk", "Odeslat a tisk", Qt::Key_F9, true);
    row("actTisk", "Tisk účtenky", "Tisk účtenky", Qt::Key_F8, false);
    row("actPreview", "Náhled účtenky", "", {}, false);
    row("actSetPrinter", "Nastavení paragonové tiskárny", "", {}, false);
    row("actHelp", "Nápověda", "", Qt::Key_F1, false);
    row("actAbout", "O programu", "", {}, false);
}

void TstMainWindow::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, hidden);

    const auto window = openWindow();
    auto *action = window->findChild<QAction *>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->statusTip(), hint);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->isVisible(), !hidden);
}

void TstMainWindow::hiddenActionsKeepTheirKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("actOdeslat") << "actOdeslat" << QKeySequence(Qt::Key_F10);
    QTest::newRow("actOdeslatTisk") << "actOdeslatTisk" << QKeySequence(Qt::Key_F9);
    QTest::newRow("visible one for comparison") << "actTisk" << QKeySequence(Qt::Key_F8);
}

// Shortcuts reach only the active window, hence show, setActiveWindow and the wait before the key
// goes to the grid. The key must fire the action exactly once, hidden or not.
void TstMainWindow::hiddenActionsKeepTheirKeys()
{
    QFETCH(QString, name);
    QFETCH(QKeySequence, key);

    const auto window = openWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto *action = window->findChild<QAction *>(name);
    int triggered = 0;
    connect(action, &QAction::triggered, this, [&] { ++triggered; });
    QTest::keySequence(window->Grid, key);
    QCOMPARE(triggered, 1);
}

// Entries use describe's notation. An empty name picks the menu bar, and the context menu and
// toolbar are found by object name like the menus. The receipt entry of Tisky reads "Účtenka\tF8",
// a different text from actTisk's caption, while the context menu and the toolbar show actTisk's
// own caption.
void TstMainWindow::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("menu bar") << "" << QStringList{"Záznam >", "Akce >", "Tisky >", "Nápověda >"};
    QTest::newRow("Záznam") << "mnuZaznam"
                            << QStringList{"Nový záznam", "Zruš záznam", "Oprav záznam", "Nastav filtr", "Zruš filtr",
                                           "Označ vše", "Export do Excelu", "-", "Konec"};
    QTest::newRow("Akce") << "mnuAkce"
                          << QStringList{"(Odeslat tržbu)", "Odeslat označené tržby", "Ověřit funkčnost odesílání",
                                         "-", "Nastavení", "Ceník", "Sklad", "Záloha dat >", "Multiverze >",
                                         "Zpráva o novinkách", "Stažení a instalace nové verze z internetu"};
    QTest::newRow("Záloha dat") << "mnuZalohaDat"
                                << QStringList{"Archivace dat", "Obnova dat", "Přeindexování databáze",
                                               "Převést firmu na PostgreSQL"};
    QTest::newRow("Multiverze") << "mnuMultiverze" << QStringList{"Založ novou firmu", "Zruš firmu"};
    QTest::newRow("Tisky") << "mnuTisky"
                           << QStringList{"(Odeslat a tisk)", "Účtenka\tF8", "Přehled tržeb", "Náhledy >",
                                          "Nastavení paragonové tiskárny"};
    QTest::newRow("Náhledy") << "mnuNahledy" << QStringList{"Náhled účtenky", "Náhled přehledu tržeb"};
    QTest::newRow("Nápověda") << "mnuNapoveda" << QStringList{"Nápověda", "O programu"};
    QTest::newRow("list's context menu")
        << "PopupMenu"
        << QStringList{"Zruš záznam", "Oprav záznam", "(Odeslat tržbu)", "(Odeslat a tisk)",
                       "Ověřit funkčnost odesílání", "Tisk účtenky"};
    QTest::newRow("toolbar") << "ToolBar"
                             << QStringList{"cbRazeni", "Nový záznam", "Nastav filtr", "Zruš filtr", "(Odeslat tržbu)",
                                            "Tisk účtenky", "(Odeslat a tisk)", "ComboFirma"};
}

// actions() keeps the order in which the entries were added, so the comparison checks their order
// as well.
void TstMainWindow::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);

    const auto window = openWindow();
    QWidget *holder = menu.isEmpty() ? static_cast<QWidget *>(window->menuBar()) : window->findChild<QWidget *>(menu);
    QVERIFY(holder);
    QCOMPARE(describe(holder->actions()), entries);
}

// The model has 26 columns in a fixed order. None is moved at opening (each visual index equals
// its logical one), and seven are hidden.
void TstMainWindow::salesList()
{
    const auto window = openWindow();
    const app::SalesGrid *grid = window->Grid;
    QCOMPARE(grid->objectName(), QStringLiteral("Grid"));
    const QAbstractItemModel *model = grid->model();

    const QStringList titles{"Číslo dokladu", "Datum a čas tržby", "Text", "Datum a čas odeslání", "Tržba celkem",
                             "Tržba základní", "DPH základní", "Tržba snížená 1", "DPH snížená 1", "Tržba snížená 2",
                             "DPH snížená 2", "Cestovní služba", "Osvobozeno", "Použité zboží základní",
                             "Použité zboží snížená 1", "Použité zboží snížená 2", "K následnému čerpání",
                             "Následné čerpání", "BKP", "FIK", "Režim", "Datum přijetí", "Datum odmítnutí",
                             "Cena včetně DPH", "PZ", "Pokladna"};
    QStringList all, hidden;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        all << title;
        if (grid->isColumnHidden(c))
            hidden << title;
        QCOMPARE(grid->horizontalHeader()->visualIndex(c), c);
    }
    QCOMPARE(all, titles);
    QCOMPARE(hidden, (QStringList{"Datum a čas odeslání", "BKP", "FIK", "Režim", "Datum přijetí", "Datum odmítnutí",
                                  "PZ"}));

    // Column 2 is Text; its width and the row height of 17 are fixed values.
    QCOMPARE(grid->columnWidth(2), 289);
    QCOMPARE(grid->rowHeight(), 17);
    // Every title read whole: the header as high as its font needs (never
    // lower than a row), each column shown as wide as its title.
    const QHeaderView *header = grid->horizontalHeader();
    // The header must be at least as high as its font needs and never lower than one row.
    QVERIFY(header->height() >= std::max(17, header->sizeHint().height()));
    for (int c = 0; c < model->columnCount(); ++c) {
        if (!grid->isColumnHidden(c))
            QVERIFY2(grid->columnWidth(c) >= header->sectionSizeHint(c), qPrintable(all[c]));
    }
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// Sales are seeded in the order 2, 10, 1, 7, 5 but listed by date. Minutes 5, 10, 20, 40 and 60
// give the order 1, 2, 10, 7, 5, so the newest sale, "5", lands on row 4. It is current in the
// list and under the table's cursor.
void TstMainWindow::opensOnTheNewestSale()
{
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    QCOMPARE(window->Grid->model()->rowCount(), 5);
    QCOMPARE(window->Grid->currentIndex().row(), 4);
    QCOMPARE(cisloAt(4), QStringLiteral("5"));
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("Cislo")), QStringLiteral("5"));

    // Choosing a row in the list moves the table there.
    window->Grid->setCurrentIndex(window->Grid->model()->index(1, 0));
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("Cislo")), cisloAt(1));
}

// Ctrl+A is a shortcut, so the window must be active. All five rows end up selected.
void TstMainWindow::selectAll()
{
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->Grid, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(window->Grid->selectionModel()->selectedRows().size(), 5);
}

void TstMainWindow::listAsksForEditing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("Return") << "Return";
    QTest::newRow("double click") << "double click";
}

// Each way of asking must trigger actEdit exactly once, and the handler rejects the sale window so
// that its modal returns. For the double click, a first click on row 1, column 2 makes that row
// current.
void TstMainWindow::listAsksForEditing()
{
    QFETCH(QString, how);
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    int edits = 0;
    connect(window->actEdit, &QAction::triggered, this, [&] { ++edits; });
    // The edit opens the sale entry window on the current sale.
    bool opened = false;
    kasolka::testing::onModal<sale::SaleWindow>([&](sale::SaleWindow *w) {
        opened = true;
        w->reject();
    });
    if (how == QLatin1String("double click")) {
        const QRect cell = window->Grid->visualRect(window->Grid->model()->index(1, 2));
        QTest::mouseClick(window->Grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(window->Grid->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
        QTest::keyClick(window->Grid, how == QLatin1String("Enter") ? Qt::Key_Enter : Qt::Key_Return);
    }
    QCOMPARE(edits, 1);
    QVERIFY(opened);
}

// Only the Text column's foreground is checked. "7" (BKP "-", no FIK) is drawn in kNoFik and the
// accepted "10" in kAccepted. The rest carry no foreground, which reads as an invalid QColor.
void TstMainWindow::colours()
{
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    const QAbstractItemModel *model = window->Grid->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QVariant colour = model->data(model->index(row, 2), Qt::ForegroundRole);
        const QString cislo = cisloAt(row);
        const QColor expected = cislo == QLatin1String("7")    ? app::SaleColors::kNoFik
                                : cislo == QLatin1String("10") ? app::SaleColors::kAccepted
                                                               : QColor();
        QCOMPARE(colour.value<QColor>(), expected);
    }
}

// entry is the text of the sort box, tag is the table index it selects, and order is the document
// numbers from top to bottom. By number the order is textual ("1" < "10" < "2"). By total it
// follows 8, 15, 30, 120, 250, that is sales 5, 1, 2, 10, 7.
void TstMainWindow::sorting_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("Číslo dokladu") << "Číslo dokladu" << "Cislo" << QStringList{"1", "10", "2", "5", "7"};
    QTest::newRow("Datum a čas tržby") << "Datum a čas tržby" << "Datum" << QStringList{"1", "2", "10", "7", "5"};
    QTest::newRow("Text") << "Text" << "Text" << QStringList{"5", "2", "7", "10", "1"};
    QTest::newRow("Tržba celkem") << "Tržba celkem" << "Celkem" << QStringList{"5", "1", "2", "10", "7"};
}

// The box starts on the date order and has four entries. setCurrentIndex does not emit activated,
// which only a user's choice does, so the test emits it to run the window's handler. processEvents
// then lets the list catch up with the table's new index.
void TstMainWindow::sorting()
{
    QFETCH(QString, entry);
    QFETCH(QString, tag);
    QFETCH(QStringList, order);

    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    QComboBox *box = window->cbRazeni;
    QCOMPARE(box->currentText(), QStringLiteral("Datum a čas tržby"));
    QCOMPARE(box->count(), 4);

    const int index = box->findText(entry);
    box->setCurrentIndex(index);
    emit box->activated(index);
    QCoreApplication::processEvents();
    QCOMPARE(m_data->TableEET->indexName(), tag);
    QStringList shown;
    for (int row = 0; row < window->Grid->model()->rowCount(); ++row)
        shown << cisloAt(row);
    QCOMPARE(shown, order);
    // The list stays on the sale it stood on.
    QCOMPARE(cisloAt(window->Grid->currentIndex().row()), QStringLiteral("5"));
}

// zrus is whether actZrus is enabled, and odeslat is whether the two hidden send actions do
// anything. A new sale can be deleted and sent. "7", printed with BKP "-", can no longer be
// deleted but can still be sent. The accepted "10" allows neither.
void TstMainWindow::actionStatesFollowTheSale_data()
{
    QTest::addColumn<QString>("cislo");
    QTest::addColumn<bool>("zrus");
    QTest::addColumn<bool>("odeslat");

    QTest::newRow("new sale") << "2" << true << true;
    QTest::newRow("printed while sending is suspended") << "7" << false << true;
    QTest::newRow("accepted") << "10" << false << false;
}

// The loop makes the matching row current, and the table's cursor must follow. No filter is in
// force, so actZrusFiltr stays disabled.
void TstMainWindow::actionStatesFollowTheSale()
{
    QFETCH(QString, cislo);
    QFETCH(bool, zrus);
    QFETCH(bool, odeslat);

    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    for (int row = 0; row < window->Grid->model()->rowCount(); ++row) {
        if (cisloAt(row) == cislo)
            window->Grid->setCurrentIndex(window->Grid->model()->index(row, 0));
    }
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("Cislo")), cislo);
    QCOMPARE(window->actZrus->isEnabled(), zrus);
    QCOMPARE(window->actZrusFiltr->isEnabled(), false);
    // Hidden actions are never enabled in Qt's eyes; what counts is
    // whether triggering them does anything.
    int sent = 0;
    connect(window->actOdeslat, &QAction::triggered, this, [&] { ++sent; });
    connect(window->actOdeslatTisk, &QAction::triggered, this, [&] { ++sent; });
    window->actOdeslat->trigger();
    window->actOdeslatTisk->trigger();
    // Both triggers count on a sale that may be sent, giving 2; on one that may not, neither
    // handler runs.
    QCOMPARE(sent, odeslat ? 2 : 0);
}

void TstMainWindow::deletingASale_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("left");
    QTest::newRow("Ano") << true << 4;
    QTest::newRow("Ne") << false << 5;
}

// The current sale is "5", and m_answers holds the single answer to the confirmation. Yes removes
// it from the table and the list (4 left), and No keeps all 5. In both rows the question is the
// only box.
void TstMainWindow::deletingASale()
{
    QFETCH(bool, answer);
    QFETCH(int, left);

    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    m_answers = {answer};
    window->actZrus->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::Question);
    QCOMPARE(m_shown[0].text, QStringLiteral("Opravdu mám záznam smazat?"));
    QCOMPARE(window->Grid->model()->rowCount(), left);
    QCOMPARE(m_data->TableEET->recordCount(), left);
    // The list follows the table to the sale that took the deleted one's place.
    QCOMPARE(cisloAt(window->Grid->currentIndex().row()), m_data->TableEET->asString(QStringLiteral("Cislo")));
}

void TstMainWindow::questionDefaults_data()
{
    QTest::addColumn<MessageBoxes::Kind>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QMessageBox::ButtonRole>("role");
    QTest::newRow("question: Ano") << MessageBoxes::Kind::Question << "&Ano" << QMessageBox::YesRole;
    QTest::newRow("question that cannot be undone: Ne")
        << MessageBoxes::Kind::QuestionNoDefault << "&Ne" << QMessageBox::NoRole;
}

// create returns the box itself, so its buttons can be inspected. A plain question defaults to
// "&Ano" (Yes role) and one that cannot be undone to "&Ne" (No role). In both, Escape maps to the
// No role. Questions carry the title "Potvrzení", while a plain message carries the program's
// name.
void TstMainWindow::questionDefaults()
{
    QFETCH(MessageBoxes::Kind, kind);
    QFETCH(QString, button);
    QFETCH(QMessageBox::ButtonRole, role);
    const auto box = MessageBoxes::create(kind, nullptr, QStringLiteral("?"));
    QVERIFY(box->defaultButton());
    QCOMPARE(box->defaultButton()->text(), button);
    QCOMPARE(box->buttonRole(box->defaultButton()), role);
    QCOMPARE(box->buttonRole(box->escapeButton()), QMessageBox::NoRole);
    QCOMPARE(box->windowTitle(), QStringLiteral("Potvrzení"));
    const auto plain = MessageBoxes::create(MessageBoxes::Kind::Message, nullptr, QStringLiteral("!"));
    QCOMPARE(plain->windowTitle(), QStringLiteral("Kasolka"));
}

// Company names come from the folders of the data root, sorted. "BACKUP" is left out while
// "Backup" is listed, so that exclusion matches the name exactly, case included. DATA is listed
// and current though this test never seeds it.
void TstMainWindow::companyBox()
{
    for (const char *folder : {"BACKUP", "Backup", "Obchod"})
        QVERIFY(QDir().mkpath(core::Paths::companyFolder(QString::fromLatin1(folder))));
    const auto window = openWindow();
    QCOMPARE(window->companies(), (QStringList{"Backup", "DATA", "Obchod"}));
    QCOMPARE(window->ComboFirma->currentText(), QStringLiteral("DATA"));
}

// Obchod holds only "2" (8:10) and "10" (8:20). The sort is first moved to the box's first entry.
// After the switch, the data setting, the connection path and the list all follow Obchod, the sort
// is back on date, and the list stands on Obchod's newest sale, "10".
void TstMainWindow::switchingCompany()
{
    seed(QStringLiteral("DATA"), kSales);
    seed(QStringLiteral("Obchod"), kSales.mid(0, 2));
    const auto window = openWindow();
    window->cbRazeni->setCurrentIndex(0);
    emit window->cbRazeni->activated(0);

    const int index = window->ComboFirma->findText(QStringLiteral("Obchod"));
    window->ComboFirma->setCurrentIndex(index);
    emit window->ComboFirma->activated(index);
    QCoreApplication::processEvents();
    QCOMPARE(m_data->Settings.DataBase, QStringLiteral("Obchod"));
    QCOMPARE(m_data->ConnectionEET.path(), core::Paths::companyFolder(QStringLiteral("Obchod")));
    QCOMPARE(window->Grid->model()->rowCount(), 2);
    QCOMPARE(window->cbRazeni->currentText(), QStringLiteral("Datum a čas tržby"));
    QCOMPARE(m_data->TableEET->indexName(), QStringLiteral("Datum"));
    QCOMPARE(cisloAt(window->Grid->currentIndex().row()), QStringLiteral("10"));
}

// Spaces, dashes, commas and dots are dropped from a typed name, and accented letters stay: "Nová
// firma, s.r.o." gives "Nováfirmasro". A name that matches an existing folder adds nothing, with
// no error. An empty list stands for Cancel. "A/B", and a name that ends up empty, each add one
// error box.
void TstMainWindow::creatingCompany_data()
{
    QTest::addColumn<QStringList>("typed"); // empty: Cancel
    QTest::addColumn<QStringList>("companies");
    QTest::addColumn<int>("errors");

    QTest::newRow("blanks and dashes removed")
        << QStringList{"Moje Firma-2"} << QStringList{"DATA", "Obchod", "MojeFirma2"} << 0;
    QTest::newRow("punctuation removed")
        << QStringList{"Nová firma, s.r.o."} << QStringList{"DATA", "Obchod", "Nováfirmasro"} << 0;
    QTest::newRow("existing folder adds nothing") << QStringList{"Ob-chod"} << QStringList{"DATA", "Obchod"} << 0;
    QTest::newRow("cancelled") << QStringList{} << QStringList{"DATA", "Obchod"} << 0;
    QTest::newRow("not a folder name") << QStringList{"A/B"} << QStringList{"DATA", "Obchod"} << 1;
    QTest::newRow("nothing left") << QStringList{" - "} << QStringList{"DATA", "Obchod"} << 1;
}

// The input box always comes first, and a refused name adds exactly one Error after it. Every
// expected company has its folder, and the window stays on DATA whatever was created.
void TstMainWindow::creatingCompany()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, companies);
    QFETCH(int, errors);

    QVERIFY(QDir().mkpath(core::Paths::companyFolder(QStringLiteral("Obchod"))));
    const auto window = openWindow();
    m_inputs = typed;
    window->actZalozFirmu->trigger();

    QCOMPARE(m_shown.first().kind, MessageBoxes::Kind::Input);
    QCOMPARE(m_shown.first().title, QStringLiteral("Založení nové firmy"));
    QCOMPARE(m_shown.first().text, QStringLiteral("Název databáze"));
    QCOMPARE(m_shown.size(), 1 + errors);
    if (errors)
        QCOMPARE(m_shown.last().kind, MessageBoxes::Kind::Error);
    QCOMPARE(window->companies(), companies);
    for (const QString &name : companies)
        QVERIFY(QDir(core::Paths::companyFolder(name)).exists());
    // The current company stays.
    QCOMPARE(m_data->Settings.DataBase, QStringLiteral("DATA"));
    QCOMPARE(window->ComboFirma->currentText(), QStringLiteral("DATA"));
}

// With DATA as the only company, deletion is refused with a plain message and no question. The
// open table and its five sales are left alone.
void TstMainWindow::deletingCompanyRefusedWithOne()
{
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    window->actZrusFirmu->trigger();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::Message);
    QCOMPARE(m_shown[0].text, QStringLiteral("Musí existovat alespoň jedna databáze"));
    QVERIFY(m_data->TableEET->isOpen());
    QCOMPARE(m_data->TableEET->recordCount(), 5);
}

// Storing "Cukrarna" as the last company makes the window open it. The deletion question defaults
// to No, but the queued answer is Yes. Afterwards the folder and the company's key in the user
// store are gone, and the window moves to DATA, now first in the list, with its table open there.
void TstMainWindow::deletingFirstCompanyOpensTheSecond()
{
    seed(QStringLiteral("Obchod"), kSales.mid(0, 2));
    seed(QStringLiteral("Cukrarna"), kSales);
    settings::UserStore::instance().writeString(app::Startup::globalKey(), QStringLiteral("DataBase"),
                                                QStringLiteral("Cukrarna"));
    const auto window = openWindow();
    QCOMPARE(window->companies(), (QStringList{"Cukrarna", "DATA", "Obchod"}));

    m_answers = {true};
    window->actZrusFirmu->trigger();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::QuestionNoDefault);
    QCOMPARE(m_shown[0].text, QStringLiteral("Opravdu mám zrušit databázi „Cukrarna“? Pokud nemáte data zálohována, "
                                             "nebude je již možné nikdy obnovit. Mám pokračovat?"));
    QVERIFY(!QDir(core::Paths::companyFolder(QStringLiteral("Cukrarna"))).exists());
    QVERIFY(!settings::UserStore::instance().keyExists(settings::companyKey(QStringLiteral("Cukrarna"))));
    QCOMPARE(window->companies(), (QStringList{"DATA", "Obchod"}));
    QCOMPARE(window->ComboFirma->currentText(), QStringLiteral("DATA"));
    QCOMPARE(m_data->Settings.DataBase, QStringLiteral("DATA"));
    QVERIFY(m_data->TableEET->isOpen());
    QCOMPARE(m_data->ConnectionEET.path(), core::Paths::companyFolder(QStringLiteral("DATA")));
}

// The switch to Obchod and a setting changed in memory must both survive close: the new TDataEET
// and window read them back with no box shown. activated is emitted without setCurrentIndex, so
// the handler goes by the index it receives.
void TstMainWindow::nextStartOpensTheLastCompany()
{
    seed(QStringLiteral("Obchod"), kSales.mid(0, 2));
    {
        const auto window = openWindow();
        const int index = window->ComboFirma->findText(QStringLiteral("Obchod"));
        emit window->ComboFirma->activated(index);
        m_data->Settings.DPHButton = 2;
        window->close();
    }
    QCOMPARE(m_shown.size(), 0);
    m_data = std::make_unique<data::TDataEET>();
    const auto next = openWindow();
    QCOMPARE(m_data->Settings.DataBase, QStringLiteral("Obchod"));
    QCOMPARE(m_data->Settings.DPHButton, 2);
    QCOMPARE(next->ComboFirma->currentText(), QStringLiteral("Obchod"));
    QCOMPARE(next->Grid->model()->rowCount(), 2);
}

// Column width, moved section and window size are stored when the window closes and restored by
// the next window, and BKP stays hidden after the move. The position is set but not compared.
void TstMainWindow::layoutIsRemembered()
{
    {
        const auto window = openWindow();
        window->Grid->setColumnWidth(2, 150);
        window->Grid->horizontalHeader()->moveSection(0, 4);
        window->move(40, 30);
        window->resize(800, 600);
        window->close();
    }
    m_data = std::make_unique<data::TDataEET>();
    const auto next = openWindow();
    QCOMPARE(next->Grid->columnWidth(2), 150);
    QCOMPARE(next->Grid->horizontalHeader()->visualIndex(0), 4);
    QCOMPARE(next->Grid->isColumnHidden(next->Grid->salesModel()->columnOf(QStringLiteral("BKP"))), true);
    QCOMPARE(next->size(), QSize(800, 600));
}

// "Archivace dat" on a fresh install: the archive folder is made, the
// cashier told where the data went, and the day of the backup kept.
void TstMainWindow::backupFromTheMenu()
{
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    // archiveFile gives the archive's path inside ArchivPath for a company. The folder is missing
    // before the action and made by it.
    const QString archive = CompanyBackup::archiveFile(m_data->Settings.ArchivPath, QStringLiteral("DATA"));
    QVERIFY(!QDir(m_data->Settings.ArchivPath).exists());
    window->actUlozeniDat->trigger();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::Information);
    QCOMPARE(m_shown[0].text, QStringLiteral("Data firmy „DATA“ jsou archivována do souboru „%1“.")
                                  .arg(QDir::toNativeSeparators(archive)));
    QVERIFY(QFile::exists(archive));
    // The store records today as the day of the last backup, and the table is still open
    // afterwards.
    QCOMPARE(CompanyBackup::lastBackup(*m_data->Store, QStringLiteral("DATA")), QDate::currentDate());
    QVERIFY(m_data->TableEET->isOpen());
}

void TstMainWindow::backupWithoutArchiveFolderSaysSo_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("backup") << "actUlozeniDat";
    QTest::newRow("restore") << "actObnovaDat";
}

// ArchivPath is cleared only in memory, after the window has opened. Backup and restore each
// refuse with the same single error.
void TstMainWindow::backupWithoutArchiveFolderSaysSo()
{
    QFETCH(QString, action);
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    m_data->Settings.ArchivPath.clear();
    window->findChild<QAction *>(action)->trigger();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::Error);
    QCOMPARE(m_shown[0].text, QStringLiteral("Nemáte nastavenu složku pro archivaci."));
}

// "Obnova dat": No to the question or no file chosen changes nothing and
// says nothing more; an archive chosen brings back the deleted sales and
// the list shows them.
void TstMainWindow::restoreFromTheMenu_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("choose");
    QTest::newRow("No") << false << false;
    QTest::newRow("no file chosen") << true << false;
    QTest::newRow("archive chosen") << true << true;
}

// A backup is made first, and then the last record in the table's order is removed, leaving four.
// The zero timer is queued before the trigger, so it runs inside the file dialog's own event loop
// once the dialog is up. When No stops the restore first, it runs during the later processEvents,
// finds no dialog, and offered stays false.
void TstMainWindow::restoreFromTheMenu()
{
    QFETCH(bool, answer);
    QFETCH(bool, choose);
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    window->actUlozeniDat->trigger();
    const QString archive = CompanyBackup::archiveFile(m_data->Settings.ArchivPath, QStringLiteral("DATA"));
    m_data->TableEET->last();
    m_data->TableEET->remove();
    QCOMPARE(m_data->TableEET->recordCount(), kSales.size() - 1);
    m_shown.clear();

    m_answers = {answer};
    bool offered = false;
    QTimer::singleShot(0, this, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible()) {
                offered = QDir(dialog->directory()).absolutePath() == QDir(m_data->Settings.ArchivPath).absolutePath();
                if (choose) {
                    // selectFile fills in the archive, so accepting returns it as the chosen file.
                    dialog->selectFile(archive);
                    QMetaObject::invokeMethod(dialog, "accept");
                } else {
                    dialog->reject();
                }
            }
        }
    });
    window->actObnovaDat->trigger();
    QCoreApplication::processEvents();
    // value(0) returns an empty Shown instead of failing when no box was shown.
    QCOMPARE(m_shown.value(0).text, QStringLiteral("Obnova dat přepíše dosavadní data. Mám pokračovat?"));
    QCOMPARE(offered, answer);
    QCOMPARE(m_shown.size(), choose ? 2 : 1);
    QCOMPARE(m_data->TableEET->recordCount(), choose ? kSales.size() : kSales.size() - 1);
    QCOMPARE(window->Grid->model()->rowCount(), m_data->TableEET->recordCount());
    // A restore brings back all five sales, lists them, stands on "5" and leaves the sort on date.
    if (choose) {
        QCOMPARE(m_shown[1].kind, MessageBoxes::Kind::Information);
        QVERIFY2(m_shown[1].text.startsWith(QStringLiteral("Data firmy „DATA“ jsou obnovena z archivu")), qPrintable(m_shown[1].text));
        QCOMPARE(m_data->TableEET->asString(QStringLiteral("Cislo")), QStringLiteral("5"));
        QCOMPARE(window->cbRazeni->currentData().toString(), QStringLiteral("Datum"));
    }
}

// The sort is first switched to document number. After the reindex, the table's index, the sort
// box and both cursors are back on date and on the newest sale, with all five rows listed.
void TstMainWindow::reindexFromTheMenu()
{
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    window->cbRazeni->setCurrentIndex(window->cbRazeni->findData(QStringLiteral("Cislo")));
    emit window->cbRazeni->activated(window->cbRazeni->currentIndex());
    window->actReindex->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::Information);
    QCOMPARE(m_shown[0].text, QStringLiteral("Přeindexování ukončeno."));
    // By date, on the newest sale, in the table and in the list.
    QCOMPARE(m_data->TableEET->indexName(), QStringLiteral("Datum"));
    QCOMPARE(window->cbRazeni->currentData().toString(), QStringLiteral("Datum"));
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("Cislo")), QStringLiteral("5"));
    QCOMPARE(cisloAt(window->Grid->currentIndex().row()), QStringLiteral("5"));
    QCOMPARE(window->Grid->model()->rowCount(), kSales.size());
}

// "ArchivovatPriUkonceni": the first exit of the day backs up, silently;
// a later exit the same day does not.
void TstMainWindow::backupAtExitOnceADay()
{
    seed(QStringLiteral("DATA"), kSales);
    // The archive is expected in BACKUP under the data root; the test never sets an archive
    // folder.
    const QString archive = CompanyBackup::archiveFile(core::Paths::dataRoot() + QStringLiteral("BACKUP"), QStringLiteral("DATA"));
    for (int exit = 0; exit < 2; ++exit) {
        // Each pass opens and closes a window over the same data module. The setting is changed in
        // memory after opening and takes effect at close. The first close makes the archive
        // without any box; the second finds today's backup already recorded and makes none.
        // Removing the file after each pass means each check sees only what that close made.
        const auto window = openWindow();
        m_data->Settings.ArchivovatPriUkonceni = true;
        window->close();
        QCOMPARE(m_shown.size(), 0);
        QCOMPARE(QFile::exists(archive), exit == 0);
        QFile::remove(archive);
    }
}

// In a message, <root> stands for the data root with native separators. When other companies
// exist, the first by name, Cukrarna, opens after a message. BACKUP alone does not count, so the
// start asks to create DATA, and No ends the start.
void TstMainWindow::missingCompanyFolderAtStart_data()
{
    QTest::addColumn<QStringList>("folders"); // in the data root besides the stored "Zmizela"
    QTest::addColumn<bool>("answer");         // to a question
    QTest::addColumn<QString>("opened");      // empty: the start ends
    QTest::addColumn<QString>("shown");       // what the cashier is told or asked

    QTest::newRow("another company opens")
        << QStringList{"Obchod", "Cukrarna"} << true << "Cukrarna"
        << "Složka firmy „Zmizela“ v datové složce neexistuje. Otevírám firmu „Cukrarna“.";
    QTest::newRow("BACKUP is no company, DATA made on Ano")
        << QStringList{"BACKUP"} << true << "DATA"
        << "Složka firmy „Zmizela“ neexistuje a v datové složce „<root>“ není žádná jiná firma. "
           "Mám založit firmu „DATA“?";
    QTest::newRow("Ne makes nothing and ends the start")
        << QStringList{"BACKUP"} << false << ""
        << "Složka firmy „Zmizela“ neexistuje a v datové složce „<root>“ není žádná jiná firma. "
           "Mám založit firmu „DATA“?";
}

// The stored company's folder was moved or deleted by hand.
void TstMainWindow::missingCompanyFolderAtStart()
{
    QFETCH(QStringList, folders);
    QFETCH(bool, answer);
    QFETCH(QString, opened);
    QFETCH(QString, shown);

    const QString root = core::Paths::dataRoot();
    // DATA's folder is removed so it cannot serve as the fallback; the stored company names a
    // folder that never exists.
    QVERIFY(QDir(core::Paths::companyFolder(QStringLiteral("DATA"))).removeRecursively());
    for (const QString &folder : folders)
        QVERIFY(QDir().mkpath(core::Paths::companyFolder(folder)));
    settings::UserStore::instance().writeString(app::Startup::globalKey(), QStringLiteral("DataBase"),
                                                QStringLiteral("Zmizela"));
    m_answers = {answer};

    std::unique_ptr<MainWindow> window;
    QString error;
    try {
        // A start that ends throws core::Error while the window is being built, and the test
        // catches it here. Every row shows exactly one box, and no folder is ever made for the
        // missing company.
        window = openWindow();
    } catch (const core::Error &e) {
        error = e.message();
    }
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].text, QString(shown).replace(QStringLiteral("<root>"), QDir::toNativeSeparators(root)));
    QVERIFY(!QDir(core::Paths::companyFolder(QStringLiteral("Zmizela"))).exists());
    if (opened.isEmpty()) {
        QVERIFY(!error.isEmpty());
        QVERIFY(!window);
        QVERIFY(!QDir(core::Paths::companyFolder(QStringLiteral("DATA"))).exists());
        return;
    }
    QCOMPARE(error, QString());
    QCOMPARE(m_data->Settings.DataBase, opened);
    QCOMPARE(m_data->ConnectionEET.path(), core::Paths::companyFolder(opened));
    QCOMPARE(window->ComboFirma->currentText(), opened);
    // The next start opens that company without a word.
    window->close();
    window.reset();
    m_shown.clear();
    m_data = std::make_unique<data::TDataEET>();
    // This start reads from the store the company the first start switched to, so no folder is
    // missing any more.
    const auto next = openWindow();
    QCOMPARE(m_data->Settings.DataBase, opened);
    QCOMPARE(m_shown.size(), 0);
}

// Old rates 21/15/10 against today's 21/12/12. A company with nothing stored gets today's rates
// without a question. A VAT payer with old rates is asked and keeps them only on No. A non-payer
// keeps them without being asked.
void TstMainWindow::todaysVatRatesOffered_data()
{
    QTest::addColumn<bool>("payer");
    QTest::addColumn<QList<double>>("rates"); // empty: a new company's
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QList<double>>("loaded");

    const QList<double> old{21, 15, 10};
    const QList<double> today{21, 12, 12};
    QTest::newRow("new company: today's rates, no question") << true << QList<double>{} << true << today;
    QTest::newRow("old rates, Ano") << true << old << true << today;
    QTest::newRow("old rates, Ne") << true << old << false << old;
    QTest::newRow("non-payer keeps them unasked") << false << old << true << old;
}

void TstMainWindow::todaysVatRatesOffered()
{
    QFETCH(bool, payer);
    QFETCH(QList<double>, rates);
    QFETCH(bool, answer);
    QFETCH(QList<double>, loaded);

    auto &store = settings::UserStore::instance();
    const QString key = settings::companyKey(QStringLiteral("DATA"));
    // For rows with stored rates, a first window creates the company's key, and then the payer
    // flag and rates are written straight into the store. A new TDataEET makes the next window
    // read them.
    if (!rates.isEmpty()) {
        {
            const auto first = openWindow(); // fills the company's key
        }
        store.writeBool(key, QStringLiteral("PlatceDPH"), payer);
        store.writeFloat(key, QStringLiteral("DPHZakladni"), rates[0]);
        store.writeFloat(key, QStringLiteral("DPHSnizena1"), rates[1]);
        store.writeFloat(key, QStringLiteral("DPHSnizena2"), rates[2]);
        m_data = std::make_unique<data::TDataEET>();
    }
    m_answers = {answer};
    // Only a payer with stored rates is asked.
    const bool asked = payer && !rates.isEmpty();
    {
        const auto window = openWindow();
        QCOMPARE(m_shown.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::Question);
            QCOMPARE(m_shown[0].text,
                     QStringLiteral("Firma má nastaveny sazby DPH 21 % / 15 % / 10 %, ale dnes platí sazby "
                                    "21 % / 12 % / 12 %. Mám nastavit sazby 21 % / 12 % / 12 %?"));
        }
        const QList<double> settingsRates{m_data->Settings.DPHZakladni, m_data->Settings.DPHSnizena1,
                                          m_data->Settings.DPHSnizena2};
        QCOMPARE(settingsRates, loaded);
        QCOMPARE(m_data->Settings.DataBase, QStringLiteral("DATA"));
        QVERIFY(m_data->TableEET->isOpen());
        // The store holds the loaded rate after the start, so an accepted change is written back
        // and not only held in memory.
        QCOMPARE(store.readFloat(key, QStringLiteral("DPHSnizena2")), loaded[2]);
    }
    // Asked once a day: the same day's next start asks no more.
    m_shown.clear();
    m_data = std::make_unique<data::TDataEET>();
    // This holds in the No row too: the refusal is remembered for the day, and the old rates are
    // not questioned again.
    const auto again = openWindow();
    QCOMPARE(m_shown.size(), 0);
}

// Stara's key is written before any window exists, with reduced rates 15/10 but no payer flag or
// base rate. Opening DATA asks nothing. Switching to Stara asks once even without a stored payer
// flag, and Yes sets both reduced rates to 12. Its stored Provozovna still loads, so the switch
// reads the company's key and checks its rates.
void TstMainWindow::todaysVatRatesOfferedOnASwitch()
{
    QVERIFY(QDir().mkpath(core::Paths::companyFolder(QStringLiteral("Stara"))));
    auto &store = settings::UserStore::instance();
    const QString key = settings::companyKey(QStringLiteral("Stara"));
    store.writeInteger(key, QStringLiteral("Timeout"), 5);
    store.writeInteger(key, QStringLiteral("Provozovna"), 11);
    store.writeFloat(key, QStringLiteral("DPHSnizena1"), 15);
    store.writeFloat(key, QStringLiteral("DPHSnizena2"), 10);
    const auto window = openWindow();
    QCOMPARE(m_shown.size(), 0);

    m_answers = {true};
    const int index = window->ComboFirma->findText(QStringLiteral("Stara"));
    emit window->ComboFirma->activated(index);
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_data->Settings.DataBase, QStringLiteral("Stara"));
    QCOMPARE(m_data->Settings.DPHSnizena1, 12.0);
    QCOMPARE(m_data->Settings.DPHSnizena2, 12.0);
    QCOMPARE(m_data->Settings.Provozovna, 11);
    QCOMPARE(m_data->ConnectionEET.path(), core::Paths::companyFolder(QStringLiteral("Stara")));
}

// Without "FTP.INI" beside the program the news stays silent and the
// update window says what is missing instead of opening.
void TstMainWindow::updateActionsWithoutFtpIni_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::newRow("actNovinky") << QStringLiteral("actNovinky") << QString();
    QTest::newRow("actStazeni") << QStringLiteral("actStazeni")
                                << QStringLiteral("Chybí soubor FTP.INI. Proveďte znovu instalaci programu.");
}

// The test runs without FTP.INI beside the program. actNovinky must show nothing, and actStazeni
// exactly one Error naming the missing file.
void TstMainWindow::updateActionsWithoutFtpIni()
{
    QFETCH(QString, action);
    QFETCH(QString, message);
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    auto *entry = window->findChild<QAction *>(action);
    QVERIFY(entry);
    entry->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(m_shown.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::Error);
        QCOMPARE(m_shown[0].text, message);
    }
}

// F9 in the list on a machine without a printer: the receipt is not
// printed and says why; the sale is not marked as printed, so it can still
// be edited and deleted.
void TstMainWindow::sendAndPrintKeepsTheSaleOpen()
{
    // cleanup left the print server without queues, and this test adds none, so there is no
    // printer.
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("Cislo")), QStringLiteral("5"));
    // The key goes to the grid and reaches the hidden actOdeslatTisk through its F9 shortcut. The
    // current sale, "5", keeps an empty BKP and stays deletable.
    QTest::keyClick(window->Grid, Qt::Key_F9);
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::Error);
    QVERIFY2(m_shown[0].text.startsWith(QStringLiteral("Není nainstalována žádná tiskárna")), qPrintable(m_shown[0].text));
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("BKP")), QString());
    QVERIFY(window->actZrus->isEnabled());
    // The sale window would not mark a sale printed either.
    QVERIFY(!m_data->PrintingAvailable);
}

// The marked sales go to the real local EET service in the list's order:
// a registered one is passed over, an unmarked one is not sent, and the
// run ends on the last marked sale.
void TstMainWindow::bulkSendingSendsTheMarkedSales()
{
    testing::EetService service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    // The local service's URL and CA file are passed through the environment. issueTaxpayer
    // returns a certificate file for the tax id, protected by the given password.
    qputenv("KASOLKA_EET_URL", service.url().toEncoded());
    qputenv("KASOLKA_EET_CA", QFile::encodeName(service.caFile()));
    const QString p12 = service.issueTaxpayer(QStringLiteral("CZ00000019"), QStringLiteral("heslo"));
    QVERIFY(!p12.isEmpty());
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    // Company settings are filled in memory after the window has opened.
    settings::CompanySettings &s = m_data->Settings;
    s.DIC = QStringLiteral("CZ00000019");
    s.Provozovna = 11;
    s.Pokladna = QStringLiteral("1");
    s.CertPath = p12;
    s.Heslo = QStringLiteral("heslo");
    s.Timeout = 5;
    // Marked: every sale but the newest ("5"), the registered "10" among them.
    QStringList marked;
    // Starting from an empty selection, whole rows are selected for every sale but "5", in the
    // list's date order: 1, 2, 10, 7.
    window->Grid->selectionModel()->clearSelection();
    for (int row = 0; row < window->Grid->model()->rowCount(); ++row) {
        const QString cislo = window->Grid->salesModel()->rowAt(row)->asString(QStringLiteral("Cislo"));
        if (cislo == QStringLiteral("5"))
            continue;
        marked << cislo;
        window->Grid->selectionModel()->select(window->Grid->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    window->actHromadneOdeslani->trigger();

    // The run shows exactly a confirmation and an end message. "1", "2" and "7" get a FIK, "10"
    // keeps its seeded FIK-10, and "5", which was not marked, gets none.
    QCOMPARE(m_shown.size(), 2);
    QCOMPARE(m_shown[0].text, QStringLiteral("Funkce odešle označené tržby, mám pokračovat?"));
    QCOMPARE(m_shown[1].text, QStringLiteral("Odesílání skončilo."));
    // fikOf moves the table's cursor with locate before reading, so the table is left on the last
    // sale asked about.
    const auto fikOf = [this](const QString &cislo) {
        m_data->TableEET->locate(QStringLiteral("Cislo"), cislo);
        return m_data->TableEET->asString(QStringLiteral("FIK"));
    };
    for (const char *cislo : {"1", "2", "7"})
        QVERIFY(!fikOf(QString::fromLatin1(cislo)).isEmpty());
    QCOMPARE(fikOf(QStringLiteral("10")), QStringLiteral("FIK-10"));
    QVERIFY(fikOf(QStringLiteral("5")).isEmpty());
}

// The receipt of the current sale through a real CUPS queue: F8 prints the
// page layout on the receipt printer chosen for the run, with its copies.
void TstMainWindow::receiptPrintedThroughCups()
{
    if (!m_cupsUp)
        QSKIP(qPrintable(m_cups.errorString()));
    testing::CupsServer &cups = m_cups;
    // The queue is made default before the window opens, so printing is available and the receipt
    // printer is that queue.
    QVERIFY(cups.addQueue(cups.queueName()) && cups.setDefault(cups.queueName()));
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    QVERIFY(m_data->PrintingAvailable);
    QCOMPARE(window->receiptPrinter().printerName(), cups.queueName());
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("Cislo")), QStringLiteral("5"));
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The printer chosen for the run, as the print dialog leaves it.
    window->receiptPrinter().setCopies(2);
    m_data->Settings.VybratTiskarnu = true;
    m_data->Settings.Tiskarna = 0;
    // F8 must print without showing any box, and the job must reach the queue with the two copies
    // set on the receipt printer.
    QTest::keyClick(window->Grid, Qt::Key_F8);
    QCOMPARE(m_shown.size(), 0);
    QVERIFY2(cups.waitForJobs(1), qPrintable(cups.log()));
    const testing::CupsServer::Job job = cups.jobs().constFirst();
    QCOMPARE(job.queue, cups.queueName());
    QCOMPARE(job.copies, 2);
    // The external pdftotext tool turns the job's file into UTF-8 text. The text must contain the
    // current sale's item "Bonbóny" and the total's label.
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), job.file,
                                                   QStringLiteral("-")});
    QVERIFY(pdftotext.waitForFinished());
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("Bonbóny")) && text.contains(QStringLiteral("Celkem tržba:")), qPrintable(text));
}

// Without a printer nothing prints, and each way to print says why.
void TstMainWindow::printingWithoutAPrinterSaysSo_data()
{
    // Tiskarna selects the receipt kind, as the row names say: 0 page, 1 text, 2 the 80 mm
    // receipt. Choosing the printer is checked as well.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("tiskarna");
    QTest::newRow("page receipt") << "actTisk" << 0;
    QTest::newRow("text receipt") << "actTisk" << 1;
    QTest::newRow("80 mm receipt after F9") << "actOdeslatTisk" << 2;
    QTest::newRow("choosing the printer") << "actSetPrinter" << 0;
}

void TstMainWindow::printingWithoutAPrinterSaysSo()
{
    QFETCH(QString, action);
    QFETCH(int, tiskarna);
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    m_data->Settings.Tiskarna = tiskarna;
    // Each way shows exactly one box that starts with the no-printer text, and the current sale
    // keeps an empty BKP.
    window->findChild<QAction *>(action)->trigger();
    QCOMPARE(m_shown.size(), 1);
    QVERIFY2(m_shown[0].text.startsWith(QStringLiteral("Není nainstalována žádná tiskárna")), qPrintable(m_shown[0].text));
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("BKP")), QString());
}

// A company that chooses its receipt printer at every start is asked once
// the main window shows: first the message, then the print dialog.
void TstMainWindow::receiptPrinterAskedAtStart()
{
    if (!m_cupsUp)
        QSKIP(qPrintable(m_cups.errorString()));
    // A queue exists, so a print dialog can be offered. A first window fills the company's key,
    // VybratTiskarnu is then set in the store, and a new TDataEET reads it.
    QVERIFY(m_cups.addQueue(m_cups.queueName()) && m_cups.setDefault(m_cups.queueName()));
    {
        const auto first = openWindow(); // fills the company's key
    }
    settings::UserStore::instance().writeBool(settings::companyKey(QStringLiteral("DATA")),
                                              QStringLiteral("VybratTiskarnu"), true);
    m_data = std::make_unique<data::TDataEET>();
    bool dialog = false;
    kasolka::testing::onModal<QPrintDialog>([&](QPrintDialog *d) {
        dialog = true;
        d->reject();
    });
    const auto window = openWindow();
    window->show();
    // QTRY keeps processing events until the dialog has appeared and been rejected. The only box
    // before it is the message telling the cashier to choose.
    QTRY_VERIFY(dialog);
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].text, QStringLiteral("Nyní vyberte tiskárnu, na kterou se budou tisknout paragony."));
}

// "Náhled účtenky" shows the current sale's receipt on screen.
void TstMainWindow::previewShowsTheReceipt()
{
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    bool shown = false;
    // The preview dialog is handled as a modal and rejected, and no message box may appear.
    kasolka::testing::onModal<QPrintPreviewDialog>([&](QPrintPreviewDialog *d) {
        shown = true;
        d->reject();
    });
    window->actPreview->trigger();
    QVERIFY(shown);
    QCOMPARE(m_shown.size(), 0);
}

void TstMainWindow::stockReportsNotBuiltSaySo()
{
    const auto window = openWindow();
    QStringList entries;
    // The handler runs while the stock window is modal. It triggers only acrExportXLS, after
    // clearing m_shown so that only that action's boxes count, and lists it if the single box says
    // the function is not available yet. The list must stay empty.
    kasolka::testing::onModal<stock::StockWindow>([&](stock::StockWindow *w) {
        for (QAction *a : w->findChildren<QAction *>()) {
            const QString name = a->objectName();
            // The reports print or show their preview (tests/reports).
            if (name != QLatin1String("acrExportXLS"))
                continue;
            m_shown.clear();
            a->trigger();
            if (m_shown.size() == 1 && m_shown[0].text == QStringLiteral("Tato funkce zatím není k dispozici."))
                entries << name;
        }
        w->reject();
    });
    window->actSklad->trigger();
    entries.sort();
    QCOMPARE(entries, QStringList());
}

// F5 narrows the list, Storno keeps the filter in force, Ctrl+F5 and an
// empty dialog remove it; "Zruš filtr" is enabled only while filtered.
void TstMainWindow::filteringTheList()
{
    seed(QStringLiteral("DATA"), kSales);
    const auto window = openWindow();
    QVERIFY(!window->actZrusFiltr->isEnabled());
    // Registers a handler for the next filter dialog, which fills the number range and the text,
    // then accepts or cancels. The handler captures by value and runs inside the trigger below.
    const auto filterWith = [&](const QString &from, const QString &to, const QString &text, bool ok) {
        kasolka::testing::onModal<sale::SalesFilterDialog>([=](sale::SalesFilterDialog *d) {
            // The dialog opens empty whatever is in force.
            QVERIFY(d->edDokladOd->text().isEmpty() && d->edTrzbaOd->isEmpty());
            d->edDokladOd->setText(from);
            d->edDokladDo->setText(to);
            d->edText->setText(text);
            ok ? d->accept() : d->reject();
        });
        window->actFiltr->trigger();
        QCoreApplication::processEvents();
    };

    filterWith(QStringLiteral("2"), QStringLiteral("7"), QString(), true);
    QCOMPARE(window->Grid->model()->rowCount(), 3); // 2, 5 and 7; not "10"
    QVERIFY(window->actZrusFiltr->isEnabled());
    // The filter keeps the table on the sale it stood on, "5".
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("Cislo")), QStringLiteral("5"));

    // Cancelling, even with a new lower bound typed in, leaves the three rows.
    filterWith(QStringLiteral("1"), QString(), QString(), false);
    QCOMPARE(window->Grid->model()->rowCount(), 3);

    window->actZrusFiltr->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(window->Grid->model()->rowCount(), 5);
    QVERIFY(!window->actZrusFiltr->isEnabled());

    filterWith(QString(), QString(), QStringLiteral("Mléko"), true);
    QCOMPARE(window->Grid->model()->rowCount(), 1);
    // An accepted dialog with every field empty lifts the filter, just as actZrusFiltr does.
    filterWith(QString(), QString(), QString(), true);
    QCOMPARE(window->Grid->model()->rowCount(), 5);
    QVERIFY(!window->actZrusFiltr->isEnabled());
    QCOMPARE(m_shown.size(), 0);
}

// QTEST_MAIN builds a QApplication, which the widgets under test need.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
