/*
 * Builds the stock window, which either picks a card (Mode::Pick) or manages cards and their
 * receipts (Mode::Manage). In Pick mode a Use button is shown and activating a card chooses it.
 * The constructor creates the actions, the toolbar, three tabs (cards, movements of a card,
 * receipts), the menus and the signal connections in that order. It then restores the saved sort
 * and the saved window and column layout. The work of every menu action runs under
 * Application::guard. done() saves the sort and the layout once and closes the movement query.
 * PickFromStock and ManageStock run the window modally.
 */
#include "stock/ui/stockwindow.h"

#include "data/tdataeet.h"
#include "widgets/listsortsetting.h"
#include "widgets/searchedit.h"
#include "widgets/tablegrid.h"
#include "stock/ui/movementmodel.h"
#include "stock/ui/stockcarddialog.h"
#include "widgets/application.h"
#include "widgets/messageboxes.h"
#include "widgets/windowstorage.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

static void initStockUiResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped in this file-level
    // function.
    Q_INIT_RESOURCE(stockui);
}

namespace kasolka::stock {

using widgets::Application;

namespace {

// Adding the action to the owner makes its shortcut active while the window is active. An empty
// key leaves the action without a shortcut.
QAction *newAction(QWidget *owner, const char *name, const char *caption, QKeySequence key = {})
{
    auto *action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    owner->addAction(action);
    return action;
}

// The card grid's columns in display order, given by table column name.
QList<data::TableModel::Column> cardColumns()
{
    QList<data::TableModel::Column> columns;
    for (const char *name : {"Cislo", "Nazev", "NaSkl", "MJ", "MinMnoz", "MaxMnoz", "Inventura", "ProdCena1",
                             "ProdCena2", "ProdCena3", "ProdCena4", "ProdCena5", "Typ", "EAN"})
        columns.append({QString::fromLatin1(name), QString()});
    return columns;
}

QList<data::TableModel::Column> receiptColumns()
{
    return {{QStringLiteral("Datum"), {}},
            {QStringLiteral("Číslo"), {}},
            {QStringLiteral("Název"), {}},
            {QStringLiteral("Mnozstvi"), {}},
            {QStringLiteral("Cena"), {}}};
}

// The column layout of a list beside the window's main one: stored under
// the window's key by the list's name.
void restoreHeader(const QWidget *window, QHeaderView *header, const QString &name, const QStringList &columns,
                   settings::UserStore &store)
{
    const QString key = widgets::WindowStorage::keyFor(window);
    // State is restored only when it is stored as binary and the column names saved beside it,
    // joined by ';', match the current ones. A layout saved for another set of columns is ignored.
    if (store.valueKind(key, name) == settings::ValueKind::Binary
        && store.readStringDef(key, name + QStringLiteral("Nazvy"), QString()) == columns.join(u';'))
        header->restoreState(store.readBinary(key, name));
}

void saveHeader(const QWidget *window, const QHeaderView *header, const QString &name, const QStringList &columns,
                settings::UserStore &store)
{
    const QString key = widgets::WindowStorage::keyFor(window);
    // The batch commits the header state and its column names together, for example SloupcePohyb
    // and SloupcePohybNazvy.
    settings::UserStore::Batch batch(store);
    store.writeBinary(key, name, header->saveState());
    store.writeString(key, name + QStringLiteral("Nazvy"), columns.join(u';'));
    batch.commit();
}

} // namespace

StockWindow::StockWindow(data::TDataEET &data, Mode mode, QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_mode(mode)
{
    initStockUiResources();
    setObjectName(QStringLiteral("StockWindow"));
    setWindowTitle(QStringLiteral("Sklad"));
    setSizeGripEnabled(true);
    // importFromFile asks for the file through this function, which by default opens the dialog in
    // askImportFile.
    chooseImportFile = [this] { return askImportFile(); };

    // The order matters. The menus and the connections use the actions, createMenus attaches
    // context menus to the grids made by createPages, and connectSignals needs every widget.
    createActions();
    createToolBar();
    createPages();
    createMenus();
    connectSignals();

    auto *layout = new QVBoxLayout(this);
    // With no margins and no spacing, the menu, toolbar and tabs sit edge to edge.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu);
    layout->addWidget(ToolBar);
    layout->addWidget(PageControl, 1);

    // Without the company's key the window does not open.
    const widgets::ListSortSetting setting(*m_data.Store, m_data.Settings.DataBase, QString::fromLatin1(kSortValue));
    const int index = setting.read();
    // A stored index outside the combo box's items leaves no item selected.
    cbRazeni->setCurrentIndex(index >= 0 && index < cbRazeni->count() ? index : -1);
    // applySort also receives the raw index, and it changes the order only when tagFor yields a
    // tag.
    applySort(index);

    restoreLayout();
    // The window opens with the cursor in the search field.
    edHledat->setFocus();
}

StockWindow::~StockWindow()
{
    m_data.QueryPohyb.close();
}

QStringList StockWindow::sortTags()
{
    // Index i of cbRazeni maps to tag i: Číslo to Cislo, Název to Nazev.
    return {QStringLiteral("Cislo"), QStringLiteral("Nazev")};
}

void StockWindow::createActions()
{
    actNovy = newAction(this, "actNovy", "Nový záznam", QKeySequence(Qt::Key_F2));
    actEdit = newAction(this, "actEdit", "Oprav záznam", QKeySequence(Qt::Key_F4));
    actZrus = newAction(this, "actZrus", "Zruš záznam", QKeySequence(Qt::Key_F3));
    acrExportXLS = newAction(this, "acrExportXLS", "Export do Excelu");
    actPrijem = newAction(this, "actPrijem", "Příjem na sklad", QKeySequence(Qt::Key_F12));
    actOpravPrijem = newAction(this, "actOpravPrijem", "Oprava příjemky");
    actDeletePrijem = newAction(this, "actDeletePrijem", "Zrušení příjemky");
    actImport = newAction(this, "actImport", "Import do skladu ze souboru");
    actAktualizace = newAction(this, "actAktualizace", "Aktualizace stavů na skladě ze souboru");

    static const char *const reports[][2] = {
        {"PrehledKaret", "Přehled skladových karet"},
        {"PodMinimem", "Přehled zboží pod minimem"},
        {"Doplneni", "Doplnění zboží na maximum"},
        {"Inventura", "Inventura"},
    };
    // Print and preview actions are appended in the same order, so one index names the same report
    // in both lists. For example, index 1 is PodMinimem, as miPodMinimem and miNahledPodMinimem.
    for (const auto &r : reports) {
        miTisky << newAction(this, ("mi" + QByteArray(r[0])).constData(), r[1]);
        miNahledy << newAction(this, ("miNahled" + QByteArray(r[0])).constData(), r[1]);
    }
}

void StockWindow::createMenus()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    mnuZaznam = MainMenu->addMenu(QStringLiteral("Záznam"));
    mnuZaznam->setObjectName(QStringLiteral("mnuZaznam"));
    mnuZaznam->addActions({actNovy, actZrus, actEdit, acrExportXLS});
    mnuAkce = MainMenu->addMenu(QStringLiteral("Akce"));
    mnuAkce->setObjectName(QStringLiteral("mnuAkce"));
    mnuAkce->addActions({actPrijem, actImport, actAktualizace});
    mnuTisky = MainMenu->addMenu(QStringLiteral("Tisky"));
    mnuTisky->setObjectName(QStringLiteral("mnuTisky"));
    mnuTisky->addActions(miTisky);
    mnuNahledy = mnuTisky->addMenu(QStringLiteral("Náhledy"));
    mnuNahledy->setObjectName(QStringLiteral("mnuNahledy"));
    mnuNahledy->addActions(miNahledy);

    PopupSklad = new QMenu(this);
    PopupSklad->setObjectName(QStringLiteral("PopupSklad"));
    // actZrus, actEdit and actPrijem are the same objects as in the menus, so the popup and the
    // menu share shortcuts and handlers.
    PopupSklad->addActions({actZrus, actEdit, actPrijem});
    PopupPrijem = new QMenu(this);
    PopupPrijem->setObjectName(QStringLiteral("PopupPrijem"));
    PopupPrijem->addActions({actOpravPrijem, actDeletePrijem});
    for (auto [grid, menu] : {std::pair{GridSklad, PopupSklad}, std::pair{GridPrijem, PopupPrijem}}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // The request position is in viewport coordinates, as for any scroll area, so it is mapped
        // to global coordinates from the viewport.
        connect(grid, &QWidget::customContextMenuRequested, this,
                [grid, menu](const QPoint &pos) { menu->popup(grid->viewport()->mapToGlobal(pos)); });
    }
}

void StockWindow::createToolBar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(24, 24));
    cbRazeni = new QComboBox(ToolBar);
    cbRazeni->setObjectName(QStringLiteral("cbRazeni"));
    cbRazeni->setToolTip(QStringLiteral("Řazení záznamů podle"));
    cbRazeni->addItems({QStringLiteral("Číslo"), QStringLiteral("Název")});
    cbRazeni->setMinimumContentsLength(8);
    edHledat = new widgets::SearchEdit(ToolBar);
    edHledat->setObjectName(QStringLiteral("edHledat"));
    edHledat->setToolTip(QStringLiteral("Hledání záznamu podle čísla nebo názvu"));
    edHledat->setFixedWidth(fontMetrics().averageCharWidth() * 30);
    edEAN = new QLineEdit(ToolBar);
    edEAN->setObjectName(QStringLiteral("edEAN"));
    edEAN->setToolTip(QStringLiteral("Příjem na sklad pomocí čtečky čárového kódu"));
    edEAN->setPlaceholderText(QStringLiteral("EAN"));
    edEAN->setFixedWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 17);
    edEAN->installEventFilter(this);
    btnPouzit = new QPushButton(QIcon(QStringLiteral(":/stock/pouzit.png")), QString(), ToolBar);
    btnPouzit->setObjectName(QStringLiteral("btnPouzit"));
    btnPouzit->setToolTip(QStringLiteral("Použít"));
    // Neither button becomes the default by taking focus. Use is the default only in Pick mode, so
    // there Enter in the window presses it.
    btnPouzit->setAutoDefault(false);
    btnPouzit->setDefault(m_mode == Mode::Pick);
    btnZavrit = new QPushButton(QIcon(QStringLiteral(":/stock/zavrit.png")), QString(), ToolBar);
    btnZavrit->setObjectName(QStringLiteral("btnZavrit"));
    btnZavrit->setToolTip(QStringLiteral("Zavřít"));
    btnZavrit->setAutoDefault(false);
    for (QPushButton *b : {btnPouzit, btnZavrit}) {
        b->setIconSize(QSize(24, 24));
        b->setFlat(true);
    }
    ToolBar->addWidget(cbRazeni);
    ToolBar->addWidget(edHledat);
    ToolBar->addWidget(edEAN);
    // Hiding the toolbar action that addWidget returns hides the button outside Pick mode.
    ToolBar->addWidget(btnPouzit)->setVisible(m_mode == Mode::Pick);
    ToolBar->addWidget(btnZavrit);
}

