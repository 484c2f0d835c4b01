/*
 * The program's main window around the open company's sales list. The constructor builds the grid,
 * actions, menus and toolbar and wires every action through Application::guard, so an exception in
 * a handler is shown to the user and does not escape the event loop. create() then picks the
 * starting company, loads its settings, fills the company box, opens the company and restores the
 * layout, in that order. The window shares the data module `m_data` with the dialogs it opens and
 * installs a password callback in it. It also registers bring-to-front with the instance manager,
 * and undoes both on a failed construction or on destruction.
 */
#include "mainwindow.h"

#include "widgets/application.h"
#include "app/instancemanager.h"
#include "widgets/messageboxes.h"
#include "app/salesgrid.h"
#include "app/startup.h"
#include "app/aboutdialog.h"
#include "app/companylist.h"
#include "core/error.h"
#include "widgets/windowstorage.h"
#include "core/paths.h"
#include "data/tdataeet.h"
#include "print/printbymode.h"
#include "print/printersettings.h"
#include "print/receiptsale.h"
#include "print/ui/printerchoice.h"
#include "print/ui/receiptpreview.h"
#include "sale/ui/pricelistwindow.h"
#include "sale/ui/salewindow.h"
#include "sale/vatrates.h"
#include "stock/ui/stockwindow.h"
#include "settings/companysettings.h"
#include "settings/userstore.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QUrl>

