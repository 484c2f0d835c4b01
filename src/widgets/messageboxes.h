#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace kasolka::widgets {

// The program's four message boxes, used by every window, all modal:
// error and information with "OK", a question with "Ano" and "Ne" ("Ano"
// the default; the caller goes on only on "Ano"), and a plain message
// titled with the application's title "Kasolka". Also the input box of
// one line of text, a question whose default is "Ne" for steps that
// cannot be undone, and the information on work not built yet.
class MessageBoxes
{
public:
    enum class Kind { Error, Information, Question, QuestionNoDefault, Message, Input, Password };

    static void error(QWidget *parent, const QString &text);
    static void information(QWidget *parent, const QString &text);
    static bool question(QWidget *parent, const QString &text);
    static void message(QWidget *parent, const QString &text);
    // A question as above whose default button is "Ne": Enter pressed out
    // of habit does not delete.
    static bool questionNoDefault(QWidget *parent, const QString &text);

    // The information kNotAvailable, shown by every menu entry and key
    // whose work is not built yet.
    static constexpr QStringView kNotAvailable = u"Tato funkce zatím není k dispozici.";
    static void notAvailable(QWidget *parent);

    // An input box titled `title` with `prompt` above an entry holding
    // `*value`. True on "OK" with the entry's text in *value; false on
    // "Zrušit", leaving *value alone.
    static bool input(QWidget *parent, const QString &title, const QString &prompt, QString *value);
    // The same for a password: the entry shows no characters and starts
    // empty.
    static bool password(QWidget *parent, const QString &title, const QString &prompt, QString *value);

    // The box as it is shown (not for Input).
    static std::unique_ptr<QMessageBox> create(Kind kind, QWidget *parent, const QString &text);

    // For tests: every box and input box goes to the responder instead of
    // the screen. It gets the kind, the title and the text (the prompt of
    // an input box), may fill *input, and returns the answer ("Ano" or
    // "OK" as true). Reset with an empty function.
    using Responder = std::function<bool(Kind kind, const QString &title, const QString &text, QString *input)>;
    static void setResponder(Responder responder);

private:
    static bool show(Kind kind, QWidget *parent, const QString &text);
};

} // namespace kasolka::widgets
