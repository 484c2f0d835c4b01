#include "widgets/application.h"
#include "app/batch.h"
#include "app/batchprocess.h"
#include "app/commandline.h"
#include "app/instancemanager.h"
#include "widgets/messageboxes.h"
#include "app/startup.h"
#include "app/mainwindow.h"
#include "app/qtczechtexts.h"
#include "core/error.h"
#include "core/version.h"
#include "update/localiniparams.h"
#include "data/tdataeet.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QProcessEnvironment>
#include <QTranslator>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace kasolka;

namespace {

// An error that ends the start.
int startFailed(const core::Error &error)
{
    widgets::MessageBoxes::error(nullptr, error.message());
    return 1;
}

// A system without regional settings gets the Czech ones, for Qt's dates
// and numbers and its own dialogs alike. The C library takes the user's
// settings first: where it has no Czech locale installed, Qt's later call
// then keeps these instead of falling back to plain ASCII.
void useCzechWithoutRegionalSettings()
{
    std::setlocale(LC_ALL, "");
    const QHash<QString, QString> czech = app::Startup::czechLocaleEnvironment(QProcessEnvironment::systemEnvironment());
    for (auto it = czech.cbegin(); it != czech.cend(); ++it)
        qputenv(it.key().toLatin1().constData(), it.value().toUtf8());
}

// Numbers typed in and read from files follow the user's regional
// settings; without any (see above) they are the Czech ones.
void useCzechNumbersWithoutRegionalSettings()
{
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
}

} // namespace

int main(int argc, char *argv[])
{
    // A start with "IN:" or "OUT:" is a batch: it never becomes interactive,
    // never waits for a person and needs no display.
    QStringList commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine << QString::fromLocal8Bit(argv[i]);
    // The version for scripts and packaging: no display, no company.
    if (commandLine == QStringList{QStringLiteral("--version")}) {
        std::printf("Kasolka EET %d.%d.%d.%d\n", core::version::kMajor, core::version::kMinor, core::version::kRelease,
                    core::version::kBuild);
        return 0;
    }
    const app::CommandLine::Batch batch = app::CommandLine::batchRequest(commandLine);
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (batch.requested) {
        if (!batch.run) {
            // The caller must not take an earlier run's output for this one's.
            if (!batch.output.isEmpty()) {
                try {
                    app::Batch::removeOldOutput(batch.output);
                } catch (const core::Error &) {
                }
            }
            std::fprintf(stderr, "Kasolka EET: %s\n", batch.problem.toUtf8().constData());
            return -1;
        }
    } else {
        // Without a display Qt would abort with an English line: say it in
        // Czech and end.
        const QString noDisplay = app::Startup::displayProblem(environment);
        if (!noDisplay.isEmpty()) {
            std::fprintf(stderr, "%s\n", noDisplay.toUtf8().constData());
            return 1;
        }
    }
    useCzechWithoutRegionalSettings();

    // A batch runs in its own process even while the program runs: handed
    // over, it would only bring the running window to the front and its
    // sale would be lost. Two processes on one company are safe (document
    // numbers come from the database's own sequence). It needs no display
    // and makes no window.
    if (batch.requested) {
        QCoreApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Kasolka"));
        useCzechNumbersWithoutRegionalSettings();
        const int exitCode = app::BatchProcess::run(batch.input, batch.output);
        // The output file, the company and the settings are written and
        // closed: the caller waiting for the process need not wait for the
        // libraries to be taken down one by one as well.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(exitCode);
    }

    widgets::Application application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();

    app::InstanceManager instances(app::InstanceManager::instanceName(QCoreApplication::applicationFilePath()),
                                   app::InstanceManager::defaultFolder());
    try {
        if (instances.start(arguments) == app::InstanceManager::Outcome::End)
            return 0;
    } catch (const core::Error &e) {
        return startFailed(e);
    }

    QApplication::setApplicationName(QStringLiteral("Kasolka"));
    useCzechNumbersWithoutRegionalSettings();
    // The windows speak Czech, so do Qt's own dialogs (file choice, print,
    // the buttons of message boxes), whatever the user's language.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    app::QtCzechTexts missingQtTexts;
    QCoreApplication::installTranslator(&missingQtTexts);

    // The connection settings of the news, read once at start.
    update::LocalIniParams();

    try {
        app::Startup::ensureDataRoot();
        data::TDataEET dataModule;
        std::unique_ptr<app::MainWindow> window = std::make_unique<app::MainWindow>(dataModule, &instances);
        window->show();
        return application.exec();
    } catch (const core::Error &e) {
        return startFailed(e);
    }
}
