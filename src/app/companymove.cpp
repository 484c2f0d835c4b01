/*
 * Runs the command-line move of a company's data into PostgreSQL without any window. main() parses
 * the raw arguments, sets up Czech and a QCoreApplication, and hands run() the socket path of the
 * program's single-instance server. parse() fills a Request, and a non-empty problem there stops
 * run() before anything is touched. run() then refuses while another copy of the program answers
 * on that socket. Otherwise it calls the conversion with a progress callback and reports on
 * standard output or standard error, with exit code 0 or 1.
 */
#include "app/companymove.h"

#include "app/commandline.h"
#include "app/instancemanager.h"
#include "app/startup.h"
#include "core/error.h"
#include "core/paths.h"
#include "data/companyconversion.h"
#include "data/connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <cstdio>

namespace kasolka::app {

namespace {

void say(std::FILE *to, const QString &text)
{
    // Each line is flushed at once, so progress reaches a script or remote shell while the
    // conversion is still running.
    std::fprintf(to, "%s\n", text.toUtf8().constData());
    std::fflush(to);
}

} // namespace

CompanyMove::Request CompanyMove::parse(const QStringList &arguments)
{
    Request request;
    request.requested = CommandLine::HasSwitch(arguments, QStringLiteral("PREVOD:"));
    // Without "PREVOD:" the rest of the Request keeps its defaults and problem stays empty.
    if (!request.requested)
        return request;
    request.company = CommandLine::FindSwitch(arguments, QStringLiteral("PREVOD:")).trimmed();
    data::DatabaseLocation &target = request.target;
    // The engine is fixed to PostgreSQL. Each other field comes from its own switch, trimmed.
    target.engine = data::DatabaseLocation::Engine::PostgreSQL;
    target.service = CommandLine::FindSwitch(arguments, QStringLiteral("SLUZBA:")).trimmed();
    target.host = CommandLine::FindSwitch(arguments, QStringLiteral("SERVER:")).trimmed();
    target.database = CommandLine::FindSwitch(arguments, QStringLiteral("DATABAZE:")).trimmed();
    target.user = CommandLine::FindSwitch(arguments, QStringLiteral("UZIVATEL:")).trimmed();
    const QString port = CommandLine::FindSwitch(arguments, QStringLiteral("PORT:")).trimmed();
    // portRead starts true so that an absent port passes the range check below. target.port is set
    // only when the switch is present.
    bool portRead = true;
    if (!port.isEmpty())
        target.port = port.toInt(&portRead);

    // Only the first problem found is kept, in this order: company name, its form, database, port.
    // Example: "-PORT:70000" is refused for its range, and "-PORT:abc" because toInt fails.
    if (request.company.isEmpty())
        request.problem = QStringLiteral("Chybí jméno firmy (přepínač -PREVOD:firma).");
    else if (request.company.contains(u'/') || request.company == QLatin1String("..") || request.company == QLatin1String("."))
        request.problem = QStringLiteral("Jméno firmy „%1“ není jméno její složky.").arg(request.company);
    else if (target.service.isEmpty() && target.database.isEmpty())
        request.problem = QStringLiteral("Chybí databáze PostgreSQL (přepínač -SLUZBA:služba nebo -DATABAZE:databáze).");
    else if (!port.isEmpty() && (!portRead || target.port < 1 || target.port > 65535))
        request.problem = QStringLiteral("Port „%1“ není číslo od 1 do 65535.").arg(port);
    // The folder is looked up only for a name that passed the checks above, so "." or ".." never
    // reaches companyFolder.
    if (!request.problem.isEmpty())
        return request;
    const QString folder = core::Paths::companyFolder(request.company);
    if (!QFileInfo(folder).isDir())
        request.problem = QStringLiteral("Firma „%1“ neexistuje (složka „%2“).").arg(request.company, QDir::toNativeSeparators(folder));
    return request;
}

int CompanyMove::run(const Request &request, const QString &instanceSocket)
{
    if (!request.problem.isEmpty()) {
        say(stderr, QStringLiteral("Kasolka EET: ") + request.problem);
        return 1;
    }
    {
        QLocalSocket running;
        running.connectToServer(instanceSocket);
        // A connection within one second means a running program is listening, so the socket is
        // aborted at once and the move is refused. When no connection is made, the move goes on.
        if (running.waitForConnected(1000)) {
            running.abort();
            say(stderr, QStringLiteral("Kasolka EET: Program běží. Ukončete ho (i na ostatních pokladnách, které firmu "
                                       "používají) a převod spusťte znovu."));
            return 1;
        }
    }
    const QString folder = core::Paths::companyFolder(request.company);
    // -1 is never a tenth, so the first callback always prints.
    int shown = -1;
    try {
        data::CompanyConversion::toPostgreSQL(folder, request.target, [&shown](qint64 done, qint64 total) {
            // Progress is shown in tenths: 37 done of 100 gives 3, printed as "Převod: 30 %". Only
            // a change of tenth prints, and a zero total counts as complete. The callback always
            // returns true, so nothing here stops the move.
            const int tenth = total > 0 ? int(done * 10 / total) : 10;
            if (tenth != shown) {
                shown = tenth;
                say(stderr, QStringLiteral("Převod: %1 %").arg(tenth * 10));
            }
            return true;
        });
    } catch (const core::Error &e) {
        say(stderr, QStringLiteral("Kasolka EET: ") + e.message());
        return 1;
    }
    say(stdout, QStringLiteral("Data firmy „%1“ jsou převedena do databáze %2. Ostatní pokladny zapište do téže databáze "
                               "(oddíl [databaze] souboru eet.ini složky firmy).")
                    .arg(request.company, request.target.describe()));
    return 0;
}

namespace {

QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    // Starts at 1 to skip argv[0], the program path. Each argument is decoded with the local 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

bool CompanyMove::requested(int argc, char *argv[])
{
    return CommandLine::HasSwitch(argumentList(argc, argv), QStringLiteral("PREVOD:"));
}

int CompanyMove::main(int argc, char *argv[])
{
    // The request is parsed from the raw argv before the application object is built. The Czech
    // setup is also called before that object exists.
    const Request request = parse(argumentList(argc, argv));
    Startup::useCzechWithoutRegionalSettings();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kasolka"));
    // The instance name is taken from the path of "kasolka" in this executable's folder, so run()
    // probes the server of the program installed beside this one.
    const InstanceManager instances(
        InstanceManager::instanceName(QCoreApplication::applicationDirPath() + QStringLiteral("/kasolka")),
        InstanceManager::defaultFolder());
    return run(request, instances.serverPath());
}

} // namespace kasolka::app
