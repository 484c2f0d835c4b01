/*
 * Shows the price list (TableCenikEET) in a grid with a sort choice and an incremental search, in
 * one of two modes: in browse mode activating a row edits it, and in pick mode it closes the
 * window accepted on the current row. New, delete and edit run through F2, F3 and F4 actions, each
 * inside Application::guard, and new or edit hands the row to PriceListRowDialog. The sort choice
 * and the window placement are restored when the window is built and saved once when it closes.
 * PickFromPriceList opens the window on the global data module and reads the chosen row.
 */
#include "sale/ui/pricelistwindow.h"

#include "data/tdataeet.h"
#include "widgets/listsortsetting.h"
#include "widgets/searchedit.h"
#include "widgets/tablegrid.h"
#include "sale/ui/pricelistrowdialog.h"
#include "widgets/application.h"
#include "widgets/messageboxes.h"
#include "widgets/windowstorage.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace kasolka::sale {

using widgets::SearchEdit;
using widgets::TableGrid;
using widgets::ListSortSetting;

using widgets::Application;

namespace {

QAction *newAction(QWidget *owner, const char *name, const char *caption, Qt::Key key)
{
    auto *action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    // With WindowShortcut and the action added to the window, F2 to F4 work from any widget of it,
    // the grid and the search field included.
    action->setShortcut(QKeySequence(key));
    action->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(action);
    return action;
}

} // namespace

PriceListWindow::PriceListWindow(data::TDataEET &data, bool browse, QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_browse(browse)
{
    setObjectName(QStringLiteral("PriceListWindow"));
    setWindowTitle(QStringLiteral("Ceník"));
    setSizeGripEnabled(true);
    createActions();
    createLayout();

    widgets::WindowStorage::Restored restored;
    Application::guard([&] {
        restored = widgets::WindowStorage::restore(this, Grid->horizontalHeader(), Grid->columnNames(), *m_data.Store);
    }, this);
    if (!restored.placement)
        resize(720, 480);
    openSettings();
    edHledat->setFocus();
}

PriceListWindow::~PriceListWindow() = default;

QStringList PriceListWindow::sortTags()
{
    return {QStringLiteral("Cislo"), QStringLiteral("Text")};
}

void PriceListWindow::createActions()
{
    actNovy = newAction(this, "actNovy", "Nový záznam", Qt::Key_F2);
    actZrus = newAction(this, "actZrus", "Zruš záznam", Qt::Key_F3);
    actEdit = newAction(this, "actEdit", "Oprav záznam", Qt::Key_F4);
    auto guarded = [this](QAction *action, void (PriceListWindow::*work)()) {
        // Each action runs its member through guard, so a table error is caught there and does not
        // escape the slot.
        connect(action, &QAction::triggered, this, [this, work] { Application::guard([&] { (this->*work)(); }, this); });
    };
    guarded(actNovy, &PriceListWindow::newRow);
    guarded(actZrus, &PriceListWindow::deleteRow);
    guarded(actEdit, &PriceListWindow::editRow);
}

void PriceListWindow::createLayout()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    mnuZaznam = MainMenu->addMenu(QStringLiteral("Záznam"));
    mnuZaznam->setObjectName(QStringLiteral("mnuZaznam"));
    mnuZaznam->addActions({actNovy, actZrus, actEdit});

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    cbRazeni = new QComboBox(ToolBar);
    cbRazeni->setObjectName(QStringLiteral("cbRazeni"));
    cbRazeni->setToolTip(QStringLiteral("Řazení záznamů podle"));
    cbRazeni->addItems({QStringLiteral("Číslo"), QStringLiteral("Text")});
    cbRazeni->setMinimumContentsLength(8);
    edHledat = new SearchEdit(ToolBar);
    edHledat->setObjectName(QStringLiteral("edHledat"));
    edHledat->setToolTip(QStringLiteral("Hledání záznamu podle čísla nebo textu"));
    edHledat->setFixedWidth(fontMetrics().averageCharWidth() * 30);
    btnPouzit = new QPushButton(QStringLiteral("Použít"), ToolBar);
    btnPouzit->setObjectName(QStringLiteral("btnPouzit"));
    btnPouzit->setAutoDefault(false);
    // Only in pick mode is Použít the default button, so Enter chooses; in browse mode it is
    // hidden below.
    btnPouzit->setDefault(!m_browse);
    btnZavrit = new QPushButton(QStringLiteral("Zavřít"), ToolBar);
    btnZavrit->setObjectName(QStringLiteral("btnZavrit"));
    btnZavrit->setAutoDefault(false);
    ToolBar->addWidget(cbRazeni);
    ToolBar->addWidget(edHledat);
    // addWidget returns the toolbar's action for the button, and hiding that action hides the
    // button in browse mode.
    ToolBar->addWidget(btnPouzit)->setVisible(!m_browse);
    ToolBar->addWidget(btnZavrit);

    Grid = new TableGrid(m_data.TableCenikEET,
                         {{QStringLiteral("Cislo"), {}},
                          {QStringLiteral("Text"), {}},
                          {QStringLiteral("Cena"), {}},
                          {QStringLiteral("MJ"), {}},
                          {QStringLiteral("Typ"), {}}},
                         this);
    Grid->setObjectName(QStringLiteral("Grid"));
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // The popup offers delete and edit only; new stays on the menu and F2.
    PopupMenu->addActions({actZrus, actEdit});
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu->popup(Grid->viewport()->mapToGlobal(pos)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu);
    layout->addWidget(ToolBar);
    layout->addWidget(Grid, 1);

    // The search field asks findRow for each typed text; its step requests move the current row by
    // one.
    edHledat->find = [this](const QString &typed) { return findRow(typed); };
    connect(edHledat, &SearchEdit::stepRequested, this, &PriceListWindow::step);
    connect(Grid, &TableGrid::rowActivated, this, &PriceListWindow::onRowActivated);
    connect(btnPouzit, &QPushButton::clicked, this, &PriceListWindow::choose);
    connect(btnZavrit, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbRazeni, &QComboBox::activated, this, [this](int index) { Application::guard([&] { applySort(index); }, this); });
}