void StockWindow::createPages()
{
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    GridSklad = new widgets::TableGrid(m_data.TableSkladEET, cardColumns());
    GridSklad->setObjectName(QStringLiteral("GridSklad"));
    tsSklad = GridSklad;
    // Each tab page is the grid itself; tsSklad, tsPohyb and tsPrijem point to the same widgets.
    PageControl->addTab(tsSklad, QStringLiteral("Sklad"));

    Pohyb = new MovementModel(this);
    GridPohyb = new QTableView;
    GridPohyb->setObjectName(QStringLiteral("GridPohyb"));
    GridPohyb->setModel(Pohyb);
    // The movement list is display only, and one whole row is selected at a time.
    GridPohyb->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridPohyb->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridPohyb->setSelectionMode(QAbstractItemView::SingleSelection);
    GridPohyb->verticalHeader()->hide();
    // The row height matches the TableGrid grids.
    GridPohyb->verticalHeader()->setDefaultSectionSize(widgets::TableGrid::kRowHeight);
    GridPohyb->horizontalHeader()->setSectionsMovable(true);
    GridPohyb->horizontalHeader()->setHighlightSections(false);
    // The width fits the longest text dateText produces, a date with a time, plus a margin.
    GridPohyb->setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16);
    tsPohyb = GridPohyb;
    PageControl->addTab(tsPohyb, QStringLiteral("Pohyb na kartě zboží"));

    GridPrijem = new widgets::TableGrid(m_data.TablePrijemEET, receiptColumns());
    GridPrijem->setObjectName(QStringLiteral("GridPrijem"));
    tsPrijem = GridPrijem;
    PageControl->addTab(tsPrijem, QStringLiteral("Příjemky do skladu"));
}

