/*
 * Works out the program's folders. Each public function takes a default from Qt's standard
 * locations or from the executable's folder. fromEnv lets an environment variable replace that
 * default. withSlash then normalises the result, so callers can append a file name directly.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kasolka::core {

namespace {

QString withSlash(QString path)
{
    // cleanPath collapses doubled slashes and drops a trailing one, so "/tmp//x/" comes back as
    // "/tmp/x/".
    path = QDir::cleanPath(path);
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString fromEnv(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    // An empty variable counts as unset and falls back to the default.
    return withSlash(value.isEmpty() ? fallback : value);
}

} // namespace

QString Paths::dataRoot()
{
    return fromEnv("KASOLKA_DATA_ROOT",
                   QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                       + QStringLiteral("/KasolkaEET"));
}

QString Paths::configHome()
{
    return fromEnv("KASOLKA_CONFIG_HOME",
                   QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                       + QStringLiteral("/KasolkaEET"));
}

QString Paths::programDir()
{
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    // Without an application object, or when its path is empty, the current folder is used
    // instead.
    if (dir.isEmpty())
        dir = QDir::currentPath();
    return fromEnv("KASOLKA_PROGRAM_DIR", dir);
}

QString Paths::companyFolder(const QString &company)
{
    return withSlash(dataRoot() + company);
}

QString Paths::ftpIni()
{
    const QString name = QStringLiteral("FTP.INI");
    const QString user = join(configHome(), name);
    // The config copy wins when present; otherwise the program folder's path is returned whether
    // or not that file exists.
    return QFileInfo::exists(user) ? user : join(programDir(), name);
}

QString Paths::join(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace kasolka::core
