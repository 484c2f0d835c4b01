#include "localiniparams.h"

#include "core/error.h"
#include "core/paths.h"
#include "settings/tlumoinifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kasolka::update {

namespace {

const QString kFileName = QStringLiteral("FTP.INI");

QString userCopy()
{
    return core::Paths::join(core::Paths::configHome(), kFileName);
}

} // namespace

QString ftpIniPath()
{
    const QString user = userCopy();
    if (QFileInfo::exists(user))
        return user;
    return core::Paths::join(core::Paths::programDir(), kFileName);
}

bool ftpIniExists()
{
    return QFileInfo::exists(ftpIniPath());
}

QString writableFtpIniPath()
{
    const QString user = userCopy();
    if (QFileInfo::exists(user))
        return user;
    if (!QDir().mkpath(core::Paths::configHome()))
        throw core::Error(QStringLiteral("Nelze vytvořit složku %1.").arg(core::Paths::configHome()));
    const QString shipped = core::Paths::join(core::Paths::programDir(), kFileName);
    if (QFileInfo::exists(shipped)) {
        if (!QFile::copy(shipped, user))
            throw core::Error(QStringLiteral("Nelze zapsat soubor %1.").arg(user));
        // An installed copy is read-only; ours is the user's to change.
        QFile::setPermissions(user, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return user;
}

TLocalIniParams readLocalIniParams()
{
    const settings::TLumoIniFile ini(ftpIniPath());
    const QString ftp = QStringLiteral("FTP");
    const QString http = QStringLiteral("HTTP");
    auto read = [&](const QString &section, const char *key, const QString &def = {}) {
        return ini.ReadString(section, QString::fromLatin1(key), def).trimmed();
    };
    TLocalIniParams p;
    p.Aplikace = read(ftp, "Aplikace");
    p.URL = read(http, "URL");
    p.Proxy = read(http, "Proxy");
    p.ProxyPort = read(http, "ProxyPort", QStringLiteral("80"));
    p.ProxyConnection = read(http, "ProxyConnection");
    p.Username = read(http, "Username");
    p.Password = read(http, "Password");
    p.ProxyUsername = read(http, "ProxyUsername");
    p.ProxyPassword = read(http, "ProxyPassword");
    return p;
}

const TLocalIniParams &LocalIniParams()
{
    static const TLocalIniParams params = readLocalIniParams();
    return params;
}

} // namespace kasolka::update
