/*
 * Shows the program's modal message boxes and one-line input boxes, or hands each request to a
 * responder function when one is set. Every message box goes through show(), which asks the
 * responder first and otherwise runs the QMessageBox that create() builds. input() and password()
 * do the same with askLine() and a QInputDialog. The responder is one static std::function shared
 * by all calls, so it must be set before the code that opens boxes runs, and it is cleared with an
 * empty function.
 */
#include "widgets/messageboxes.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace kasolka::widgets {

namespace {

// Function-local static: it is made on first use and shared by every call. It stays empty until
// setResponder() fills it.
MessageBoxes::Responder &responder()
{
    static MessageBoxes::Responder r;
    return r;
}

QString titleOf(MessageBoxes::Kind kind)
{
    switch (kind) {
    case MessageBoxes::Kind::Error:
        return QStringLiteral("Chyba");
    case MessageBoxes::Kind::Information:
        return QStringLiteral("Informace");
    case MessageBoxes::Kind::Question:
    case MessageBoxes::Kind::QuestionNoDefault:
        return QStringLiteral("Potvrzení");
    // These kinds break out of the switch and get the application title below.
    case MessageBoxes::Kind::Message:
    case MessageBoxes::Kind::Input:
    case MessageBoxes::Kind::Password:
        break;
    }
    return QStringLiteral("Kasolka");
}

QWidget *ownerFor(QWidget *parent)
{
    // With no parent, the box belongs to the active window, which may itself be null when no
    // window of the application is active.
    return parent ? parent : QApplication::activeWindow();
}

} // namespace

void MessageBoxes::setResponder(Responder r)
{
    responder() = std::move(r);
}

std::unique_ptr<QMessageBox> MessageBoxes::create(Kind kind, QWidget *parent, const QString &text)
{
    auto box = std::make_unique<QMessageBox>(ownerFor(parent));
    box->setWindowTitle(titleOf(kind));
    box->setText(text);
    box->setWindowModality(Qt::ApplicationModal);
    switch (kind) {
    case Kind::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    case Kind::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case Kind::Question:
    case Kind::QuestionNoDefault:
        box->setIcon(QMessageBox::Question);
        break;
    case Kind::Message:
    case Kind::Input:
    case Kind::Password:
        box->setIcon(QMessageBox::NoIcon);
        break;
    }
    if (kind == Kind::Question || kind == Kind::QuestionNoDefault) {
        QPushButton *yes = box->addButton(QStringLiteral("&Ano"), QMessageBox::YesRole);
        QPushButton *no = box->addButton(QStringLiteral("&Ne"), QMessageBox::NoRole);
        // Enter answers "Ano" for Question and "Ne" for QuestionNoDefault; Escape answers "Ne" for
        // both.
        box->setDefaultButton(kind == Kind::Question ? yes : no);
        box->setEscapeButton(no);
    } else {
        QPushButton *ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        // With a single button, Enter and Escape both press OK.
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
    }
    return box;
}

bool MessageBoxes::show(Kind kind, QWidget *parent, const QString &text)
{
    // With a responder set, no box is made and parent is ignored. The responder's return value is
    // the answer, and it gets no input pointer.
    if (responder())
        return responder()(kind, titleOf(kind), text, nullptr);
    const auto box = create(kind, parent, text);
    box->exec();
    // Only "Ne" has NoRole, so this is false for "Ne" or Escape on a question and true otherwise.
    // On a box with only OK, even Escape returns true.
    return box->buttonRole(box->clickedButton()) != QMessageBox::NoRole;
}

void MessageBoxes::error(QWidget *parent, const QString &text)
{
    show(Kind::Error, parent, text);
}

void MessageBoxes::information(QWidget *parent, const QString &text)
{
    show(Kind::Information, parent, text);
}

bool MessageBoxes::question(QWidget *parent, const QString &text)
{
    return show(Kind::Question, parent, text);
}

void MessageBoxes::message(QWidget *parent, const QString &text)
{
    show(Kind::Message, parent, text);
}

bool MessageBoxes::questionNoDefault(QWidget *parent, const QString &text)
{
    return show(Kind::QuestionNoDefault, parent, text);
}

void MessageBoxes::notAvailable(QWidget *parent)
{
    show(Kind::Information, parent, kNotAvailable.toString());
}

namespace {

bool askLine(QWidget *owner, const QString &title, const QString &prompt, QString *value, bool hidden)
{
    QInputDialog dialog(owner);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    // A password entry is never prefilled with *value, so what the caller passes in is not shown.
    if (hidden)
        dialog.setTextEchoMode(QLineEdit::Password);
    else
        dialog.setTextValue(*value);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Zrušit"));
    dialog.setMinimumWidth(360); // room for the whole title
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *value = dialog.textValue();
    return true;
}

} // namespace

bool MessageBoxes::input(QWidget *parent, const QString &title, const QString &prompt, QString *value)
{
    // The responder gets the prompt as its text and may write the answer through value.
    if (responder())
        return responder()(Kind::Input, title, prompt, value);
    return askLine(ownerFor(parent), title, prompt, value, false);
}

bool MessageBoxes::password(QWidget *parent, const QString &title, const QString &prompt, QString *value)
{
    if (responder())
        return responder()(Kind::Password, title, prompt, value);
    return askLine(ownerFor(parent), title, prompt, value, true);
}

} // namespace kasolka::widgets