#include <cstdio>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is called from this global-scope
// function.
static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace kasolka::app {

// Points at the live main window: set in the constructor, and cleared by the constructor's catch
// and by the destructor.
MainWindow *mainWindow = nullptr;

MainWindow::MainWindow(data::TDataEET &dataModule, InstanceManager *instances, QWidget *parent)
    : QMainWindow(parent)
    , m_data(dataModule)
    , m_instances(instances)
    , m_printer(std::make_unique<print::tLumoPrinterSettings>())
{
    initAppResources();
    setObjectName(QStringLiteral("MainWindow"));
    mainWindow = this;

    // A company on a PostgreSQL server that wants a password libpq's own
    // places do not have: asked here, kept for the company afterwards.
    m_data.AskDatabasePassword = [this](const data::DatabaseLocation &, const QString &why) {
        // The callback returns a null QString when the box is cancelled. When a password is
        // entered, even an empty one, it returns a non-null string, so the caller can tell an
        // empty password from a refusal.
        QString password;
        if (!widgets::MessageBoxes::password(this, QStringLiteral("Heslo k databázi"),
                                             why + QStringLiteral("\nZadejte heslo (program si ho zapamatuje):"), &password))
            return QString();
        return password.isNull() ? QStringLiteral("") : password;
    };
    // The grid must exist before connectActions(), which connects its editRequested and selectAll.
    Grid = new SalesGrid(m_data.TableEET, this);
    setCentralWidget(Grid);
    createActions();
    createMenus();
    createToolBar();
    connectActions();

    // create() runs after the actions exist, because it sets their enabled states through
    // updatePreviewAction() and applySaleActionStates().
    try {
        create();
    } catch (...) {
        // The window is not finished: nothing may call it any more.
        m_data.AskDatabasePassword = nullptr;
        // An empty function makes registered() false again, so answer() tells every later start to
        // end instead of calling into a half-built window.
        if (m_instances)
            m_instances->registerWindow({});
        mainWindow = nullptr;
        // The rethrown error reaches main(), which shows it and ends the start.
        throw;
    }
}

void MainWindow::create()
{
    HelpFile = core::Paths::programDir() + QStringLiteral("KasolkaEET.html");
    // From here on, a start that hands over number 1 may go on (see InstanceManager::answer); any
    // other is still told to end.
    if (m_instances)
        m_instances->registerWindow([this] { bringToFront(); });
    setWindowTitle(Startup::mainCaption());

    // The current company, its settings, the company list, its tables.
    m_data.Settings.DataBase = startingCompany();
    // The settings are loaded from the data root joined with the chosen company's name, before the
    // company box is filled and the company's tables are opened.
    m_data.LoadCompanySettings(core::Paths::dataRoot() + m_data.Settings.DataBase);
    fillCompanyBox();
    m_data.OpenCompany(m_data.Settings.DataPath);
    updatePreviewAction();
    updatePrintingAvailable();
    applySaleActionStates();
    offerTodaysVatRates();
    restoreLayout();
}

QWidget *MainWindow::boxOwner()
{
    // Before the window is shown its place is not known yet: a box of the
    // start is centred on the screen instead.
    return isVisible() ? this : nullptr;
}

QString MainWindow::startingCompany()
{
    const Startup::CompanyChoice choice = Startup::chooseCompany(Startup::currentCompany());
    // Wanted goes on silently, Other tells the user which company opens instead, and None asks to
    // create one. A No throws, and the constructor's catch unwinds the registrations.
    switch (choice.kind) {
    case Startup::CompanyChoice::Kind::Wanted:
        break;
    case Startup::CompanyChoice::Kind::Other:
        widgets::MessageBoxes::information(boxOwner(), choice.text());
        break;
    case Startup::CompanyChoice::Kind::None:
        if (!widgets::MessageBoxes::question(boxOwner(), choice.text()))
            throw core::Error(QStringLiteral("Bez firmy nelze program spustit. Firmu „%1“ založí příští spuštění, "
                                             "když s tím budete souhlasit.")
                                  .arg(choice.company));
        CompanyList::create(core::Paths::dataRoot(), choice.company);
        break;
    }
    return choice.company;
}

void MainWindow::offerTodaysVatRates()
{
    // A failing store shows its error; the company stays open as it is.
    widgets::Application::guard([this] {
        const QDate today = QDate::currentDate();
        const sale::VatRateCheck check = sale::VatRateCheck::of(m_data.Settings, today, *m_data.Store);
        if (!check.ask)
            return;
        // The check is recorded before the question is asked, so it counts as asked whether the
        // user answers Yes or No.
        sale::VatRateCheck::rememberAsked(*m_data.Store, m_data.Settings.DataBase, today);
        if (!widgets::MessageBoxes::question(boxOwner(), check.question()))
            return;
        check.takeRatesInForce(*m_data.Store, m_data.Settings.DataBase);
        // The company name is kept across the settings reload and put back afterwards, so
        // reloading cannot change which company the window holds as open.
        const QString company = m_data.Settings.DataBase;
        m_data.LoadCompanySettings(m_data.Settings.DataPath);
        m_data.Settings.DataBase = company;
        settings::mirrorCompanyValues(m_data.Settings, m_data.Settings.DataPath,
                                      {QStringLiteral("DPHZakladni"), QStringLiteral("DPHSnizena1"),
                                       QStringLiteral("DPHSnizena2")});
    }, this);
}

MainWindow::~MainWindow()
{
    m_data.AskDatabasePassword = nullptr;
    if (m_instances)
        m_instances->registerWindow({});
    if (mainWindow == this)
        mainWindow = nullptr;
}

QList<QPair<QString, QString>> MainWindow::sortOrders()
{
    return {
        {QStringLiteral("Číslo dokladu"), QStringLiteral("Cislo")},
        {QStringLiteral("Datum a čas tržby"), QStringLiteral("Datum")},
        {QStringLiteral("Text"), QStringLiteral("Text")},
        {QStringLiteral("Tržba celkem"), QStringLiteral("Celkem")},
    };
}

void MainWindow::connectActions()
{
    // Wraps a member handler so that its exception becomes an error box owned by this window; the
    // member pointer is captured by value for later triggers.
    auto guarded = [this](QAction *action, void (MainWindow::*work)()) {
        connect(action, &QAction::triggered, this, [this, work] { widgets::Application::guard([&] { (this->*work)(); }, this); });
    };
    guarded(actNovy, &MainWindow::newSaleSequence);
    guarded(actEdit, &MainWindow::editSaleSequence);
    guarded(actZrus, &MainWindow::deleteSale);
    guarded(actZalozFirmu, &MainWindow::createCompany);
    guarded(actZrusFirmu, &MainWindow::deleteCompany);
    guarded(actHelp, &MainWindow::showHelp);
    guarded(actAbout, &MainWindow::showAbout);
    guarded(actOdeslatTisk, &MainWindow::sendAndPrintSale);
    guarded(actOdeslat, &MainWindow::sendSale);
    guarded(actHromadneOdeslani, &MainWindow::sendMarkedSales);
    guarded(actOvereni, &MainWindow::verifySending);
    // Work that is not built yet says so instead of doing nothing.
    guarded(actTisk, &MainWindow::printSale);
    guarded(actPreview, &MainWindow::previewSale);
    guarded(actSetPrinter, &MainWindow::setReceiptPrinter);
    guarded(actNastaveni, &MainWindow::openSettings);
    guarded(actFiltr, &MainWindow::setSalesFilter);
    guarded(actZrusFiltr, &MainWindow::clearSalesFilter);
    guarded(actUlozeniDat, &MainWindow::backupData);
    guarded(actObnovaDat, &MainWindow::restoreData);
    guarded(actReindex, &MainWindow::reindexData);
    guarded(actPrevodPostgreSQL, &MainWindow::convertToPostgreSQL);
    guarded(miPrehledTrzeb, &MainWindow::printSalesOverview);
    guarded(miNahledPrehledTrzeb, &MainWindow::previewSalesOverview);
    guarded(actToXLS, &MainWindow::exportSales);
    // checkNews(true) is connected without guard, unlike the other handlers.
    connect(actNovinky, &QAction::triggered, this, [this] { checkNews(true); });
    guarded(actStazeni, &MainWindow::downloadNewVersion);
    connect(actCenik, &QAction::triggered, this, [this] {
        widgets::Application::guard([this] {
            data::tCenikRec rec;
            sale::PickFromPriceList(this, rec, true);
        }, this);
    });
    connect(actSklad, &QAction::triggered, this,
            [this] { widgets::Application::guard([this] { stock::ManageStock(this); }, this); });
    connect(actOznacVse, &QAction::triggered, Grid, &QAbstractItemView::selectAll);
    connect(actKonec, &QAction::triggered, this, &QWidget::close);
    // A request to edit from the grid goes through actEdit, and so through its guarded handler.
    connect(Grid, &SalesGrid::editRequested, actEdit, &QAction::trigger);
    // Every change to the sales data recomputes which sale actions are enabled.
    connect(m_data.SourceEET, &data::DataSource::dataChanged, this, &MainWindow::applySaleActionStates);
    connect(cbRazeni, &QComboBox::activated, this, &MainWindow::onSortChosen);
    connect(ComboFirma, &QComboBox::activated, this, [this](int index) {
        // The company is chosen by the text of the activated item.
        widgets::Application::guard([&] { switchCompany(ComboFirma->itemText(index)); }, this);
    });
}

namespace {

// The price list and the stock cards in pick mode, for the sale entry.
sale::SalePickers salePickers()
{
    sale::SalePickers pickers;
    pickers.priceList = [](QWidget *parent, data::tCenikRec &row) { return sale::PickFromPriceList(parent, row, false); };
    pickers.stock = [](QWidget *parent, data::tSkladRec &card) { return stock::PickFromStock(parent, card); };
    return pickers;
}

} // namespace

void MainWindow::printSale()
{
    print::PrintByMode(print::ReceiptSale::fromCurrentSale(m_data), m_data.Settings.Tiskarna, *m_printer,
                       m_data.Settings.TiskarnaESCPOS);
}

void MainWindow::previewSale()
{
    // Only printer modes 0 to 3 have a preview. Mode 1 is previewed as mode 0, so for example
    // Tiskarna 1 previews as 0, Tiskarna 2 as 2, and Tiskarna 4 shows nothing.
    const int mode = m_data.Settings.Tiskarna;
    if (mode < 0 || mode > 3)
        return;
    const print::ReceiptSale sale = print::ReceiptSale::fromCurrentSale(m_data);
    // A sale with id 0 is not previewed.
    if (sale.id == 0)
        return;
    print::PreviewReceipt(this, sale, mode == 1 ? 0 : mode);
}

void MainWindow::setReceiptPrinter()
{
    print::ChooseReceiptPrinter(this, *m_printer, m_data.Settings.Tiskarna, m_data.Settings.VybratTiskarnu);
    updatePrintingAvailable();
}

void MainWindow::updatePrintingAvailable()
{
    // Recomputed at start and after every printer choice, from the mode and the ESC/POS setting.
    m_data.PrintingAvailable = print::CanPrintByMode(m_data.Settings.Tiskarna, m_data.Settings.TiskarnaESCPOS);
}

void MainWindow::newSaleSequence()
{
    // An accepted new sale is sent and printed directly; an edited one goes through the action
    // instead, so its disabled state is respected.
    if (sale::EditSale(this, m_data, true, salePickers()))
        sendAndPrintSale();
}

void MainWindow::editSaleSequence()
{
    data::Table *sales = m_data.TableEET;
    if (!sales->isOpen() || sales->isEmpty())
        return;
    // actOdeslatTisk does nothing while it is disabled: once the sale has its FIK.
    if (sale::EditSale(this, m_data, false, salePickers()))
        actOdeslatTisk->trigger();
}

void MainWindow::applySaleActionStates()
{
    const data::TDataEET::SaleActions states = m_data.SaleActionStates();
    actOdeslat->setEnabled(states.odeslat);
    actOdeslatTisk->setEnabled(states.odeslat);
    actZrus->setEnabled(states.zrus);
    actZrusFiltr->setEnabled(states.zrusFiltr);
}

void MainWindow::updatePreviewAction()
{
    actPreview->setEnabled(m_data.Settings.Tiskarna != 1);
}

void MainWindow::onSortChosen(int index)
{
    widgets::Application::guard([&] {
        // A closed table keeps its order; the index name comes from the chosen item's data.
        if (m_data.TableEET->isOpen())
            m_data.TableEET->setIndexName(cbRazeni->itemData(index).toString());
    }, this);
}

void MainWindow::deleteSale()
{
    data::Table *sales = m_data.TableEET;
    if (!sales->isOpen() || sales->isEmpty())
        return;
    // The current record is removed only after a Yes.
    if (widgets::MessageBoxes::question(this, QStringLiteral("Opravdu mám záznam smazat?")))
        sales->remove();
}

void MainWindow::showHelp()
{
    // Without the page or a program to show it nothing happens.
    if (QFileInfo::exists(HelpFile))
        QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFile));
}

