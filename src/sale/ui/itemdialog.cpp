/*
 * Builds and runs the dialog that edits the items table's current row in place, through ColumnEdit
 * fields bound to its columns and a VAT-class combo kept in step with the row. EditSaleItem and
 * EditPickedItem put the row into append or edit, choose the starting field and hand over to
 * runItemDialog, which posts or cancels through FinishSaleItem. Leaving the quantity or the unit
 * price reprices the row. accept writes the pending fields, checks the ranges and then the stock
 * before closing. The quantity seen at the first show is kept for the stock check, so showing the
 * dialog again after a failed store does not move it.
 */
#include "sale/ui/itemdialog.h"

#include "data/tdataeet.h"
#include "data/vatclass.h"
#include "sale/saleitems.h"
#include "widgets/columnedit.h"
#include "widgets/application.h"
#include "widgets/messageboxes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kasolka::sale {

using widgets::ColumnEdit;

namespace {

data::Table &items(data::TDataEET &dm)
{
    return *dm.TablePolEET;
}

// Marks the total price, the field that may be typed over after pricing; the text is set black so
// it stays readable on yellow.
void paintYellow(QWidget *w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, Qt::yellow);
    p.setColor(QPalette::Text, Qt::black);
    w->setPalette(p);
}

// Runs the dialog until the item is stored or dropped.
bool runItemDialog(ItemDialog &dialog, data::TDataEET &dm)
{
    // Each pass shows the dialog again with the row as typed; only a close other than OK, or a
    // store that goes through, ends the loop.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) {
            FinishSaleItem(dm, false);
            return false;
        }
        // guard yields false when FinishSaleItem threw; the row's state then tells a refused item,
        // still in edit and shown again, from a refused sale.
        if (widgets::Application::guard([&] { FinishSaleItem(dm, true); }, dialog.parentWidget()))
            return true;
        // The sale refused after its item was stored: the item stands.
        if (!items(dm).isEditing())
            return true;
    }
}

} // namespace

ItemDialog::ItemDialog(data::TDataEET &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("ItemDialog"));
    setWindowTitle(QStringLiteral("Položka pokladny"));
    // Every field but the VAT class is a ColumnEdit bound to a column of the items table, so what
    // is typed goes to the row itself.
    data::Table *t = dm.TablePolEET;
    using K = ColumnEdit::Kind;
    edCislo = new ColumnEdit(t, QStringLiteral("Cislo"), K::Text, this);
    edText = new ColumnEdit(t, QStringLiteral("Text"), K::Text, this);
    cbTyp = new QComboBox(this);
    cbTyp->setObjectName(QStringLiteral("cbTyp"));
    // The combo offers the classes for the company's payer setting; Typ reaches the row only
    // through storeTyp, not through a binding.
    cbTyp->addItems(data::vatClassesOffered(dm.Settings.PlatceDPH));
    edMnozstvi = new ColumnEdit(t, QStringLiteral("Mnozstvi"), K::Number, this);
    edMJ = new ColumnEdit(t, QStringLiteral("MJ"), K::Text, this);
    edCenaJedn = new ColumnEdit(t, QStringLiteral("CenaJedn"), K::Money, this);
    edCena = new ColumnEdit(t, QStringLiteral("Cena"), K::Money, this);
    paintYellow(edCena);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Číslo"), edCislo);
    form->addRow(QStringLiteral("Text"), edText);
    form->addRow(QStringLiteral("Typ"), cbTyp);
    form->addRow(QStringLiteral("Množství"), edMnozstvi);
    form->addRow(QStringLiteral("MJ"), edMJ);
    form->addRow(QStringLiteral("Cena/jedn"), edCenaJedn);
    form->addRow(QStringLiteral("Cena celkem"), edCena);

    auto *buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnStorno = buttons->addButton(QStringLiteral("Storno"), QDialogButtonBox::RejectRole);
    btnStorno->setObjectName(QStringLiteral("btnStorno"));
    btnOK->setDefault(true);
    btnStorno->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &ItemDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ItemDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setTabOrder(edCislo, edText);
    setTabOrder(edText, cbTyp);
    setTabOrder(cbTyp, edMnozstvi);
    setTabOrder(edMnozstvi, edMJ);
    setTabOrder(edMJ, edCenaJedn);
    setTabOrder(edCenaJedn, edCena);

    // A sale with a BKP was sent or printed: its items can only be looked at.
    btnOK->setEnabled(dm.TableEET->asString(QStringLiteral("BKP")).isEmpty());

    // RecalcItemPrice does nothing unless the row is in edit or insert; guard keeps a table error
    // from escaping the slot.
    auto price = [this] { widgets::Application::guard([this] { RecalcItemPrice(m_dm); }, this); };
    connect(edMnozstvi, &ColumnEdit::left, this, price);
    connect(edCenaJedn, &ColumnEdit::left, this, price);
    connect(t, &data::Table::dataChanged, this, &ItemDialog::loadTyp);
    // activated is emitted only on the user's choice, so loadTyp's setCurrentIndex never calls
    // storeTyp back.
    connect(cbTyp, &QComboBox::activated, this, &ItemDialog::storeTyp);
    loadTyp();
    resize(sizeHint().width() + 120, sizeHint().height());
}

