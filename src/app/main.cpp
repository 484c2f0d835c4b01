#include "widgets/application.h"
#include "app/batchprocess.h"
#include "app/commandline.h"
#include "app/companymove.h"
#include "app/instancemanager.h"
#include "widgets/messageboxes.h"
#include "app/startup.h"
#include "app/mainwindow.h"
#include "app/windowprogram.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/version.h"
#include "data/tdataeet.h"

#include <QLocale>
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>

using namespace kasolka;

namespace {

// An error that ends the start.
int startFailed(const core::Error &error)
{
    widgets::MessageBoxes::error(nullptr, error.message());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine << QString::fromLocal8Bit(argv[i]);
    // The version for scripts and packaging: no display, no company.
    if (commandLine == QStringList{QStringLiteral("--version")}) {
        std::printf("Kasolka EET %d.%d.%d.%d\n", core::version::kMajor, core::version::kMinor, core::version::kRelease,
                    core::version::kBuild);
        return 0;
    }
    // A company moved to PostgreSQL by a dealer's command.
    if (app::CompanyMove::requested(argc, argv))
        return app::CompanyMove::main(argc, argv);
    // A start with "IN:" or "OUT:" is a batch for another program.
    if (app::CommandLine::batchRequest(commandLine).requested)
        return app::BatchProcess::main(argc, argv);

    // Without a display Qt would abort with an English line: say it in
    // Czech and end.
    const QString noDisplay = app::Startup::displayProblem(QProcessEnvironment::systemEnvironment());
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "%s\n", noDisplay.toUtf8().constData());
        return 1;
    }
    app::Startup::useCzechWithoutRegionalSettings();

    widgets::Application application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();

    // One running program per user and program file: the file started is
    // "kasolka" beside this one, which handed the start over.
    app::InstanceManager instances(
        app::InstanceManager::instanceName(QCoreApplication::applicationDirPath() + QStringLiteral("/kasolka")),
        app::InstanceManager::defaultFolder());
    try {
        if (instances.start(arguments) == app::InstanceManager::Outcome::End)
            return 0;
    } catch (const core::Error &e) {
        return startFailed(e);
    }

    const app::WindowProgram windowProgram;

    try {
        app::Startup::ensureDataRoot();
        data::TDataEET dataModule;
        dataModule.BeginOpening(core::Paths::dataRoot() + app::Startup::currentCompany());
        std::unique_ptr<app::MainWindow> window = std::make_unique<app::MainWindow>(dataModule, &instances);
        window->show();
        return application.exec();
    } catch (const core::Error &e) {
        return startFailed(e);
    }
}
