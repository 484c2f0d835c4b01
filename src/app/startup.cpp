#include "startup.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/version.h"
#include "data/tdataeet.h"
#include "settings/companysettings.h"
#include "settings/tlumoinifile.h"
#include "settings/userstore.h"

#include <QDir>

namespace kasolka::app {

QString Startup::globalKey()
{
    return QStringLiteral("\\Software\\ORBA\\EET\\");
}

void Startup::ensureDataRoot()
{
    const QString root = core::Paths::dataRoot();
    if (QDir(root).exists())
        return;
    if (!QDir().mkpath(root + QStringLiteral("DATA")))
        throw core::Error(QStringLiteral("Nepodařilo se vytvořit datovou složku „%1“.").arg(QDir::toNativeSeparators(root)));
}

QString Startup::currentCompany()
{
    auto &store = settings::UserStore::instance();
    store.createKey(globalKey());
    if (store.valueExists(globalKey(), QStringLiteral("DataBase")))
        return store.readString(globalKey(), QStringLiteral("DataBase"));
    settings::TLumoIniFile ini(core::Paths::dataRoot() + QStringLiteral("eet.ini"));
    return ini.ReadString(QStringLiteral("data"), QStringLiteral("DataBase"), QStringLiteral("DATA"));
}

void Startup::openCompany(data::TDataEET &dataModule, const QString &company)
{
    dataModule.LoadCompanySettings(core::Paths::dataRoot() + company);
    dataModule.Settings.DataBase = company;
    dataModule.OpenCompany(dataModule.Settings.DataPath);
}

QString Startup::mainCaption()
{
    using namespace core::version;
    return QStringLiteral("Kasolka EET verze %1.%2%3").arg(kMajor).arg(kMinor).arg(kRelease);
}

} // namespace kasolka::app