void PriceListWindow::openSettings()
{
    // Without the company's key the list opens in the order it has.
    Application::guard([this] {
        const ListSortSetting setting(*m_data.Store, m_data.Settings.DataBase, QString::fromLatin1(kSortValue));
        const int index = setting.read();
        // A stored index the combo does not have leaves no entry selected.
        cbRazeni->setCurrentIndex(index >= 0 && index < cbRazeni->count() ? index : -1);
        applySort(index);
    }, this);
}

void PriceListWindow::saveSettings()
{
    Application::guard([this] {
        const ListSortSetting setting(*m_data.Store, m_data.Settings.DataBase, QString::fromLatin1(kSortValue));
        setting.write(cbRazeni->currentIndex());
    }, this);
    // A separate guard, so a failed write of the sort index does not keep the placement and
    // columns from being saved.
    Application::guard([this] {
        widgets::WindowStorage::save(this, Grid->horizontalHeader(), Grid->columnNames(), *m_data.Store);
    }, this);
}

void PriceListWindow::applySort(int index)
{
    const QString tag = ListSortSetting::tagFor(index, sortTags());
    // When tagFor gives no tag, the table keeps its current order.
    if (!tag.isEmpty())
        m_data.TableCenikEET->setIndexName(tag);
}

QString PriceListWindow::findRow(const QString &typed)
{
    data::Table &t = *m_data.TableCenikEET;
    // The order's column: Cislo, or Text when sorted by text.
    const QString column = t.indexName();
    // Moves to a row whose column starts with what was typed, and returns that row's value of the
    // column to the search field.
    t.locateStartingWith(column, typed);
    return t.asString(column);
}

void PriceListWindow::step(int delta)
{
    Application::guard([&] {
        data::Table &t = *m_data.TableCenikEET;
        if (delta < 0)
            t.prior();
        else
            t.next();
    }, this);
    // Focus goes to the grid whether or not the move succeeded.
    Grid->setFocus();
}

void PriceListWindow::onRowActivated()
{
    if (m_browse)
        actEdit->trigger();
    else
        choose();
}

void PriceListWindow::choose()
{
    if (m_browse)
        return;
    // A search still waiting for its pause runs first: Enter right after
    // typing picks what was typed.
    if (edHledat->timer()->isActive())
        edHledat->search();
    // An empty list keeps the window open, so PickFromPriceList never reads a row from an empty
    // table.
    if (m_data.TableCenikEET->isEmpty())
        return;
    accept();
}

void PriceListWindow::newRow()
{
    m_data.TableCenikEET->append();
    runRowDialog();
}

void PriceListWindow::editRow()
{
    data::Table &t = *m_data.TableCenikEET;
    // As a dataset does: editing an empty list starts a new row.
    if (t.isEmpty())
        t.append();
    else
        t.edit();
    runRowDialog();
}

void PriceListWindow::runRowDialog()
{
    data::Table &t = *m_data.TableCenikEET;
    PriceListRowDialog dialog(t, m_data.Settings.PlatceDPH, this);
    dialog.exec();
    // Whatever the row dialog left pending is cancelled, so the table never stays in append or
    // edit after the dialog closes.
    if (t.isEditing())
        t.cancel();
}

void PriceListWindow::deleteRow()
{
    // Removes the current row only after a yes.
    if (widgets::MessageBoxes::question(this, QStringLiteral("Opravdu mám záznam smazat?")))
        m_data.TableCenikEET->remove();
}

void PriceListWindow::done(int result)
{
    // done is reached through Použít, Zavřít and any close of the window; m_closed saves the
    // settings only once even if done runs again, and stopping the timer keeps a pending search
    // from running after the close.
    if (!m_closed) {
        m_closed = true;
        edHledat->timer()->stop();
        saveSettings();
    }
    QDialog::done(result);
}

bool PickFromPriceList(QWidget *parent, data::tCenikRec &rec, bool browse)
{
    // Uses the global data module, not one passed in.
    data::TDataEET &data = *data::DataEET;
    PriceListWindow window(data, browse, parent);
    // Browse mode always returns false; rec is changed only for an accepted pick, from the list's
    // current row.
    if (window.exec() != QDialog::Accepted || browse)
        return false;
    rec = data::readCenikRec(*data.TableCenikEET);
    return true;
}

} // namespace kasolka::sale
