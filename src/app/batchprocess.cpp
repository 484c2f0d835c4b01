#include "app/batchprocess.h"

#include "app/batch.h"
#include "app/startup.h"
#include "core/error.h"
#include "core/paths.h"
#include "data/tdataeet.h"
#include "eet/sendsale.h"

#include <cstdio>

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
        Batch::kWaitMs, eet::PrepareSending);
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

} // namespace kasolka::app
