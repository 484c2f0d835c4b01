/*
 * Implements the sale entry window. The constructor builds the tabs, the button bar with the
 * bar-code field and the items grid, then wires the actions, column edits and table signals, loads
 * the sale, applies the company settings and restores the saved layout. Each time the window is
 * shown, applyShowing sets visibility and enabled state from the sale's editability, the VAT-payer
 * setting and the sale date, while updateAmountEdits makes the amounts read-only once the sale has
 * items. OK and send-and-print pass through addTypedAmount, vatStep and finish, and finish
 * requires a document number before it closes the SaleEntry. "Storno" reaches done(Cancelled),
 * which may discard a new sale.
 */
#include "sale/ui/salewindow.h"

#include "data/tdataeet.h"
#include "widgets/columnedit.h"
#include "sale/ui/itemsgrid.h"
#include "sale/ui/keypadedit.h"
#include "widgets/application.h"
#include "widgets/messageboxes.h"
#include "widgets/windowstorage.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kasolka::sale {

using widgets::ColumnEdit;

namespace {

// The size used when no stored placement was restored.
constexpr QSize kSize{860, 680};

// Shown only by applyCreation, when the sales table is open and still empty.
const QString kFirstSaleHint = QStringLiteral(
    "Tržbu můžete zadat na záložce „Zadání“ pomocí klávesnice, výběrem z ceníku, ze skladu nebo čárovým kódem, "
    "anebo přímo jako částky podle sazeb DPH na záložce „Tržba“.\n\n"
    "Záložku „Zadání“ lze vypnout v nabídce „Akce“ / „Vypnout záložku Zadání“ a později ji stejným způsobem "
    "zase zapnout.");

// The caption names what the action will do, so it reads "Vypnout" while the tab is on.
QString zadaniCaption(bool on)
{
    return on ? QStringLiteral("Vypnout záložku Zadání") : QStringLiteral("Zapnout záložku Zadání");
}

// Columns whose edits the editability of the sale switches.
const QStringList &editableColumns()
{
    // Also holds Cislo and Celkem; the constructor skips these two when it hooks up the total
    // recalculation.
    static const QStringList columns{
        QStringLiteral("Cislo"),      QStringLiteral("Zaklad1"),      QStringLiteral("Zaklad2"),
        QStringLiteral("Zaklad3"),    QStringLiteral("CestSluzba"),   QStringLiteral("Celkem"),
        QStringLiteral("KNaslCerpani"), QStringLiteral("NaslCerpani"), QStringLiteral("DPH1"),
        QStringLiteral("DPH2"),       QStringLiteral("DPH3"),         QStringLiteral("PouzZbozi1"),
        QStringLiteral("PouzZbozi2"), QStringLiteral("PouzZbozi3"),   QStringLiteral("Osvobozeno"),
    };
    return columns;
}

// Columns shown to VAT payers only.
const QStringList &payerColumns()
{
    // Hidden together with their labels in applyShowing for a seller who is not a VAT payer.
    static const QStringList columns{
        QStringLiteral("Zaklad1"),    QStringLiteral("Zaklad2"),    QStringLiteral("Zaklad3"),
        QStringLiteral("DPH1"),       QStringLiteral("DPH2"),       QStringLiteral("DPH3"),
        QStringLiteral("PouzZbozi1"), QStringLiteral("PouzZbozi2"), QStringLiteral("PouzZbozi3"),
        QStringLiteral("Osvobozeno"), QStringLiteral("CestSluzba"),
    };
    return columns;
}

// Amounts that a sale with items takes from its items.
const QStringList &itemAmountColumns()
{
    // Made read-only by updateAmountEdits when the sale has items; the VAT columns DPH1 to DPH3
    // are not among them.
    static const QStringList columns{
        QStringLiteral("Zaklad1"),    QStringLiteral("Zaklad2"),      QStringLiteral("Zaklad3"),
        QStringLiteral("CestSluzba"), QStringLiteral("Celkem"),       QStringLiteral("KNaslCerpani"),
        QStringLiteral("NaslCerpani"), QStringLiteral("PouzZbozi1"),  QStringLiteral("PouzZbozi2"),
        QStringLiteral("PouzZbozi3"), QStringLiteral("Osvobozeno"),
    };
    return columns;
}

// Shown only when SaleEntry::showsEETFields accepts the sale's Datum.
const QStringList &eetColumns()
{
    static const QStringList columns{QStringLiteral("FIK"),           QStringLiteral("BKP"),
                                     QStringLiteral("PKP"),           QStringLiteral("DatumOdeslani"),
                                     QStringLiteral("DatumPrijeti"),  QStringLiteral("DatumOdmitnuti")};
    return columns;
}

} // namespace