void MainWindow::showAbout()
{
    AboutDialog about(this);
    about.exec();
}

void MainWindow::bringToFront()
{
    // Only the minimized flag is cleared; a maximized or full-screen state is kept.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::restoreLayout()
{
    widgets::WindowStorage::Restored restored;
    // If restoring throws, `restored` keeps the value it had before the call, and the fallbacks
    // below decide the layout.
    widgets::Application::guard([&] {
        restored = widgets::WindowStorage::restore(this, Grid->horizontalHeader(), Grid->columnNames(),
                                          *m_data.Store);
    }, this);
    if (!restored.columns)
        Grid->applyDefaultLayout();
    if (!restored.placement) {
        // With no stored placement, the window is centred on its screen's available area. For
        // example, a 1000×600 size on a 1920×1040 area at the origin goes to (460, 220).
        resize(kSize);
        if (const QScreen *s = screen())
            move(s->availableGeometry().center() - QPoint(kSize.width() / 2, kSize.height() / 2));
    }
}

void MainWindow::saveLayout()
{
    widgets::WindowStorage::save(this, Grid->horizontalHeader(), Grid->columnNames(), *m_data.Store);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // `m_shown` limits this work to the first show.
    if (!m_shown) {
        m_shown = true;
        // The list's size is known only now: show the current sale in it.
        Grid->scrollTo(Grid->currentIndex());
        // Queued, so the check runs after the show event returns and boxOwner() already gives this
        // window as the owner of its boxes.
        QMetaObject::invokeMethod(this, [this] { checkNews(false); }, Qt::QueuedConnection);
        // The receipt printer of this run, when the company asks for it.
        if (m_data.Settings.VybratTiskarnu) {
            QMetaObject::invokeMethod(this, [this] {
                widgets::Application::guard([this] {
                    print::AskForReceiptPrinterAtStart(this, *m_printer, m_data.Settings.Tiskarna,
                                                       m_data.Settings.VybratTiskarnu);
                    updatePrintingAvailable();
                }, this);
            }, Qt::QueuedConnection);
        }
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Each step has its own guard, so a failing layout save still lets the exit state and the
    // backup run, and the close is always accepted.
    widgets::Application::guard([this] { saveLayout(); }, this);
    widgets::Application::guard([this] { Startup::writeExitState(m_data.Settings, *m_data.Store); }, this);
    widgets::Application::guard([this] { backupAtExit(); }, this);
    event->accept();
}

} // namespace kasolka::app
