/*
 * Base for dialogs that edit one row of a data::Table. Subclasses build their fields, call
 * createButtons() and implement store(). accept() stores and posts under Application::guard and
 * closes only when guard returns true, while reject() cancels the row and always closes.
 */
#include "widgets/rowdialog.h"

#include "core/error.h"
#include "data/table.h"
#include "widgets/numberedit.h"
#include "widgets/application.h"

#include <QDialogButtonBox>
#include <QPushButton>

namespace kasolka::widgets {

RowDialog::RowDialog(data::Table &table, QWidget *parent)
    : QDialog(parent)
    , m_table(table)
{
}

QDialogButtonBox *RowDialog::createButtons()
{
    auto *box = new QDialogButtonBox(this);
    btnOK = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnStorno = box->addButton(QStringLiteral("Storno"), QDialogButtonBox::RejectRole);
    btnStorno->setObjectName(QStringLiteral("btnStorno"));
    // Without auto-default, Storno does not take Enter while it has focus, so Enter keeps pressing
    // OK.
    btnStorno->setAutoDefault(false);
    btnOK->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, &RowDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &RowDialog::reject);
    return box;
}

double RowDialog::numberOf(NumberEdit *edit)
{
    double v = 0;
    if (!edit->value(&v)) {
        edit->setFocus();
        edit->selectAll();
        // Focus and selection are set before throwing, so the dialog, which stays open, points the
        // user at the bad text.
        throw core::Error(edit->invalidMessage());
    }
    return v;
}

void RowDialog::accept()
{
    const bool posted = widgets::Application::guard([this] {
        store();
        m_table.post();
    }, this);
    if (posted)
        QDialog::accept();
}

void RowDialog::reject()
{
    widgets::Application::guard([this] { m_table.cancel(); }, this);
    // This runs whatever guard returns, so the dialog closes even when the cancel fails.
    QDialog::reject();
}

} // namespace kasolka::widgets
