// The main window's actions, menus, toolbar and the list's context menu.

#include "mainwindow.h"

#include "app/salesgrid.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>

namespace kasolka::app {

namespace {

// One row of kActions, from which createActions makes one QAction: the MainWindow field it fills,
// the object name, the caption, the tooltip and status hint, the key, the icon's base name and
// whether it starts hidden.
struct ActionDef
{
    // A pointer to a member: createActions assigns through `this->*member`, so each row fills
    // exactly the field it names, and a field that no row names stays null.
    QAction *MainWindow::*member;
    const char *name;
    const char *caption;
    const char *hint; // nullptr: none; "" the caption
    QKeySequence shortcut;
    // nullptr: no icon; otherwise the file name without extension, loaded as ":/icons/<name>.png".
    const char *icon;
    // True: the action is made invisible, and keepShortcutWhileHidden keeps its key working. Only
    // actOdeslat (F10) and actOdeslatTisk (F9) are hidden here.
    bool hidden;
};

const ActionDef kActions[] = {
    {&MainWindow::actNovy, "actNovy", "Nový záznam", "", QKeySequence(Qt::Key_F2), "document-new", false},
    {&MainWindow::actZrus, "actZrus", "Zruš záznam", nullptr, QKeySequence(Qt::Key_F3), "edit-delete", false},
    {&MainWindow::actEdit, "actEdit", "Oprav záznam", nullptr, QKeySequence(Qt::Key_F4), "document-properties", false},
    {&MainWindow::actFiltr, "actFiltr", "Nastav filtr", "", QKeySequence(Qt::Key_F5), "filtr", false},
    {&MainWindow::actZrusFiltr, "actZrusFiltr", "Zruš filtr", "", QKeySequence(Qt::CTRL | Qt::Key_F5), "zrusfiltr", false},
    {&MainWindow::actOznacVse, "actOznacVse", "Označ vše", nullptr, QKeySequence(Qt::CTRL | Qt::Key_A), "edit-select-all", false},
    {&MainWindow::actToXLS, "actToXLS", "Export do Excelu", nullptr, {}, nullptr, false},
    {&MainWindow::actKonec, "actKonec", "Konec", nullptr, QKeySequence(Qt::CTRL | Qt::Key_K), "application-exit", false},
    {&MainWindow::actOdeslat, "actOdeslat", "Odeslat tržbu", "", QKeySequence(Qt::Key_F10), "mail-send", true},
    // Shown: the marked sales and the connection test have no keys of their own.
    {&MainWindow::actHromadneOdeslani, "actHromadneOdeslani", "Odeslat označené tržby", nullptr, {}, nullptr, false},
    {&MainWindow::actOvereni, "actOvereni", "Ověřit funkčnost odesílání", nullptr, {}, nullptr, false},
    {&MainWindow::actNastaveni, "actNastaveni", "Nastavení", nullptr, {}, nullptr, false},
    {&MainWindow::actCenik, "actCenik", "Ceník", "Výběr z ceníku", {}, nullptr, false},
    {&MainWindow::actSklad, "actSklad", "Sklad", nullptr, {}, nullptr, false},
    {&MainWindow::actUlozeniDat, "actUlozeniDat", "Archivace dat", nullptr, {}, nullptr, false},
    {&MainWindow::actObnovaDat, "actObnovaDat", "Obnova dat", nullptr, {}, nullptr, false},
    {&MainWindow::actReindex, "actReindex", "Přeindexování databáze", nullptr, {}, nullptr, false},
    {&MainWindow::actPrevodPostgreSQL, "actPrevodPostgreSQL", "Převést firmu na PostgreSQL", nullptr, {}, nullptr, false},
    {&MainWindow::actZalozFirmu, "actZalozFirmu", "Založ novou firmu", nullptr, {}, nullptr, false},
    {&MainWindow::actZrusFirmu, "actZrusFirmu", "Zruš firmu", nullptr, {}, nullptr, false},
    {&MainWindow::actNovinky, "actNovinky", "Zpráva o novinkách", nullptr, {}, nullptr, false},
    {&MainWindow::actStazeni, "actStazeni", "Stažení a instalace nové verze z internetu", nullptr, {}, nullptr, false},
    {&MainWindow::actOdeslatTisk, "actOdeslatTisk", "Odeslat a tisk", "", QKeySequence(Qt::Key_F9), "document-send", true},
    {&MainWindow::actTisk, "actTisk", "Tisk účtenky", "", QKeySequence(Qt::Key_F8), "document-print", false},
    {&MainWindow::actPreview, "actPreview", "Náhled účtenky", nullptr, {}, "document-print-preview", false},
    {&MainWindow::actSetPrinter, "actSetPrinter", "Nastavení paragonové tiskárny", nullptr, {}, nullptr, false},
    {&MainWindow::actHelp, "actHelp", "Nápověda", nullptr, QKeySequence(Qt::Key_F1), "help-browser", false},
    {&MainWindow::actAbout, "actAbout", "O programu", nullptr, {}, "help-about", false},
};

// An action drawn as a separator line, owned by `parent`. With `visible` false it takes no place
// in a menu until it is shown; createMenus only passes true.
QAction *separator(QObject *parent, bool visible = true)
{
    auto *action = new QAction(parent);
    action->setSeparator(true);
    action->setVisible(visible);
    return action;
}

// A menu entry with a caption of its own for an action: it shows the
// action's shortcut without owning it, and follows the action's state.
QAction *entryFor(QAction *action, const QString &caption, QObject *parent)
{
    auto *entry = new QAction(parent);
    // Copies the action's state onto the entry. The key goes after a tab, so the menu shows it in
    // the shortcut column: actTisk with F8 gives "Účtenka\tF8". With no key, the caption stands
    // alone.
    auto follow = [entry, action, caption] {
        entry->setText(action->shortcut().isEmpty()
                           ? caption
                           : caption + u'\t' + action->shortcut().toString(QKeySequence::NativeText));
        entry->setIcon(action->icon());
        entry->setStatusTip(action->statusTip());
        entry->setEnabled(action->isEnabled());
        entry->setVisible(action->isVisible());
    };
    // Runs once, so the entry matches the action before any change signal comes.
    follow();
    // QAction::changed fires on each change of the action's text, key, icon, enabled or visible
    // state, so the entry keeps following. With `entry` as the context, the connection ends when
    // the entry is destroyed.
    QObject::connect(action, &QAction::changed, entry, follow);
    // The entry carries no key of its own, so the key is registered only once, on the action;
    // choosing the entry triggers the action and its handlers.
    QObject::connect(entry, &QAction::triggered, action, &QAction::trigger);
    return entry;
}

} // namespace

// Fills every action field from kActions, then the two "Tisky" entries. It must run before
// createMenus and createToolBar, which read the fields filled here.
void MainWindow::createActions()
{
    for (const ActionDef &def : kActions) {
        // Captions hold Czech letters and are decoded as UTF-8; object names are plain ASCII.
        auto *action = new QAction(QString::fromUtf8(def.caption), this);
        action->setObjectName(QString::fromLatin1(def.name));
        if (def.hint) {
            // A hint with no characters means "use the caption": actNovy gets "Nový záznam" as its
            // tooltip, while actCenik gets its own "Výběr z ceníku".
            const QString hint = *def.hint ? QString::fromUtf8(def.hint) : action->text();
            action->setToolTip(hint);
            action->setStatusTip(hint);
        }
        if (!def.shortcut.isEmpty()) {
            action->setShortcut(def.shortcut);
            // The key works while the focus is anywhere in this window, but not in other top-level
            // windows such as dialogs.
            action->setShortcutContext(Qt::WindowShortcut);
        }
        if (def.icon)
            action->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(def.icon))));
        addAction(action); // the window owns the shortcut
        this->*def.member = action;
        // Hiding comes after the key is set, because keepShortcutWhileHidden copies the key from
        // the action and returns at once when there is none.
        if (def.hidden) {
            action->setVisible(false);
            keepShortcutWhileHidden(action);
        }
    }
    // These two are not in kActions: they have no key, hint or icon, and they are not added to the
    // window.
    miPrehledTrzeb = new QAction(QStringLiteral("Přehled tržeb"), this);
    miPrehledTrzeb->setObjectName(QStringLiteral("miPrehledTrzeb"));
    miNahledPrehledTrzeb = new QAction(QStringLiteral("Náhled přehledu tržeb"), this);
    miNahledPrehledTrzeb->setObjectName(QStringLiteral("miNahledPrehledTrzeb"));
}

