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

QString Startup::versionText(int major, int minor, int release)
{
    return QStringLiteral("%1.%2%3").arg(major).arg(minor).arg(release);
}

QString Startup::aboutVersionText(int major, int minor, int release, int build)
{
    return QStringLiteral("Verze %1.%2").arg(versionText(major, minor, release)).arg(build);
}

QString Startup::mainCaption(int major, int minor, int release)
{
    return QStringLiteral("Kasolka EET verze ") + versionText(major, minor, release);
}

QString Startup::mainCaption()
{
    using namespace core::version;
    return mainCaption(kMajor, kMinor, kRelease);
}

QString Startup::aboutVersion()
{
    using namespace core::version;
    return aboutVersionText(kMajor, kMinor, kRelease, kBuild);
}

void Startup::writeExitState(const settings::CompanySettings &s, settings::UserStore &store)
{
    store.createKey(globalKey());
    store.writeString(globalKey(), QStringLiteral("DataBase"), s.DataBase);
    // Without a name the company key would be the program's own key.
    if (s.DataBase.isEmpty())
        throw core::Error(settings::kRegistryOpenFailed.toString());
    const QString key = settings::companyKey(s.DataBase);
    store.createKey(key);
    store.writeInteger(key, QStringLiteral("DPHButton"), s.DPHButton);
    store.writeBool(key, QStringLiteral("Zadani"), s.Zadani);
}

} // namespace kasolka::app
