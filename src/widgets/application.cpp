/*
 * Catches exceptions at two points, Qt's event dispatch and guard(), and turns each one into an
 * error box through showError().
 */
#include "widgets/application.h"

#include "widgets/messageboxes.h"
#include "core/error.h"

namespace kasolka::widgets {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showError(std::current_exception());
        return false;
    }
}

bool Application::guard(const std::function<void()> &work, QWidget *parent)
{
    try {
        work();
        return true;
    } catch (...) {
        showError(std::current_exception(), parent);
        return false;
    }
}

void Application::showError(std::exception_ptr error, QWidget *parent)
{
    try {
        // Rethrowing is how the type behind an exception_ptr is learned. core::Error is tried
        // first so that its own message is shown.
        std::rethrow_exception(error);
    } catch (const core::Error &e) {
        MessageBoxes::error(parent, e.message());
    } catch (const std::exception &e) {
        MessageBoxes::error(parent, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        MessageBoxes::error(parent, QStringLiteral("Neznámá chyba."));
    }
}

} // namespace kasolka::widgets
