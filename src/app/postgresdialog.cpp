/*
 * Asks where in PostgreSQL a company's data should go. The constructor builds an explanatory hint,
 * a form of five line edits and the Převést/Storno buttons. location() reads the edits back,
 * trimmed, into a DatabaseLocation whose engine is always PostgreSQL. The dialog only collects the
 * fields: its caller runs it and then reads location().
 */
#include "app/postgresdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kasolka::app {

PostgresDialog::PostgresDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PostgresDialog"));
    setWindowTitle(QStringLiteral("Převést firmu na PostgreSQL"));
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("Data firmy se zkopírují do prázdné databáze PostgreSQL, kterou pak mohou "
                                           "používat všechny pokladny obchodu. Soubor dat SQLite zůstane ve složce "
                                           "firmy jako záloha. Heslo se čte ze souboru ~/.pgpass."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto *form = new QFormLayout;
    // The pointer is taken by reference, so the lambda stores each new edit in the public member
    // itself; each edit also gets its object name and a labelled row in the form.
    const auto field = [&](QLineEdit *&edit, const char *name, const QString &label) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        form->addRow(label, edit);
    };
    field(edServer, "edServer", QStringLiteral("Server:"));
    field(edPort, "edPort", QStringLiteral("Port:"));
    // Only 1 to 65535 can be typed; the placeholder shows 5432 while the field is empty.
    edPort->setValidator(new QIntValidator(1, 65535, edPort));
    edPort->setPlaceholderText(QStringLiteral("5432"));
    field(edDatabaze, "edDatabaze", QStringLiteral("Databáze:"));
    field(edUzivatel, "edUzivatel", QStringLiteral("Uživatel:"));
    field(edSluzba, "edSluzba", QStringLiteral("Služba (pg_service.conf):"));
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Převést"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Storno"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

data::DatabaseLocation PostgresDialog::location() const
{
    data::DatabaseLocation where;
    where.engine = data::DatabaseLocation::Engine::PostgreSQL;
    where.service = edSluzba->text().trimmed();
    where.host = edServer->text().trimmed();
    where.port = edPort->text().trimmed().toInt();
    where.database = edDatabaze->text().trimmed();
    where.user = edUzivatel->text().trimmed();
    return where;
}

} // namespace kasolka::app
