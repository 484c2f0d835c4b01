#pragma once

#include <QApplication>

#include <functional>

namespace kasolka::widgets {

// The program's application object. An error that escapes an event
// handler is shown in the error box with its Czech text; the program goes
// on. Handlers of the program's own windows run through guard(), so their
// errors never travel through Qt's code at all.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Runs `work`; a core::Error (or any other exception) it throws is
    // shown in the error box. False when it threw.
    static bool guard(const std::function<void()> &work, QWidget *parent = nullptr);

    // The error box for an exception that escaped.
    static void showError(std::exception_ptr error, QWidget *parent = nullptr);
};

} // namespace kasolka::widgets
