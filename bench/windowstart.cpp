// The program's start as the shopkeeper sees it, for bench_conversion:
// what kasolka-gui does from main() to the sales list painted on the
// newest sale, then the process ends at once.
//
//   bench_windowstart COMPANY
//
// The company (a folder of KASOLKA_DATA_ROOT) is made the current one in
// the per-user store first, so that the window opens it. Everything else
// is the program's own start (app::WindowProgram: Czech texts and Qt's
// translations, the news settings), the data module beginning the opening,
// the main window with its list, show(). The one piece left out is the
// single-instance socket (the same for every company). A question the
// start asks (today's VAT rates once a day, say) is answered "Ne" at once
// and counted. Prints "<rows> <questions>" when the list has been painted;
// exit code 2 when it has no rows.

#include "app/mainwindow.h"
#include "app/salesgrid.h"
#include "app/startup.h"
#include "app/windowprogram.h"
#include "core/error.h"
#include "core/paths.h"
#include "data/tdataeet.h"
#include "settings/userstore.h"
#include "widgets/application.h"
#include "widgets/messageboxes.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace kasolka;

namespace {

// Ends the process once the list's first paint has been handled.
class FirstPaint : public QObject
{
public:
    FirstPaint(app::SalesGrid *grid, const int *questions)
        : m_grid(grid)
        , m_questions(questions)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] {
                const int rows = m_grid->model() ? m_grid->model()->rowCount() : 0;
                std::printf("%d %d\n", rows, *m_questions);
                std::fflush(stdout);
                std::_Exit(rows > 0 ? 0 : 2);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    app::SalesGrid *m_grid;
    const int *m_questions;
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_windowstart COMPANY\n");
        return 1;
    }
    app::Startup::useCzechWithoutRegionalSettings();
    widgets::Application application(argc, argv);
    settings::UserStore::instance().createKey(app::Startup::globalKey());
    settings::UserStore::instance().writeString(app::Startup::globalKey(), QStringLiteral("DataBase"),
                                                QString::fromLocal8Bit(argv[1]));

    const app::WindowProgram windowProgram;

    int questions = 0;
    widgets::MessageBoxes::setResponder([&questions](widgets::MessageBoxes::Kind, const QString &, const QString &text,
                                                     QString *) {
        ++questions;
        std::fprintf(stderr, "asked: %s\n", text.toUtf8().constData());
        return false;
    });
    try {
        app::Startup::ensureDataRoot();
        data::TDataEET dataModule;
        dataModule.BeginOpening(core::Paths::dataRoot() + app::Startup::currentCompany());
        auto window = std::make_unique<app::MainWindow>(dataModule, nullptr);
        FirstPaint watch(window->Grid, &questions);
        window->Grid->viewport()->installEventFilter(&watch);
        window->show();
        return application.exec();
    } catch (const core::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 3;
    }
}