void MainWindow::keepShortcutWhileHidden(QAction *action)
{
    // Qt switches off an invisible action, shortcut included; a hidden
    // action keeps its key through a shortcut of the window while it is
    // hidden. Triggering it still honours setEnabled(false).
    if (action->shortcut().isEmpty())
        return;
    // The QShortcut is a child of the window, so it lives as long as the window.
    auto *shortcut = new QShortcut(action->shortcut(), this);
    shortcut->setContext(Qt::WindowShortcut);
    // Keeps the QShortcut's key equal to the action's and enables it only while the action is
    // invisible. When the action is shown again, its own key takes over, and the same key is never
    // active twice.
    auto follow = [shortcut, action] {
        shortcut->setKey(action->shortcut());
        shortcut->setEnabled(!action->isVisible());
    };
    follow();
    connect(action, &QAction::changed, shortcut, follow);
    connect(shortcut, &QShortcut::activated, action, &QAction::trigger);
}

// Builds the four menu-bar menus and the list's context menu from the action fields. Grid must
// exist already, because the context menu is attached to it at the end.
void MainWindow::createMenus()
{
    mnuZaznam = menuBar()->addMenu(QStringLiteral("Záznam"));
    mnuZaznam->setObjectName(QStringLiteral("mnuZaznam"));
    mnuZaznam->addActions({actNovy, actZrus, actEdit, actFiltr, actZrusFiltr, actOznacVse, actToXLS});
    mnuZaznam->addSeparator();
    mnuZaznam->addAction(actKonec);

    mnuAkce = menuBar()->addMenu(QStringLiteral("Akce"));
    mnuAkce->setObjectName(QStringLiteral("mnuAkce"));
    // actOdeslat is invisible from the start, so this menu shows only the other entries.
    mnuAkce->addActions({actOdeslat, actHromadneOdeslani, actOvereni, separator(this, true), actNastaveni, actCenik,
                         actSklad});
    QMenu *zaloha = mnuAkce->addMenu(QStringLiteral("Záloha dat"));
    zaloha->setObjectName(QStringLiteral("mnuZalohaDat"));
    zaloha->addActions({actUlozeniDat, actObnovaDat, actReindex, actPrevodPostgreSQL});
    QMenu *multiverze = mnuAkce->addMenu(QStringLiteral("Multiverze"));
    multiverze->setObjectName(QStringLiteral("mnuMultiverze"));
    multiverze->addActions({actZalozFirmu, actZrusFirmu});
    mnuAkce->addActions({actNovinky, actStazeni});

    mnuTisky = menuBar()->addMenu(QStringLiteral("Tisky"));
    mnuTisky->setObjectName(QStringLiteral("mnuTisky"));
    // "Tisky" shows the caption "Účtenka", while the toolbar keeps actTisk's own caption and icon.
    QAction *uctenka = entryFor(actTisk, QStringLiteral("Účtenka"), this);
    uctenka->setObjectName(QStringLiteral("miUctenka"));
    mnuTisky->addActions({actOdeslatTisk, uctenka, miPrehledTrzeb});
    QMenu *nahledy = mnuTisky->addMenu(QStringLiteral("Náhledy"));
    nahledy->setObjectName(QStringLiteral("mnuNahledy"));
    nahledy->addActions({actPreview, miNahledPrehledTrzeb});
    mnuTisky->addAction(actSetPrinter);

    mnuNapoveda = menuBar()->addMenu(QStringLiteral("Nápověda"));
    mnuNapoveda->setObjectName(QStringLiteral("mnuNapoveda"));
    mnuNapoveda->addActions({actHelp, actAbout});

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // The same action objects as in the menus, so enabling one enables it in every place it
    // appears.
    PopupMenu->addActions({actZrus, actEdit, actOdeslat, actOdeslatTisk, actOvereni, actTisk});
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the position arrives in the viewport's coordinates, hence mapping from
    // viewport() to get screen coordinates for the popup.
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu->popup(Grid->viewport()->mapToGlobal(pos)); });
}

