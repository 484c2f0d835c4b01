/*
 * Finds, creates and reads "FTP.INI". Paths come from core::Paths. writableFtpIniPath() makes sure
 * an owner-only per-user copy exists, seeding it from the program folder's file.
 * readLocalIniParams() reads a fixed set of keys, and LocalIniParams() caches the first read for
 * the rest of the process.
 */
#include "localiniparams.h"

#include "core/error.h"
#include "core/paths.h"
#include "settings/atomicfile.h"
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
    return core::Paths::ftpIni();
}

bool ftpIniExists()
{
    return QFileInfo::exists(ftpIniPath());
}

QString writableFtpIniPath()
{
    const QString user = userCopy();
    if (QFileInfo::exists(user)) {
        // A copy an earlier version left readable by all.
        QFile::setPermissions(user, QFile::ReadOwner | QFile::WriteOwner);
        return user;
    }
    // The folder is made owner-only before any file goes into it. If that fails, an exception is
    // thrown and no copy is written.
    if (!settings::makeOwnerOnlyFolder(core::Paths::configHome()))
        throw core::Error(QStringLiteral("Nelze vytvořit složku %1.").arg(core::Paths::configHome()));
    // The user's copy holds the log-ins and the proxy's password: it is
    // the user's alone (an installed copy is read-only and readable by
    // all). Later writes keep its permissions.
    const QString shipped = core::Paths::join(core::Paths::programDir(), kFileName);
    QByteArray contents;
    // When there is no shipped file, the user's copy starts empty. When a shipped file exists but
    // cannot be opened, an exception is thrown before anything is written.
    if (QFileInfo::exists(shipped)) {
        QFile from(shipped);
        if (!from.open(QIODevice::ReadOnly))
            throw core::Error(QStringLiteral("Nelze přečíst soubor %1.").arg(shipped));
        contents = from.readAll();
    }
    settings::writeFileAtomically(user, contents, settings::FileAccess::OwnerOnly);
    return user;
}

TLocalIniParams readLocalIniParams()
{
    const settings::TLumoIniFile ini(ftpIniPath());
    const QString ftp = QStringLiteral("FTP");
    const QString http = QStringLiteral("HTTP");
    // Every value is trimmed, including the default that is passed in.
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
    // This function-local static is initialised on the first call, and that initialisation is
    // thread-safe. Later edits to the file are not seen by this process.
    static const TLocalIniParams params = readLocalIniParams();
    return params;
}

} // namespace kasolka::update
