/*
 * Assembles where the EET service is reached and which certificates are trusted. The built-in
 * addresses come first, then the data root's eet.ini, then the environment, and each later source
 * overrides the addresses. Certificates come from Qt resources or from PEM or DER files and are
 * returned as DER.
 */
#include "eet/servicesettings.h"

#include "core/paths.h"
#include "settings/tlumoinifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>

// Registers the eetcerts resource. Q_INIT_RESOURCE must be used outside any namespace, so this
// wrapper stands at file scope and is called before each resource read.
static void initResources()
{
    Q_INIT_RESOURCE(eetcerts);
}

namespace kasolka::eet {

namespace {

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    // A missing or unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QUrl ServiceSettings::defaultProductionUrl()
{
    return QUrl(QStringLiteral("https://prod.eet.cz:443/eet/services/EETServiceSOAP/v3"));
}

QUrl ServiceSettings::defaultPlaygroundUrl()
{
    return QUrl(QStringLiteral("https://pg.eet.cz:443/eet/services/EETServiceSOAP/v3"));
}

QList<QByteArray> ServiceSettings::certificatesFromFile(const QString &fileName)
{
    const QByteArray bytes = readAll(fileName);
    QList<QByteArray> result;
    if (bytes.isEmpty())
        return result;
    // Any PEM header marks the whole file as PEM. Every certificate that parses is kept; data that
    // does not parse gives none.
    const QSsl::EncodingFormat format = bytes.contains("-----BEGIN") ? QSsl::Pem : QSsl::Der;
    for (const QSslCertificate &cert : QSslCertificate::fromData(bytes, format))
        result.append(cert.toDer());
    return result;
}

QList<QByteArray> ServiceSettings::icaRootsDer()
{
    initResources();
    // A resource that cannot be read adds an empty entry, so the list keeps two entries.
    return {readAll(QStringLiteral(":/eet/certs/ica/rca15_rsa.der")),
            readAll(QStringLiteral(":/eet/certs/ica/2qca16_rsa.der"))};
}

QList<QByteArray> ServiceSettings::taxpayerIssuersDer()
{
    initResources();
    QList<QByteArray> issuers;
    const QDir folder(QStringLiteral(":/eet/certs/eet-ca"));
    // Every file in the folder, taken in name order, may add several certificates.
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name))
        issuers << certificatesFromFile(folder.filePath(name));
    return issuers;
}

ServiceSettings ServiceSettings::load()
{
    ServiceSettings s;
    s.productionUrl = defaultProductionUrl();
    s.playgroundUrl = defaultPlaygroundUrl();

    const QString iniName = core::Paths::join(core::Paths::dataRoot(), QStringLiteral("eet.ini"));
    if (QFileInfo::exists(iniName)) {
        settings::TLumoIniFile ini(iniName);
        const QString section = QStringLiteral("eet");
        const QString production = ini.ReadString(section, QStringLiteral("AdresaSluzby"), QString()).trimmed();
        if (!production.isEmpty())
            s.productionUrl = QUrl(production);
        const QString playground = ini.ReadString(section, QStringLiteral("AdresaSluzbyTest"), QString()).trimmed();
        if (!playground.isEmpty())
            s.playgroundUrl = QUrl(playground);
        const QString roots = ini.ReadString(section, QStringLiteral("CertifikatSluzby"), QString()).trimmed();
        // A relative name is taken from the data root; an absolute name is used as given.
        if (!roots.isEmpty())
            s.extraRootsDer += certificatesFromFile(QDir(core::Paths::dataRoot()).absoluteFilePath(roots));
    }

    const QString url = qEnvironmentVariable("KASOLKA_EET_URL").trimmed();
    if (!url.isEmpty())
        s.productionUrl = s.playgroundUrl = QUrl(url);
    const QString ca = qEnvironmentVariable("KASOLKA_EET_CA").trimmed();
    // Roots named by the environment are added to those from the ini file, not put in their place.
    if (!ca.isEmpty())
        s.extraRootsDer += certificatesFromFile(ca);
    return s;
}

} // namespace kasolka::eet