void StockWindow::connectSignals()
{
    // Connects an action to a member function pointer, which runs under Application::guard when
    // the action is triggered.
    auto guarded = [this](QAction *action, auto work) {
        connect(action, &QAction::triggered, this, [this, work] { Application::guard([&] { (this->*work)(); }, this); });
    };
    guarded(actNovy, &StockWindow::newCard);
    guarded(actEdit, &StockWindow::editCard);
    guarded(actZrus, &StockWindow::deleteCard);
    guarded(actPrijem, &StockWindow::newReceipt);
    guarded(actOpravPrijem, &StockWindow::editReceipt);
    guarded(actDeletePrijem, &StockWindow::deleteReceipt);
    connect(actImport, &QAction::triggered, this,
            [this] { Application::guard([&] { importFromFile(StockImport::Mode::Import); }, this); });
    connect(actAktualizace, &QAction::triggered, this,
            [this] { Application::guard([&] { importFromFile(StockImport::Mode::Update); }, this); });
    guarded(acrExportXLS, &StockWindow::exportCards);
    // kind is the index into both report lists; entries of miTisky pass false and entries of
    // miNahledy pass true.
    for (int kind = 0; kind < miTisky.size(); ++kind) {
        connect(miTisky[kind], &QAction::triggered, this,
                [this, kind] { Application::guard([&] { printReport(kind, false); }, this); });
        connect(miNahledy[kind], &QAction::triggered, this,
                [this, kind] { Application::guard([&] { printReport(kind, true); }, this); });
    }

    // The search field's lookup is findCard.
    edHledat->find = [this](const QString &typed) { return findCard(typed); };
    connect(edHledat, &widgets::SearchEdit::stepRequested, this, &StockWindow::step);
    connect(cbRazeni, &QComboBox::activated, this, [this](int index) { Application::guard([&] { applySort(index); }, this); });
    connect(GridSklad, &widgets::TableGrid::rowActivated, this, &StockWindow::onCardActivated);
    // Activating a receipt row does the same as Oprava příjemky.
    connect(GridPrijem, &widgets::TableGrid::rowActivated, actOpravPrijem, &QAction::trigger);
    connect(btnPouzit, &QPushButton::clicked, this, &StockWindow::choose);
    connect(btnZavrit, &QPushButton::clicked, this, &QDialog::reject);
    // Each change of tab calls refreshMovements under the guard.
    connect(PageControl, &QTabWidget::currentChanged, this,
            [this] { Application::guard([this] { refreshMovements(); }, this); });
}

