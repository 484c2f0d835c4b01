// kasolka-eet-service: a local EET v3 service for checking a till end to
// end and for the tests of the EET client (see README.md, "Místní služba
// EET").
#include "core/error.h"
#include "eet/service/answer.h"
#include "eet/service/certificateauthority.h"
#include "eet/service/httpsserver.h"
#include "eet/service/servicehandler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

using namespace kasolka;
using namespace kasolka::eet::service;

namespace {

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed or short
// write leaves any old file in place.
void writeFile(const QString &path, const QByteArray &bytes, bool secret)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw core::Error(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (secret)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void printLine(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Each line is flushed so a process reading the pipe sees it at once.
    std::fflush(stdout);
}

int run(QCoreApplication &app)
{
    // There are two modes. --export-ca and --issue-taxpayer are tool actions: either or both run,
    // and then the program exits 0. Without them the HTTPS service starts.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Místní služba EET (protokol EET v3) pro zkoušku pokladny a testy."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Složka služby (certifikáty)."),
                                       QStringLiteral("složka"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port HTTPS; 0 = volný port."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"),
                                            QStringLiteral("Scénář odpovědí (accept, reject:N, delay:MS, http500, "
                                                           "soapfault, malformed, badsignature, wrongbkp, wronguuid, "
                                                           "unsigned, warning:N; kroky spojené čárkou)."),
                                            QStringLiteral("scénář"), QStringLiteral("accept"));
    const QCommandLineOption clockOption(QStringLiteral("clock"),
                                         QStringLiteral("Čas služby na začátku (ISO 8601), dál běží."),
                                         QStringLiteral("čas"));
    const QCommandLineOption playgroundOption(QStringLiteral("playground"),
                                              QStringLiteral("Odpovědi s test=\"true\" jako neprodukční prostředí."));
    const QCommandLineOption issueOption(QStringLiteral("issue-taxpayer"),
                                         QStringLiteral("Vydá certifikát poplatníka s tímto DIČ."), QStringLiteral("DIČ"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("Heslo souboru PKCS#12."), QStringLiteral("heslo"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Soubor PKCS#12 certifikátu poplatníka."),
                                       QStringLiteral("soubor"));
    const QCommandLineOption validDaysOption(QStringLiteral("valid-days"),
                                             QStringLiteral("Certifikát poplatníka platí jen tolik dní od nynějška "
                                                            "(bez volby rok)."),
                                             QStringLiteral("dny"));
    const QCommandLineOption exportCaOption(QStringLiteral("export-ca"),
                                            QStringLiteral("Zapíše certifikát CA služby (PEM), kterému má pokladna věřit."),
                                            QStringLiteral("soubor"));
    parser.addOptions({dirOption, portOption, scenarioOption, clockOption, playgroundOption, issueOption,
                       passwordOption, outOption, validDaysOption, exportCaOption});
    parser.process(app);

    // AppDataLocation depends on the application name that main sets before run.
    const QString dir = parser.isSet(dirOption)
                            ? parser.value(dirOption)
                            : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDateTime clock;
    if (parser.isSet(clockOption)) {
        // For example, "2019-08-11T15:40:00+02:00" parses; a text that does not parse throws
        // instead of falling back to the real time.
        clock = QDateTime::fromString(parser.value(clockOption), Qt::ISODate);
        if (!clock.isValid())
            throw core::Error(QStringLiteral("Čas „%1“ není ve tvaru ISO 8601 (např. 2019-08-11T15:40:00+02:00).")
                                  .arg(parser.value(clockOption)));
    }
    // now drives the CA's opening and the certificate issue. clock goes to the handler as is and
    // stays invalid when --clock is absent.
    const QDateTime now = clock.isValid() ? clock : QDateTime::currentDateTime();
    const CertificateAuthority authority = CertificateAuthority::open(dir, now);

    bool toolRun = false;
    if (parser.isSet(exportCaOption)) {
        writeFile(parser.value(exportCaOption), authority.caCertificatePem(), false);
        toolRun = true;
    }
    if (parser.isSet(issueOption)) {
        const QString dic = parser.value(issueOption);
        // This checks only the shape "CZ" plus 8 to 10 digits; check digits are not tested here as
        // isValidDic tests them.
        static const QRegularExpression dicForm(QStringLiteral("^CZ[0-9]{8,10}$"));
        if (!dicForm.match(dic).hasMatch())
            throw core::Error(QStringLiteral("DIČ „%1“ nemá tvar CZ a 8 až 10 číslic.").arg(dic));
        if (!parser.isSet(outOption) || !parser.isSet(passwordOption))
            throw core::Error(QStringLiteral("Certifikát poplatníka potřebuje --password a --out."));
        // An unset value passes nullopt to issueTaxpayer.
        std::optional<int> validDays;
        if (parser.isSet(validDaysOption)) {
            bool ok = false;
            validDays = parser.value(validDaysOption).toInt(&ok);
            // toInt failure, 0, negative numbers and anything above 3650 are all refused.
            if (!ok || *validDays < 1 || *validDays > 3650)
                throw core::Error(QStringLiteral("Počet dní „%1“ není číslo od 1 do 3650.").arg(parser.value(validDaysOption)));
        }
        writeFile(parser.value(outOption), authority.issueTaxpayer(dic, parser.value(passwordOption), now, validDays),
                  true);
        toolRun = true;
    }
    if (toolRun)
        return 0;

    // The scenario and port are parsed only after the tool actions, so a tool run never fails on
    // them.
    const std::optional<Scenario> scenario = Scenario::parse(parser.value(scenarioOption));
    if (!scenario)
        throw core::Error(QStringLiteral("Neznámý scénář „%1“.").arg(parser.value(scenarioOption)));
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // Port 0 asks the system for a free port; the actual one is printed below.
    if (!portOk || port > 65535)
        throw core::Error(QStringLiteral("Port „%1“ není číslo od 0 do 65535.").arg(parser.value(portOption)));

    const ServiceHandler handler(authority, *scenario, clock, parser.isSet(playgroundOption));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(authority.tlsCertificatePem(), QSsl::Pem));
    tls.setPrivateKey(QSslKey(authority.tlsKeyPem(), QSsl::Rsa, QSsl::Pem));
    // TLS clients are not asked for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    HttpsServer server(handler, tls);
    QObject::connect(&server, &HttpsServer::logLine, &server, [&handler](const QString &line) {
        // Each log line is prefixed with the handler's notion of now, so it follows --clock when
        // one is set.
        printLine(eetDateTime(handler.now()) + QLatin1Char(' ') + line);
    });
    // The service listens on the loopback interface only.
    if (!server.listen(QHostAddress::LocalHost, static_cast<quint16>(port)))
        throw core::Error(QStringLiteral("Na portu %1 nelze naslouchat: %2").arg(port).arg(server.errorString()));
    // server.port() reports the bound port, which matters when 0 was requested.
    printLine(QStringLiteral("Naslouchám na https://127.0.0.1:%1%2").arg(server.port()).arg(QLatin1String(ServiceHandler::kPath)));
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The name is set before run so QStandardPaths resolves the default service folder under it.
    QCoreApplication::setApplicationName(QStringLiteral("kasolka-eet-service"));
    try {
        return run(app);
    } catch (const core::Error &error) {
        std::fputs(error.message().toUtf8().constData(), stderr);
        std::fputc('\n', stderr);
        return 1;
    }
}
