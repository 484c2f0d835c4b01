// The sale entry window's keypad and item actions: new, edit and delete
// item, the price-list and stock picks and the bar code.

#include "sale/ui/salewindow.h"

#include "data/stocklookup.h"
#include "data/tdataeet.h"
#include "sale/saleitems.h"
#include "sale/ui/itemsgrid.h"
#include "sale/ui/keypadedit.h"
#include "sale/ui/itemdialog.h"
#include "widgets/application.h"
#include "widgets/messageboxes.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>

namespace kasolka::sale {

namespace {

// The rate button's index in btnSazba: the three rates, then "0%".
int indexOf(RateButton b)
{
    switch (b) {
    case RateButton::Rate1:
        return 0;
    case RateButton::Rate2:
        return 1;
    case RateButton::Rate3:
        return 2;
    case RateButton::Zero:
        return 3;
    case RateButton::None:
        break;
    }
    return -1;
}

} // namespace

// Copies the entry's display text and pressed rate onto the widgets. Every keypad and item action
// below calls it last, so the keypad always shows m_entry as the action left it.
void SaleWindow::showKeypad()
{
    edDisplay->setText(m_entry.display().text());
    // indexOf gives -1 for RateButton::None, which matches none of 0..3, so every rate button is
    // then released.
    const int pressed = indexOf(m_entry.pressedButton());
    // The four rate buttons share the one group made in createZadani, reached here through the
    // first of them.
    QButtonGroup *group = btnSazba[0]->group();
    // An exclusive group cannot release its last button by itself.
    group->setExclusive(false);
    // With exclusivity off, a pressed value of -1 leaves all four buttons unchecked. With it back
    // on after the loop, the group again keeps at most one checked.
    for (int i = 0; i < 4; ++i) {
        QPushButton *b = btnSazba[i];
        b->setChecked(i == pressed);
        QPalette p = b->palette();
        // The pressed rate reads clearly; the others fade like an inactive
        // window's caption.
        p.setColor(QPalette::ButtonText, i == pressed ? palette().color(QPalette::WindowText) : QColor(191, 205, 219));
        b->setPalette(p);
    }
    group->setExclusive(true);
}

// The index is the group id from createZadani, 0..3 in the order of btnSazba. The table uses the
// same order as indexOf, so id 1 presses Rate2 and showKeypad then checks btnSazba[1]. An id out
// of range only redraws the keypad.
void SaleWindow::pressRate(int index)
{
    static const RateButton buttons[4] = {RateButton::Rate1, RateButton::Rate2, RateButton::Rate3, RateButton::Zero};
    if (index >= 0 && index < 4)
        m_entry.pressButton(buttons[index]);
    showKeypad();
}

void SaleWindow::KeypadInput(QChar key)
{
    // While the display is disabled, keys change neither the entry nor the display.
    if (!edDisplay->isEnabled())
        return;
    m_entry.keypadInput(key);
    showKeypad();
}

void SaleWindow::keypadEnter()
{
    const SaleEntry::Entered entered = m_entry.enter();
    // The display is redrawn before the message, so it already shows the entry's state while the
    // message box is open.
    showKeypad();
    if (entered == SaleEntry::Entered::NeedsRate)
        widgets::MessageBoxes::message(this, kChooseRate.toString());
}

// Returns true without asking when the entry holds no amounts entered without items. Otherwise the
// user's answer decides. Each item action calls it before adding an item and stops on false.
bool SaleWindow::mayReplaceAmounts()
{
    return !m_entry.hasAmountsWithoutItems()
           || widgets::MessageBoxes::question(
               this, QStringLiteral("Částky zadané na klávesnici budou nahrazeny položkami. Pokračovat?"));
}

void SaleWindow::showAfterItem(const QString &typ)
{
    // The entry and keypad take the item's type only while zadaniActive() is true.
    if (!zadaniActive())
        return;
    m_entry.showItem(typ);
    showKeypad();
}

void SaleWindow::newItem()
{
    if (!mayReplaceAmounts())
        return;
    if (EditSaleItem(this, m_dm, true))
        showAfterItem(m_dm.TablePolEET->asString(QStringLiteral("Typ")));
}

void SaleWindow::editItem()
{
    if (!ItemExists(m_dm))
        return;
    EditSaleItem(this, m_dm, false);
    // This runs whatever the dialog returns, so the keypad is redrawn after every edit.
    showAfterItem(m_dm.TablePolEET->asString(QStringLiteral("Typ")));
}

void SaleWindow::deleteItem()
{
    if (widgets::MessageBoxes::question(this, QStringLiteral("Opravdu mám záznam smazat?")))
        DeleteSaleItem(m_dm);
    // This runs whether or not the deletion was confirmed.
    if (zadaniActive()) {
        m_entry.showCurrentItemPrice();
        showKeypad();
    }
}

void SaleWindow::pickFromPriceList()
{
    data::tCenikRec row;
    // Short-circuit order: with no picker set nothing is asked, and a declined question never
    // opens the list.
    if (!m_pickers.priceList || !mayReplaceAmounts() || !m_pickers.priceList(this, row))
        return;
    AppendPriceListItem(m_dm, row);
    // The appended row is the one the dialog opens, and its type then goes to the keypad.
    EditPickedItem(this, m_dm);
    showAfterItem(row.Typ);
    Grid->setFocus();
}

void SaleWindow::pickFromStock()
{
    data::tSkladRec card;
    if (!m_pickers.stock || !mayReplaceAmounts() || !m_pickers.stock(this, card))
        return;
    AddStockItem(card);
    Grid->setFocus();
}

void SaleWindow::AddStockItem(const data::tSkladRec &card)
{
    // Appending at the entry's price level, editing and redrawing run in one Application::guard
    // call. Its result is not used here.
    widgets::Application::guard([&] {
        AppendStockItem(m_dm, card, m_entry.priceLevel);
        EditPickedItem(this, m_dm);
        showAfterItem(card.Typ);
    }, this);
}

void SaleWindow::FindByEAN(const QString &code)
{
    // An empty field finds nothing: cards without a bar code are no match.
    const QString ean = code.trimmed();
    if (ean.isEmpty())
        return;
    data::EanLookup lookup;
    // When guard returns false the lookup is treated as unread: the field is cleared and nothing
    // is added.
    const bool read = widgets::Application::guard([&] { lookup = data::FindByEAN(m_dm, ean); }, this);
    if (!read) {
        edEAN->clear();
        return;
    }
    // Only a code matching exactly one card goes on. Both zero and several matches show an error
    // and clear the field.
    if (lookup.found == 0) {
        widgets::MessageBoxes::error(this, QStringLiteral("Čárový kód ve skladu neexistuje."));
        edEAN->clear();
        return;
    }
    if (lookup.found > 1) {
        widgets::MessageBoxes::error(this, QStringLiteral("Ve skladu je víc karet s tímto čárovým kódem."));
        edEAN->clear();
        return;
    }
    // Stock under 0.00001 counts as none, so a remainder of 0.000001 asks first, while 0.5 goes
    // straight on.
    if (lookup.card.NaSkl < 0.00001
        && !widgets::MessageBoxes::question(this, QStringLiteral("Na skladě není dost zboží. Mám záznam uložit?"))) {
        edEAN->clear();
        return;
    }
    bool replace = false;
    // A failed guard and a declined question are handled alike: the field is cleared and no item
    // is added.
    if (!widgets::Application::guard([&] { replace = mayReplaceAmounts(); }, this) || !replace) {
        edEAN->clear();
        return;
    }
    AddStockItem(lookup.card);
    // Every path clears the field, so the next scan starts empty.
    edEAN->clear();
}

} // namespace kasolka::sale