void ItemDialog::loadTyp()
{
    const data::Table &t = items(m_dm);
    const QString typ = t.isOpen() ? t.asString(QStringLiteral("Typ")) : QString();
    // When Typ is empty and the list has no empty entry, index stays -1 and the combo shows
    // nothing.
    int index = cbTyp->findText(typ);
    // A class the list does not offer (from an older price list) still shows.
    if (index < 0 && !typ.isEmpty()) {
        cbTyp->addItem(typ);
        index = cbTyp->count() - 1;
    }
    cbTyp->setCurrentIndex(index);
}

void ItemDialog::storeTyp(int index)
{
    widgets::Application::guard([&] {
        data::Table &t = items(m_dm);
        // Choosing a class on a row in browse state puts it into edit first, so the choice is a
        // pending change that FinishSaleItem posts or cancels.
        if (!t.isEditing())
            t.edit();
        t.setValue(QStringLiteral("Typ"), cbTyp->itemText(index));
    }, this);
}

void ItemDialog::startOn(QWidget *field)
{
    // Kept for showEvent, which focuses the field again on every show, including each run after a
    // failed store.
    m_start = field;
    field->setFocus();
}

void ItemDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show records the quantity: when runItemDialog shows the dialog again, the row
    // holds the typed quantity, and taking that would hide the raise from NotEnoughStock.
    if (!m_shown) {
        m_shown = true;
        m_openingQuantity = items(m_dm).asFloat(QStringLiteral("Mnozstvi"));
    }
    if (m_start) {
        m_start->setFocus();
        // A line-edit field gets its text selected, so typing replaces it.
        if (auto *edit = qobject_cast<QLineEdit *>(m_start))
            edit->selectAll();
    }
}

void ItemDialog::accept()
{
    // accept is public and may be called without the button; a sale with a BKP is refused here
    // too.
    if (!btnOK->isEnabled())
        return;
    // Leaving the field being edited prices the item; so does a field typed
    // into that has not been left yet.
    QWidget *field = focusWidget();
    btnOK->setFocus();
    // The fields are left before CheckItemRange, so that it reads the row as repriced from what is
    // on screen.
    for (ColumnEdit *edit : findChildren<ColumnEdit *>()) {
        if (edit == field || edit->isModified())
            edit->leave();
    }
    if (!widgets::Application::guard([&] { CheckItemRange(m_dm); }, this)) {
        // Back to the value refused, where the cashier can mend it.
        const QString column = ItemColumnOutOfRange(m_dm);
        ColumnEdit *edit = edMnozstvi;
        if (column == QLatin1String("CenaJedn"))
            edit = edCenaJedn;
        else if (column == QLatin1String("Cena"))
            edit = edCena;
        // When the refused column's field cannot take input, the cashier is sent to the quantity
        // instead.
        if (!edit->isEnabled() || edit->isReadOnly())
            edit = edMnozstvi;
        edit->setFocus();
        edit->selectAll();
        return;
    }
    bool enough = true;
    // An error from the stock check keeps the dialog open. Otherwise, for a card holding 3 after
    // the pick, an opening quantity of 1 and 5 typed: 5 − 1 − 3 = 1 > 0.00001, so the question is
    // asked.
    if (!widgets::Application::guard([&] { enough = !NotEnoughStock(m_dm, m_openingQuantity); }, this))
        return;
    if (!enough
        && !widgets::MessageBoxes::question(this, QStringLiteral("Na skladě není dost zboží, opravdu mám záznam uložit?")))
        return;
    QDialog::accept();
}

bool EditSaleItem(QWidget *parent, data::TDataEET &dm, bool isNew)
{
    // The sale is posted before the dialog is built, since the dialog reads the sale's BKP, and
    // before the item row is appended.
    PostSale(dm);
    ItemDialog dialog(dm, parent);
    if (isNew) {
        items(dm).append();
        dialog.startOn(dialog.edText);
    } else {
        dialog.startOn(dialog.edMnozstvi);
        items(dm).edit();
    }
    return runItemDialog(dialog, dm);
}

bool EditPickedItem(QWidget *parent, data::TDataEET &dm)
{
    ItemDialog dialog(dm, parent);
    dialog.startOn(dialog.edMnozstvi);
    // The sale is not posted here: the pick has already appended or stored the item.
    BeginPickedItem(dm);
    return runItemDialog(dialog, dm);
}

} // namespace kasolka::sale