void StockWindow::restoreLayout()
{
    widgets::WindowStorage::Restored restored;
    Application::guard([&] {
        restored = widgets::WindowStorage::restore(this, GridSklad->horizontalHeader(), GridSklad->columnNames(),
                                                   *m_data.Store);
        restoreHeader(this, GridPohyb->horizontalHeader(), QStringLiteral("SloupcePohyb"),
                      MovementModel::columnTitles(), *m_data.Store);
        restoreHeader(this, GridPrijem->horizontalHeader(), QStringLiteral("SloupcePrijem"),
                      GridPrijem->columnNames(), *m_data.Store);
    }, this);
    // Without a stored placement the window opens at 960 by 560.
    if (!restored.placement)
        resize(960, 560);
}

void StockWindow::saveLayout()
{
    widgets::WindowStorage::save(this, GridSklad->horizontalHeader(), GridSklad->columnNames(), *m_data.Store);
    saveHeader(this, GridPohyb->horizontalHeader(), QStringLiteral("SloupcePohyb"), MovementModel::columnTitles(),
               *m_data.Store);
    saveHeader(this, GridPrijem->horizontalHeader(), QStringLiteral("SloupcePrijem"), GridPrijem->columnNames(),
               *m_data.Store);
}

void StockWindow::applySort(int index)
{
    // An index with no tag leaves the table's order as it is.
    const QString tag = widgets::ListSortSetting::tagFor(index, sortTags());
    if (!tag.isEmpty())
        m_data.TableSkladEET->setIndexName(tag);
}

