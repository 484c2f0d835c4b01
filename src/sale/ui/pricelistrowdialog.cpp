/*
 * Builds the price-list row dialog over the table's current row: each field starts from its
 * column, and store writes every field back to the same row. The text fields and the class combo
 * take their maximum length from the column definitions.
 */
#include "sale/ui/pricelistrowdialog.h"

#include "data/table.h"
#include "data/vatclass.h"
#include "widgets/numberedit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kasolka::sale {

using widgets::NumberEdit;
using widgets::RowDialog;

namespace {

QLineEdit *textEdit(const data::Table &table, const QString &column, const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    const int i = table.def().columnIndex(column);
    // The column's defined size caps what may be typed, so the stored text fits the column.
    edit->setMaxLength(table.def().columns[i].size);
    edit->setText(table.asString(column));
    return edit;
}

} // namespace

PriceListRowDialog::PriceListRowDialog(data::Table &t, bool platceDPH, QWidget *parent)
    : RowDialog(t, parent)
{
    setObjectName(QStringLiteral("PriceListRowDialog"));
    setWindowTitle(QStringLiteral("Ceník"));

    edCislo = textEdit(t, QStringLiteral("Cislo"), "edCislo", this);
    edText = textEdit(t, QStringLiteral("Text"), "edText", this);
    // Wide enough for about twenty wide characters of text.
    edText->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 20);
    edCena = new NumberEdit(NumberEdit::Kind::Money, this);
    edCena->setObjectName(QStringLiteral("edCena"));
    edCena->setValue(t.asFloat(QStringLiteral("Cena")));
    edMJ = textEdit(t, QStringLiteral("MJ"), "edMJ", this);
    cbTyp = new QComboBox(this);
    cbTyp->setObjectName(QStringLiteral("cbTyp"));
    // Editable with NoInsert: a class that is not offered may be typed and stored, but it is not
    // added to the list.
    cbTyp->setEditable(true);
    cbTyp->setInsertPolicy(QComboBox::NoInsert);
    cbTyp->addItems(data::vatClassesOffered(platceDPH));
    cbTyp->lineEdit()->setMaxLength(t.def().columns[t.def().columnIndex(QStringLiteral("Typ"))].size);
    // On an editable combo, setCurrentText shows the row's class even when the list lacks it.
    cbTyp->setCurrentText(t.asString(QStringLiteral("Typ")));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Číslo"), edCislo);
    form->addRow(QStringLiteral("Text"), edText);
    form->addRow(QStringLiteral("Cena"), edCena);
    form->addRow(QStringLiteral("MJ"), edMJ);
    form->addRow(QStringLiteral("Typ"), cbTyp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(createButtons());
    setTabOrder(edCislo, edText);
    setTabOrder(edText, edCena);
    setTabOrder(edCena, edMJ);
    setTabOrder(edMJ, cbTyp);
    edCislo->setFocus();
}

void PriceListRowDialog::store()
{
    // The price is read through numberOf, the RowDialog helper, before any column is set.
    const double cena = numberOf(edCena);
    data::Table &t = table();
    t.setValue(QStringLiteral("Cislo"), edCislo->text());
    t.setValue(QStringLiteral("Text"), edText->text());
    t.setValue(QStringLiteral("Cena"), cena);
    t.setValue(QStringLiteral("MJ"), edMJ->text());
    t.setValue(QStringLiteral("Typ"), cbTyp->currentText());
}

} // namespace kasolka::sale