void MainWindow::createToolBar()
{
    // A fixed, icon-only toolbar. With its toggle action hidden and the window's context menu
    // switched off, the toolbar cannot be hidden by the cashier.
    ToolBar = addToolBar(QStringLiteral("Nástroje"));
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar->setIconSize(QSize(24, 24));
    ToolBar->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    cbRazeni = new QComboBox(ToolBar);
    cbRazeni->setObjectName(QStringLiteral("cbRazeni"));
    cbRazeni->setToolTip(QStringLiteral("Řazení záznamů podle"));
    cbRazeni->setMinimumContentsLength(16);
    // Each entry stores its index tag as item data, so a tag can be found with findData.
    for (const auto &[caption, tag] : sortOrders())
        cbRazeni->addItem(caption, tag);
    // Starts in the order by date. If no entry had the tag "Datum", findData would give -1 and no
    // order would be selected.
    cbRazeni->setCurrentIndex(cbRazeni->findData(QStringLiteral("Datum")));

    ComboFirma = new QComboBox(ToolBar);
    ComboFirma->setObjectName(QStringLiteral("ComboFirma"));
    ComboFirma->setToolTip(QStringLiteral("Výběr firmy"));
    ComboFirma->setMinimumContentsLength(16);

    ToolBar->addWidget(cbRazeni);
    ToolBar->addActions({actNovy, actFiltr, actZrusFiltr, actOdeslat, actTisk, actOdeslatTisk});
    ToolBar->addWidget(ComboFirma);
}

} // namespace kasolka::app