QString StockWindow::findCard(const QString &typed)
{
    data::Table &cards = *m_data.TableSkladEET;
    // The order's column: Cislo, or Nazev when sorted by name.
    const QString column = cards.indexName();
    // The returned text is the order column of the row that is current after the locate. For
    // example, when sorted by Nazev, typing the start of a name returns the full name.
    cards.locateStartingWith(column, typed);
    return cards.asString(column);
}

void StockWindow::step(int delta)
{
    // The Sklad tab is brought forward first, so the move is visible on the card grid.
    PageControl->setCurrentWidget(tsSklad);
    Application::guard([&] {
        data::Table &cards = *m_data.TableSkladEET;
        // A negative delta moves back one row; zero or a positive delta moves forward.
        if (delta < 0)
            cards.prior();
        else
            cards.next();
    }, this);
    GridSklad->setFocus();
}

void StockWindow::onCardActivated()
{
    // Pick mode chooses the card, and Manage mode edits it.
    if (m_mode == Mode::Pick)
        choose();
    else
        actEdit->trigger();
}

void StockWindow::choose()
{
    if (m_mode != Mode::Pick)
        return;
    // A search still waiting on its timer runs now, so the chosen card matches what was typed.
    if (edHledat->timer()->isActive())
        edHledat->search();
    // An empty card table cannot be picked, so the window stays open.
    if (m_data.TableSkladEET->isEmpty())
        return;
    accept();
}

void StockWindow::newCard()
{
    // The new row is appended before the dialog loads its editors from it.
    m_data.TableSkladEET->append();
    runCardDialog();
}

void StockWindow::editCard()
{
    data::Table &cards = *m_data.TableSkladEET;
    // As a dataset does: editing an empty list starts a new card.
    if (cards.isEmpty())
        cards.append();
    else
        cards.edit();
    runCardDialog();
}

void StockWindow::runCardDialog()
{
    data::Table &cards = *m_data.TableSkladEET;
    StockCardDialog dialog(cards, m_data.Settings.PlatceDPH, this);
    // If the table still reports editing after the dialog closes, the change is cancelled.
    dialog.exec();
    if (cards.isEditing())
        cards.cancel();
}

void StockWindow::deleteCard()
{
    // The current card is removed only when the answer is yes.
    if (widgets::MessageBoxes::question(this, QStringLiteral("Opravdu mám záznam smazat?")))
        m_data.TableSkladEET->remove();
}

bool StockWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The reader's Enter starts the receipt and goes no further: it must
    // not press the window's default button.
    if (watched == edEAN && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Application::guard([this] { receiveByBarCode(); }, this);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void StockWindow::done(int result)
{
    // m_closed makes the saving run only once, even if done() is called again.
    if (!m_closed) {
        m_closed = true;
        // Stops a pending search, so it cannot fire while the window closes.
        edHledat->timer()->stop();
        // The sort and the layout are each saved in their own guard call.
        Application::guard([this] {
            const widgets::ListSortSetting setting(*m_data.Store, m_data.Settings.DataBase, QString::fromLatin1(kSortValue));
            setting.write(cbRazeni->currentIndex());
        }, this);
        Application::guard([this] { saveLayout(); }, this);
        m_data.QueryPohyb.close();
    }
    QDialog::done(result);
}

bool PickFromStock(QWidget *parent, data::tSkladRec &rec)
{
    data::TDataEET &data = *data::DataEET;
    StockWindow window(data, StockWindow::Mode::Pick, parent);
    if (window.exec() != QDialog::Accepted)
        return false;
    // After acceptance the record is read from the card table's current row. On cancel, rec is
    // left as it was.
    rec = data::readSkladRec(*data.TableSkladEET);
    return true;
}

void ManageStock(QWidget *parent)
{
    // The window runs modally in Manage mode, and nothing is returned.
    StockWindow window(*data::DataEET, StockWindow::Mode::Manage, parent);
    window.exec();
}

} // namespace kasolka::stock
