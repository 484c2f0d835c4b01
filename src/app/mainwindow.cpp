#include "mainwindow.h"

#include "widgets/application.h"
#include "app/instancemanager.h"
#include "widgets/messageboxes.h"
#include "app/salesgrid.h"
#include "app/startup.h"
#include "app/aboutdialog.h"
#include "widgets/windowstorage.h"
#include "core/paths.h"
#include "data/tdataeet.h"
#include "sale/ui/pricelistwindow.h"
#include "sale/ui/salewindow.h"
#include "stock/ui/stockwindow.h"
#include "settings/userstore.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QUrl>

static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace kasolka::app {

MainWindow *mainWindow = nullptr;

MainWindow::MainWindow(data::TDataEET &dataModule, const CommandLine::Batch &batch, InstanceManager *instances,
                     QWidget *parent)
    : QMainWindow(parent)
    , m_data(dataModule)
    , m_batch(batch)
    , m_instances(instances)
{
    initAppResources();
    setObjectName(QStringLiteral("MainWindow"));
    mainWindow = this;

    Grid = new SalesGrid(m_data.TableEET, this);
    setCentralWidget(Grid);
    createActions();
    createMenus();
    createToolBar();
    connectActions();

    try {
        create();
    } catch (...) {
        // The window is not finished: nothing may call it any more.
        if (m_instances)
            m_instances->registerWindow({});
        mainWindow = nullptr;
        throw;
    }
}

void MainWindow::create()
{
    HelpFile = core::Paths::programDir() + QStringLiteral("KasolkaEET.html");
    if (m_instances)
        m_instances->registerWindow([this] { bringToFront(); });
    setWindowTitle(Startup::mainCaption());

    // The current company, its settings, the company list, its tables.
    m_data.Settings.DataBase = Startup::currentCompany();
    m_data.LoadCompanySettings(core::Paths::dataRoot() + m_data.Settings.DataBase);
    fillCompanyBox();
    m_data.OpenCompany(m_data.Settings.DataPath);
    updatePreviewAction();
    applySaleActionStates();

    restoreLayout();
    if (m_batch.run)
        QMetaObject::invokeMethod(this, &MainWindow::runBatch, Qt::QueuedConnection);
}

MainWindow::~MainWindow()
{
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
    guarded(actOdeslatPrikazRadek, &MainWindow::OdeslatPrikazRadek);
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
    connect(Grid, &SalesGrid::editRequested, actEdit, &QAction::trigger);
    connect(m_data.SourceEET, &data::DataSource::dataChanged, this, &MainWindow::applySaleActionStates);
    connect(cbRazeni, &QComboBox::activated, this, &MainWindow::onSortChosen);
    connect(ComboFirma, &QComboBox::activated, this, [this](int index) {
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

// A sale confirmed with send-and-print: registered with EET unless
// SendingSuspended, then printed by "Tiskarna". Both come with the EET and
// printing work; the current sale of the data module is the one.
void sendAndPrintSale(MainWindow &)
{
}

} // namespace

void MainWindow::newSaleSequence()
{
    if (sale::EditSale(this, m_data, true, salePickers()))
        sendAndPrintSale(*this);
}

void MainWindow::editSaleSequence()
{
    data::Table *sales = m_data.TableEET;
    if (!sales->isOpen() || sales->isEmpty())
        return;
    // As actOdeslatTisk does: nothing once the sale has its FIK.
    if (sale::EditSale(this, m_data, false, salePickers()) && actOdeslatTisk->isEnabled())
        sendAndPrintSale(*this);
}

void MainWindow::OdeslatPrikazRadek()
{
    // Filled in together with the batch interface, which reads BatchInput,
    // writes BatchOutput and sets ExitCode.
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
        if (m_data.TableEET->isOpen())
            m_data.TableEET->setIndexName(cbRazeni->itemData(index).toString());
    }, this);
}

void MainWindow::deleteSale()
{
    data::Table *sales = m_data.TableEET;
    if (!sales->isOpen() || sales->isEmpty())
        return;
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
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::runBatch()
{
    BatchInput = m_batch.input;
    BatchOutput = m_batch.output;
    // Let the window show itself fully before the batch blocks it.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    try {
        OdeslatPrikazRadek();
    } catch (...) {
        ExitCode = -1;
    }
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::restoreLayout()
{
    widgets::WindowStorage::Restored restored;
    widgets::Application::guard([&] {
        restored = widgets::WindowStorage::restore(this, Grid->horizontalHeader(), Grid->columnNames(),
                                          *m_data.Store);
    }, this);
    if (!restored.columns)
        Grid->applyDefaultLayout();
    if (!restored.placement) {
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
    if (!m_shown) {
        m_shown = true;
        // The list's size is known only now: show the current sale in it.
        Grid->scrollTo(Grid->currentIndex());
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    widgets::Application::guard([this] { saveLayout(); }, this);
    widgets::Application::guard([this] { Startup::writeExitState(m_data.Settings, *m_data.Store); }, this);
    event->accept();
}

} // namespace kasolka::app
