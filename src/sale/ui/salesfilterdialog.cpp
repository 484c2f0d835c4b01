/*
 * Builds the "Filtr" dialog, which collects a sale period, a range of document numbers and a text
 * and turns them into a data::SalesFilter. The constructor lays out two date fields and three
 * length-limited line edits in a grid, with OK as the default button and "Storno" below them.
 * accept() keeps the dialog open while either date field holds text that is not a valid date, so
 * filter() is read only after both dates have passed that check. EditSalesFilter runs the dialog
 * modally and copies the filter out only on OK.
 */
#include "sale/ui/salesfilterdialog.h"

#include "widgets/datefield.h"
#include "widgets/messageboxes.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kasolka::sale {

namespace {

// The longest document number and text of a sale.
constexpr int kNumberLength = 10;
constexpr int kTextLength = 100;

// Creates a label owned by `parent` and binds its mnemonic to `buddy`, so "Tržba &od" puts the
// focus into edTrzbaOd on Alt+O.
QLabel *label(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

} // namespace

SalesFilterDialog::SalesFilterDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SalesFilterDialog"));
    setWindowTitle(QStringLiteral("Filtr"));

    edTrzbaOd = new widgets::DateField(this);
    edTrzbaOd->setObjectName(QStringLiteral("edTrzbaOd"));
    edTrzbaDo = new widgets::DateField(this);
    edTrzbaDo->setObjectName(QStringLiteral("edTrzbaDo"));
    edDokladOd = new QLineEdit(this);
    edDokladOd->setObjectName(QStringLiteral("edDokladOd"));
    edDokladOd->setMaxLength(kNumberLength);
    edDokladDo = new QLineEdit(this);
    edDokladDo->setObjectName(QStringLiteral("edDokladDo"));
    edDokladDo->setMaxLength(kNumberLength);
    edText = new QLineEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setMaxLength(kTextLength);

    auto *grid = new QGridLayout;
    grid->addWidget(label(QStringLiteral("Tržba &od"), edTrzbaOd, this), 0, 0);
    grid->addWidget(edTrzbaOd, 0, 1);
    grid->addWidget(label(QStringLiteral("Tržba d&o"), edTrzbaDo, this), 0, 2);
    grid->addWidget(edTrzbaDo, 0, 3);
    grid->addWidget(label(QStringLiteral("&Doklad od"), edDokladOd, this), 1, 0);
    grid->addWidget(edDokladOd, 1, 1);
    grid->addWidget(label(QStringLiteral("Do&klad do"), edDokladDo, this), 1, 2);
    grid->addWidget(edDokladDo, 1, 3);
    grid->addWidget(label(QStringLiteral("&Text"), edText, this), 2, 0);
    // The text field spans columns 1 to 3 so that it lines up under both pairs of fields, and only
    // the field columns 1 and 3 take extra width.
    grid->addWidget(edText, 2, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is pressed by Enter in any field, so Enter runs the date check in
    // accept().
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Storno"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnStorno"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(buttons);

    setTabOrder(edTrzbaOd, edTrzbaDo);
    setTabOrder(edTrzbaDo, edDokladOd);
    setTabOrder(edDokladOd, edDokladDo);
    setTabOrder(edDokladDo, edText);
    resize(460, 170);
}

data::SalesFilter SalesFilterDialog::filter() const
{
    // The document numbers are trimmed, but the text is kept exactly as typed, including leading
    // and trailing spaces.
    data::SalesFilter f;
    f.from = edTrzbaOd->date();
    f.to = edTrzbaDo->date();
    f.docFrom = edDokladOd->text().trimmed();
    f.docTo = edDokladDo->text().trimmed();
    f.text = edText->text();
    return f;
}

void SalesFilterDialog::accept()
{
    // The `name` values are narrow UTF-8 literals, so fromUtf8 keeps their accented letters. The
    // first field with invalid text gets the message, the focus and a full selection for retyping,
    // and the dialog stays open.
    for (auto [field, name] : {std::pair{edTrzbaOd, "Tržba od"}, std::pair{edTrzbaDo, "Tržba do"}}) {
        if (!field->hasValidText()) {
            widgets::MessageBoxes::error(
                this, QStringLiteral("%1: „%2“ není platné datum. Zadejte je jako den.měsíc.rok, např. 3.1.2024.")
                          .arg(QString::fromUtf8(name), field->text().trimmed()));
            field->lineEdit()->setFocus();
            field->lineEdit()->selectAll();
            return;
        }
    }
    QDialog::accept();
}

bool EditSalesFilter(QWidget *parent, data::SalesFilter *filter)
{
    SalesFilterDialog dialog(parent);
    // On "Storno" or close, *filter is left untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *filter = dialog.filter();
    return true;
}

} // namespace kasolka::sale
