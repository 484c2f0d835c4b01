#include "widgets/application.h"
#include "app/commandline.h"
#include "app/instancemanager.h"
#include "widgets/messageboxes.h"
#include "app/startup.h"
#include "app/mainwindow.h"
#include "core/error.h"
#include "data/tdataeet.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <memory>

using namespace kasolka;

namespace {

// An error that ends the start. A batch run has nobody to read a message
// box, so it only writes the text and ends with -1.
int startFailed(const core::Error &error, bool batch)
{
    if (batch) {
        std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
        return -1;
    }
    widgets::MessageBoxes::error(nullptr, error.message());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    widgets::Application application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const app::CommandLine::Batch batch = app::CommandLine::batchRequest(arguments.mid(1));

    app::InstanceManager instances(app::InstanceManager::instanceName(QCoreApplication::applicationFilePath()),
                                   app::InstanceManager::defaultFolder());
    try {
        if (instances.start(arguments) == app::InstanceManager::Outcome::End)
            return 0;
    } catch (const core::Error &e) {
        return startFailed(e, batch.run);
    }

    QApplication::setApplicationName(QStringLiteral("Kasolka"));

    // Numbers typed in and read from files follow the user's regional
    // settings; a system without any (the C locale) gets the Czech ones.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    // The windows speak Czech, so do Qt's own dialogs (file choice, print).
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    try {
        app::Startup::ensureDataRoot();
        data::TDataEET dataModule;
        std::unique_ptr<app::MainWindow> window =
            std::make_unique<app::MainWindow>(dataModule, batch, &instances);
        window->show();
        application.exec();
        const int exitCode = window->ExitCode;
        window.reset();
        return exitCode;
    } catch (const core::Error &e) {
        return startFailed(e, batch.run);
    }
}