// The pages are built before the connections below, which use edDisplay, cbProdCena and the column
// edits those pages create.
SaleWindow::SaleWindow(data::TDataEET &dm, const SalePickers &pickers, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_pickers(pickers)
    , m_entry(dm)
{
    setObjectName(QStringLiteral("SaleWindow"));
    setWindowTitle(QStringLiteral("Záznam o tržbě"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    createActions();
    createMenu();

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsZadani = createZadani();
    tsTrzba = createTrzba();
    tsDalsi = createDalsi();
    PageControl->addTab(tsZadani, QStringLiteral("Zadání"));
    PageControl->addTab(tsTrzba, QStringLiteral("Tržba"));
    PageControl->addTab(tsDalsi, QStringLiteral("Další údaje"));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Default only off "Zadání", where Enter belongs to the keypad.
    btnOK->setAutoDefault(false);
    btnStorno = new QPushButton(QStringLiteral("Storno"), this);
    btnStorno->setObjectName(QStringLiteral("btnStorno"));
    btnStorno->setAutoDefault(false);
    lbEAN = new QLabel(QStringLiteral("EAN"), this);
    lbEAN->setObjectName(QStringLiteral("lbEAN"));
    edEAN = new QLineEdit(this);
    edEAN->setObjectName(QStringLiteral("edEAN"));
    edEAN->setMinimumWidth(160);
    // The filter catches Enter in the bar-code field and runs FindByEAN, so the key never reaches
    // a default button.
    edEAN->installEventFilter(this);
    lbEAN->setBuddy(edEAN);
    auto *bar = new QHBoxLayout;
    bar->addWidget(btnOK);
    bar->addWidget(btnStorno);
    bar->addStretch(1);
    bar->addWidget(lbEAN);
    bar->addWidget(edEAN);

    Grid = new ItemsGrid(dm.TablePolEET, this);

    // The tabs as high as their fields and keypad need, on every tab alike;
    // the items take the rest of the window.
    PageControl->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu);
    layout->addWidget(PageControl);
    layout->addLayout(bar);
    layout->addWidget(Grid, 1);

    // Connects an action to a member function that runs inside Application::guard with this window
    // as the parent.
    auto guarded = [this](QAction *action, void (SaleWindow::*work)()) {
        connect(action, &QAction::triggered, this, [this, work] {
            widgets::Application::guard([&] { (this->*work)(); }, this);
        });
    };
    guarded(actNovy, &SaleWindow::newItem);
    guarded(actEdit, &SaleWindow::editItem);
    guarded(actZrus, &SaleWindow::deleteItem);
    guarded(actCenik, &SaleWindow::pickFromPriceList);
    guarded(actSklad, &SaleWindow::pickFromStock);
    // Connected separately because vatStep takes an argument; the explicit DPH action forces the
    // recalculation.
    connect(actDPH, &QAction::triggered, this, [this] { widgets::Application::guard([this] { vatStep(true); }, this); });
    guarded(actOdeslatTisk, &SaleWindow::onSendAndPrint);
    guarded(actZadani, &SaleWindow::switchZadani);
    guarded(actE, &SaleWindow::keypadEnter);
    for (int i = 0; i < 10; ++i)
        connect(actDigit[i], &QAction::triggered, this, [this, i] { KeypadInput(QChar(u'0' + i)); });
    // The comma is sent as the decimal separator.
    connect(actPoint, &QAction::triggered, this, [this] { KeypadInput(u','); });
    connect(actMinus, &QAction::triggered, this, [this] { KeypadInput(u'-'); });
    connect(actC, &QAction::triggered, this, [this] {
        m_entry.clearDisplay();
        showKeypad();
    });
    connect(actCE, &QAction::triggered, this, [this] {
        m_entry.backspace();
        showKeypad();
    });
    // Enter and Backspace in the display trigger actE and actCE, so they act like the keypad's E
    // and CE.
    connect(edDisplay, &KeypadEdit::keyTyped, this, &SaleWindow::KeypadInput);
    connect(edDisplay, &KeypadEdit::enterPressed, actE, &QAction::trigger);
    connect(edDisplay, &KeypadEdit::backspacePressed, actCE, &QAction::trigger);
    connect(btnOK, &QPushButton::clicked, this, [this] { widgets::Application::guard([this] { onOk(); }, this); });
    // "Storno" goes straight to reject(), which ends in done(Cancelled).
    connect(btnStorno, &QPushButton::clicked, this, &QDialog::reject);
    connect(Grid, &ItemsGrid::editRequested, actEdit, &QAction::trigger);
    connect(PageControl, &QTabWidget::currentChanged, this, &SaleWindow::onTabChanged);
    // Price levels start at 1, so combo index 0 selects level 1. The focus goes back to the
    // bar-code field so the next scan lands there.
    connect(cbProdCena, &QComboBox::activated, this, [this](int index) {
        m_entry.priceLevel = index + 1;
        if (edEAN->isVisible())
            edEAN->setFocus();
    });

    // Leaving an amount makes the total their sum; typing into a gross
    // amount makes its rate's VAT due again.
    for (const QString &column : editableColumns()) {
        // Cislo is not an amount, and Celkem is the sum itself, so leaving either one does not
        // recalculate the total.
        if (column == QLatin1String("Cislo") || column == QLatin1String("Celkem"))
            continue;
        connect(edit(column), &ColumnEdit::left, this,
                [this] { widgets::Application::guard([this] { m_entry.recalcTotal(); }, this); });
    }
    for (int n = 1; n <= 3; ++n) {
        // Only the bases 1 to 3 are hooked; n − 1 maps Zaklad1 to DPHDirty[0].
        connect(edit(QStringLiteral("Zaklad%1").arg(n)), &QLineEdit::textEdited, this,
                [this, n] { m_entry.DPHDirty[n - 1] = true; });
    }
    // loadSale refreshes the fields when the sale row changes. A change in the items recomputes
    // which amounts are read-only.
    connect(dm.TableEET, &data::Table::dataChanged, this, &SaleWindow::loadSale);
    connect(dm.TablePolEET, &data::Table::contentsChanged, this, &SaleWindow::updateAmountEdits);
    loadSale();

    applyCreation();

    // If the guarded restore does not complete, `restored` keeps its default, and the fixed size
    // is used unless a placement was restored.
    widgets::WindowStorage::Restored restored;
    widgets::Application::guard([&] {
        restored = widgets::WindowStorage::restore(this, Grid->horizontalHeader(), ItemsGrid::columnNames(), *dm.Store);
    }, this);
    if (!restored.placement)
        resize(kSize);
}

SaleWindow::~SaleWindow()
{
    // RateButton::None is not stored, so the previous setting is kept.
    if (m_entry.pressedButton() != RateButton::None)
        m_dm.Settings.DPHButton = int(m_entry.pressedButton());
    widgets::Application::guard([this] {
        widgets::WindowStorage::save(this, Grid->horizontalHeader(), ItemsGrid::columnNames(), *m_dm.Store);
    }, this);
}

void SaleWindow::applyCreation()
{
    const settings::CompanySettings &s = m_dm.Settings;
    // The window is not shown yet: the hint goes over the one that opens it.
    if (m_dm.TableEET->isOpen() && m_dm.TableEET->isEmpty())
        widgets::MessageBoxes::message(parentWidget() ? parentWidget() : this, kFirstSaleHint);

    PageControl->setTabVisible(PageControl->indexOf(tsZadani), s.Zadani);
    {
        const QSignalBlocker block(PageControl);
        PageControl->setCurrentWidget(s.Zadani ? tsZadani : tsTrzba);
    }
    lbEAN->setVisible(s.EAN);
    edEAN->setVisible(s.EAN);
    actZadani->setText(zadaniCaption(s.Zadani));
    m_entry.clearDisplay();
    // OK is the default only away from "Zadání", where Enter belongs to the keypad.
    btnOK->setDefault(!zadaniActive());
    m_entry.pressButton(rateButtonFromSetting(s.DPHButton));

    // While sending is suspended, all three send captions offer printing only.
    const bool suspended = m_dm.SendingSuspended;
    actOdeslatTisk->setText(suspended ? QStringLiteral("Tisk") : QStringLiteral("Odeslat a tisk"));
    const QString send = suspended ? QStringLiteral("Tisk (F9)") : QStringLiteral("Odeslat a tisk (F9)");
    btnOdeslatTisk->setText(send);
    btnOdeslatTiskZadani->setText(send);
    showKeypad();
}

void SaleWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    applyShowing();
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The opening focus: the bar code or the display on "Zadání", the
    // first amount (or the total of a seller without VAT) on "Tržba".
    if (zadaniActive()) {
        if (m_dm.Settings.EAN && edEAN->isEnabled())
            edEAN->setFocus();
        else
            edDisplay->setFocus();
    } else {
        edit(m_dm.Settings.PlatceDPH ? QStringLiteral("Zaklad1") : QStringLiteral("Celkem"))->setFocus();
    }
}

void SaleWindow::applyShowing()
{
    const data::Table &sale = *m_dm.TableEET;
    lbTestFIK->setVisible(SaleEntry::isTestFIK(sale.asString(QStringLiteral("FIK"))));

    const bool editable = m_dm.SaleEditable();
    btnOK->setEnabled(editable);
    setEditable(editable);
    updateAmountEdits();
    // A registered sale can still be looked at and left with OK.
    btnOK->setEnabled(true);

    // The four rate widgets are the three rates and "0%".
    const bool payer = m_dm.Settings.PlatceDPH;
    for (const QString &column : payerColumns()) {
        edit(column)->setVisible(payer);
        m_labels.value(column)->setVisible(payer);
    }
    btnDPH->setVisible(payer);
    for (int i = 0; i < 4; ++i) {
        btnSazba[i]->setVisible(payer);
        lbSazba[i]->setVisible(payer);
        edSazba[i]->setVisible(payer);
    }

    const bool eet = SaleEntry::showsEETFields(sale.asDateTime(QStringLiteral("Datum")));
    for (const QString &column : eetColumns()) {
        edit(column)->setVisible(eet);
        m_labels.value(column)->setVisible(eet);
    }
}

void SaleWindow::setEditable(bool editable)
{
    for (const QString &column : editableColumns())
        edit(column)->setEnabled(editable);
    edDatum->setEnabled(editable);
    edCas->setEnabled(editable);
    for (QAction *a : {actNovy, actEdit, actZrus, actDPH, actOdeslatTisk, actC, actCE, actE, actMinus, actPoint})
        a->setEnabled(editable);
    for (QAction *a : actDigit)
        a->setEnabled(editable);
    // The picks also need a picker, so a missing one keeps its action disabled even for an
    // editable sale.
    actCenik->setEnabled(editable && bool(m_pickers.priceList));
    actSklad->setEnabled(editable && bool(m_pickers.stock));
    edDisplay->setEnabled(editable);
    cbProdCena->setEnabled(editable);
    edEAN->setEnabled(editable);
    btnOdeslatTiskZadani->setEnabled(editable);
}

void SaleWindow::updateAmountEdits()
{
    // The amounts of a sale with items are those of its items.
    bool hasItems = false;
    // If the guarded check does not complete, hasItems stays false and the amounts stay writable.
    widgets::Application::guard([&] { hasItems = m_dm.SaleHasItems(); }, this);
    for (const QString &column : itemAmountColumns())
        edit(column)->setReadOnly(hasItems);
}

bool SaleWindow::zadaniActive() const
{
    return PageControl->currentWidget() == tsZadani;
}

bool SaleWindow::trzbaActive() const
{
    return PageControl->currentWidget() == tsTrzba;
}

void SaleWindow::onTabChanged()
{
    const bool zadani = zadaniActive();
    // Entering "Zadání" clears the display. Entering "Tržba" focuses Zaklad1 for a VAT payer, or
    // Celkem otherwise, but only when both edits are enabled.
    if (zadani && edDisplay->isEnabled()) {
        edDisplay->setFocus();
        m_entry.clearDisplay();
        showKeypad();
    } else if (trzbaActive()) {
        ColumnEdit *zaklad1 = edit(QStringLiteral("Zaklad1"));
        ColumnEdit *celkem = edit(QStringLiteral("Celkem"));
        if (zaklad1->isEnabled() && celkem->isEnabled())
            (m_dm.Settings.PlatceDPH ? zaklad1 : celkem)->setFocus();
    }
    btnOK->setDefault(!zadani);
    // The bar-code field is shown only on "Zadání", and only when the EAN setting is on.
    lbEAN->setVisible(m_dm.Settings.EAN && zadani);
    edEAN->setVisible(m_dm.Settings.EAN && zadani);
}

void SaleWindow::switchZadani()
{
    // The setting is flipped in place in m_dm.Settings; it is not stored here.
    bool &on = m_dm.Settings.Zadani;
    on = !on;
    PageControl->setTabVisible(PageControl->indexOf(tsZadani), on);
    actZadani->setText(zadaniCaption(on));
}

void SaleWindow::leaveFocusedEdit()
{
    // The edit with the focus, and any typed into but not left yet.
    QWidget *focused = focusWidget();
    // Edits that were typed into but never left are left as well, so their values and the total
    // are stored.
    for (ColumnEdit *e : std::as_const(m_edits)) {
        if (e == focused || e->isModified())
            e->leave();
    }
}

// Called with force true from the DPH action and with force false from OK and send-and-print. For
// an editable payer's sale on "Tržba", the focused edit is left (storing the total), the focus
// passes to the DPH button, the VAT is recalculated, and the focus then goes to OK, or to "Storno"
// if OK is disabled.
void SaleWindow::vatStep(bool force)
{
    // The focus moves only when the step does something: the edit being
    // left stores its value and the total first.
    const bool moves = m_dm.SaleEditable() && m_dm.Settings.PlatceDPH && trzbaActive();
    if (moves) {
        leaveFocusedEdit();
        btnDPH->setFocus();
    }
    m_entry.recalcDPH(force);
    if (moves)
        (btnOK->isEnabled() ? btnOK : btnStorno)->setFocus();
}

void SaleWindow::onOk()
{
    // An amount typed but not entered belongs to the sale: never dropped.
    if (!addTypedAmount())
        return;
    vatStep(false);
    finish(Confirmed);
}

bool SaleWindow::addTypedAmount()
{
    const SaleEntry::Entered typed = m_entry.addTypedAmount();
    // The keypad is redrawn whether or not the amount was added.
    showKeypad();
    if (typed == SaleEntry::Entered::NeedsRate) {
        widgets::MessageBoxes::message(this, kChooseRate.toString());
        return false;
    }
    return true;
}

void SaleWindow::onSendAndPrint()
{
    // Returns at once when the action is disabled, that is, when the sale is not editable.
    if (!actOdeslatTisk->isEnabled())
        return;
    if (trzbaActive()) {
        leaveFocusedEdit();
        btnOdeslatTisk->setFocus();
    }
    if (!addTypedAmount())
        return;
    // The total checked is the one the sale is stored with.
    vatStep(false);
    // A zero total shows a message and keeps the window open with the sale unchanged.
    if (m_dm.TableEET->asMoney(QStringLiteral("Celkem")).isZero()) {
        widgets::MessageBoxes::message(this, QStringLiteral("Není co odesílat."));
        return;
    }
    finish(SentAndPrinted);
}

void SaleWindow::finish(Closed how)
{
    // What is typed but not yet stored belongs to the sale being posted.
    for (ColumnEdit *e : std::as_const(m_edits))
        e->commit();
    // A blank or all-space document number keeps the window open, although the edits have already
    // been committed.
    if (m_dm.TableEET->asString(QStringLiteral("Cislo")).trimmed().isEmpty()) {
        widgets::MessageBoxes::message(this, QStringLiteral("Číslo dokladu je povinné"));
        return;
    }
    // The dialog result is the Closed value itself, so SentAndPrinted ends exec() with 2.
    m_sendAndPrint = m_entry.close(how == SentAndPrinted ? SaleEntry::Close::SendAndPrint : SaleEntry::Close::Ok);
    done(how);
}

void SaleWindow::done(int result)
{
    // The question is asked only for a new sale that has items. Because there are two guards,
    // failing to ask still lets close(Cancel) run, and QDialog::done is always reached.
    if (result == Cancelled) {
        bool giveUp = false;
        widgets::Application::guard([&] {
            giveUp = m_entry.isNew() && m_dm.SaleHasItems()
                     && widgets::MessageBoxes::question(this, QStringLiteral("Zrušit doklad a vrátit zboží na sklad?"));
        }, this);
        widgets::Application::guard([&] {
            if (giveUp)
                m_entry.discard();
            else
                m_entry.close(SaleEntry::Close::Cancel);
        }, this);
    }
    QDialog::done(result);
}

void SaleWindow::storeDatum()
{
    widgets::Application::guard([this] {
        data::Table &sale = *m_dm.TableEET;
        const QDateTime stored = sale.asDateTime(QStringLiteral("Datum"));
        // The time edit shows seconds but not milliseconds. For example, with a stored
        // 10:15:30.250 and an edit showing 10:15:30, the stored time is kept; an unchanged date
        // then compares equal, and the row is not put into edit.
        QTime time = edCas->time();
        if (stored.isValid() && stored.time().second() == time.second() && stored.time().minute() == time.minute()
            && stored.time().hour() == time.hour())
            time = stored.time(); // keep the milliseconds the edit does not show
        const QDateTime typed(edDatum->date(), time);
        if (stored == typed)
            return;
        // Enters edit mode only when the table is not already editing.
        if (!sale.isEditing())
            sale.edit();
        sale.setValue(QStringLiteral("Datum"), typed);
    }, this);
}

bool SaleWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edEAN && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Return and Enter are consumed; every other key passes on to the bar-code field.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            FindByEAN(edEAN->text());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool EditSale(QWidget *parent, data::TDataEET &dm, bool isNew, const SalePickers &pickers)
{
    SaleWindow window(dm, pickers, parent);
    // The sale must be opened before exec(), since the window reads it when it is shown.
    window.entry().open(isNew);
    window.exec();
    // True only for send-and-print when SaleEntry::close reported that the sale is to be
    // registered and printed.
    return window.result() == SaleWindow::SentAndPrinted && window.sendAndPrintResult();
}

} // namespace kasolka::sale
