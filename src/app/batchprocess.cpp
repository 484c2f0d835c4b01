#include "app/batchprocess.h"

#include "app/batch.h"
#include "app/commandline.h"
#include "app/startup.h"
#include "core/error.h"
#include "core/paths.h"
#include "data/tdataeet.h"
#include "eet/sendsale.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace kasolka::app {

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

} // namespace

QString BatchProcess::OdeslatPrikazRadek(data::TDataEET &data, const QString &input, const QString &output)
{
    Batch batch(input, output);
    // Sent whatever SendingSuspended says: the batch's caller asked for it.
    return batch.run(
        data,
        [](data::TDataEET &d) {
            eet::SendSaleOptions options;
            return eet::SendSale(d, options);
        },
        Batch::kWaitMs, [&data] { eet::PrepareSending(data.Settings); });
}

int BatchProcess::run(const QString &input, const QString &output)
{
    try {
        Startup::ensureDataRoot();
        data::TDataEET data;
        const Startup::CompanyChoice choice = Startup::chooseCompany(Startup::currentCompany());
        switch (choice.kind) {
        case Startup::CompanyChoice::Kind::Wanted:
            break;
        case Startup::CompanyChoice::Kind::Other:
            say(choice.text());
            break;
        case Startup::CompanyChoice::Kind::None:
            // Nobody to ask; nothing is made without asking.
            throw core::Error(QStringLiteral("Složka firmy „%1“ neexistuje a v datové složce není žádná jiná firma.")
                                  .arg(choice.wanted));
        }
        data.Settings.DataBase = choice.company;
        data.LoadCompanySettings(core::Paths::dataRoot() + choice.company);
        data.OpenCompany(data.Settings.DataPath);

        const QString result = OdeslatPrikazRadek(data, input, output);
        // The caller's log shows what the output file says, unless all went well.
        if (!result.isEmpty() && result != u"0;")
            say(result);

        // What a program end writes; the once-a-day backup is left to the
        // cashier's next exit.
        try {
            Startup::writeExitState(data.Settings, *data.Store);
        } catch (const core::Error &e) {
            say(e.message());
        }
        data.CloseCompany();
        return 0;
    } catch (const core::Error &e) {
        say(e.message());
    } catch (...) {
        say(QStringLiteral("Dávkové odeslání skončilo neočekávanou chybou."));
    }
    return -1;
}

int BatchProcess::main(int argc, char *argv[])
{
    QStringList commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Batch batch = CommandLine::batchRequest(commandLine);
    if (!batch.run) {
        // The caller must not take an earlier run's output for this one's.
        if (!batch.output.isEmpty()) {
            try {
                Batch::removeOldOutput(batch.output);
            } catch (const core::Error &) {
            }
        }
        std::fprintf(stderr, "Kasolka EET: %s\n", batch.problem.toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(-1);
    }
    Startup::useCzechWithoutRegionalSettings();
    int exitCode = -1;
    {
        // A batch runs in its own process even while the program runs:
        // handed over, it would only bring the running window to the front
        // and its sale would be lost. Two processes on one company are safe
        // (document numbers come from the database's own sequence).
        QCoreApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Kasolka"));
        Startup::useCzechNumbersWithoutRegionalSettings();
        exitCode = run(batch.input, batch.output);
        // The output file, the company and the settings are written and
        // closed: the caller waiting for the process need not wait for the
        // libraries to be taken down one by one as well.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(exitCode);
    }
}

} // namespace kasolka::app
