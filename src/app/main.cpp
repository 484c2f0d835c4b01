#include "widgets/application.h"
#include "app/commandline.h"
#include "app/instancemanager.h"
#include "widgets/messageboxes.h"
#include "app/startup.h"
#include "app/mainwindow.h"
#include "app/qtczechtexts.h"
#include "core/error.h"
#include "data/tdataeet.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QProcessEnvironment>
#include <QTranslator>

#include <clocale>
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

} // namespace

int main(int argc, char *argv[])
{
    // Without a display Qt would abort with an English line: say it in
    // Czech and end.
    const QString noDisplay = app::Startup::displayProblem(QProcessEnvironment::systemEnvironment());
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "%s\n", noDisplay.toUtf8().constData());
        return 1;
    }
    useCzechWithoutRegionalSettings();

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
    // settings; without any (see above) they are the Czech ones.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    // The windows speak Czech, so do Qt's own dialogs (file choice, print,
    // the buttons of message boxes), whatever the user's language.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    app::QtCzechTexts missingQtTexts;
    QCoreApplication::installTranslator(&missingQtTexts);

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
