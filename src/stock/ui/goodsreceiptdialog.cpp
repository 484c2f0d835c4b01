/*
 * Edits one receipt row of the table passed in. The constructor loads the date, quantity and price
 * editors from the current row's Datum, Mnozstvi and Cena, and shows the card's Číslo and Název as
 * bold, selectable labels. store(), the RowDialog override, writes back only the three editable
 * values. A row without a valid Datum starts at today's date.
 */
#include "stock/ui/goodsreceiptdialog.h"

#include "data/table.h"
#include "widgets/numberedit.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kasolka::stock {

using widgets::NumberEdit;
using widgets::RowDialog;

GoodsReceiptDialog::GoodsReceiptDialog(data::Table &t, QWidget *parent)
    : RowDialog(t, parent)
{
    setObjectName(QStringLiteral("GoodsReceiptDialog"));
    setWindowTitle(QStringLiteral("Příjem na sklad"));

    edDatum = new QDateEdit(this);
    edDatum->setObjectName(QStringLiteral("edDatum"));
    edDatum->setCalendarPopup(true);
    edDatum->setDisplayFormat(QStringLiteral("d.M.yyyy"));
    const QDateTime datum = t.asDateTime(QStringLiteral("Datum"));
    edDatum->setDate(datum.isValid() ? datum.date() : QDate::currentDate());
    edMnozstvi = new NumberEdit(NumberEdit::Kind::Real, this);
    edMnozstvi->setObjectName(QStringLiteral("edMnozstvi"));
    edMnozstvi->setValue(t.asFloat(QStringLiteral("Mnozstvi")));
    edCena = new NumberEdit(NumberEdit::Kind::Money, this);
    edCena->setObjectName(QStringLiteral("edCena"));
    edCena->setValue(t.asFloat(QStringLiteral("Cena")));

    // The card received, as the receipt keeps it: the cashier sees what the
    // quantity is added to.
    lbCislo = new QLabel(t.asString(QStringLiteral("Číslo")), this);
    lbCislo->setObjectName(QStringLiteral("lbCislo"));
    lbNazev = new QLabel(t.asString(QStringLiteral("Název")), this);
    lbNazev->setObjectName(QStringLiteral("lbNazev"));
    // Plain text keeps a card name that contains markup-like characters from being rendered as
    // rich text.
    for (QLabel *l : {lbCislo, lbNazev}) {
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
    }

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Číslo"), lbCislo);
    form->addRow(QStringLiteral("Název"), lbNazev);
    form->addRow(QStringLiteral("Datum"), edDatum);
    form->addRow(QStringLiteral("Množství"), edMnozstvi);
    form->addRow(QStringLiteral("Cena"), edCena);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(createButtons());
    setTabOrder(edDatum, edMnozstvi);
    setTabOrder(edMnozstvi, edCena);
    edMnozstvi->setFocus();
}

void GoodsReceiptDialog::showEvent(QShowEvent *event)
{
    RowDialog::showEvent(event);
    // This runs after the base showEvent, so the quantity has the focus each time the dialog is
    // shown. Selecting all lets the first keystroke replace the loaded quantity.
    edMnozstvi->setFocus();
    edMnozstvi->selectAll();
}

void GoodsReceiptDialog::store()
{
    // Both numbers are read before the first setValue, so the row is written only after every
    // editor has been read.
    const double mnozstvi = numberOf(edMnozstvi);
    const double cena = numberOf(edCena);
    data::Table &t = table();
    // The time is fixed at midnight, and MovementModel::dateText shows such a value as the date
    // alone.
    t.setValue(QStringLiteral("Datum"), QDateTime(edDatum->date(), QTime(0, 0)));
    t.setValue(QStringLiteral("Mnozstvi"), mnozstvi);
    t.setValue(QStringLiteral("Cena"), cena);
}

} // namespace kasolka::stock
