/*
 * Gathers the start and exit steps that need no window: checking for a display, setting Czech
 * locale variables and numbers where the user chose none, preparing the data root, choosing and
 * opening a company, building version texts and storing the exit state. Every member is static and
 * shares no state of its own. The locale variables must be set before Qt starts, and the number
 * locale only after it. The company steps read core::Paths::dataRoot and the per-user store under
 * globalKey.
 */
#include "startup.h"

#include "app/companylist.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/version.h"
#include "data/tdataeet.h"
#include "settings/companysettings.h"
#include "settings/tlumoinifile.h"
#include "settings/userstore.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcessEnvironment>

#include <clocale>

namespace kasolka::app {

QString Startup::globalKey()
{
    return QStringLiteral("\\Software\\ORBA\\EET\\");
}

namespace {

const QString kDefaultCompany = QStringLiteral("DATA");

// A locale name that leaves Qt in the C locale.
bool isCLocale(const QString &name)
{
    // An empty value counts as C, so an unset variable falls through to the next one Qt reads;
    // variants such as "C.UTF-8" or "C@euro" count too.
    return name.isEmpty() || name == u"C" || name == u"POSIX" || name.startsWith(u"C.") || name.startsWith(u"C@");
}

} // namespace

QString Startup::displayProblem(const QProcessEnvironment &environment)
{
    const QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // Other platforms are left for Qt to judge. Only X11, which is also the default when the
    // variable is unset, needs a display name here, though a Wayland display is accepted as well.
    if (!platform.isEmpty() && platform != u"xcb" && !platform.startsWith(u"xcb:"))
        return QString();
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty()
        || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return QString();
    return QStringLiteral("Kasolka EET: není k dispozici grafické prostředí (proměnná DISPLAY není nastavena). "
                          "Spusťte program v grafickém prostředí.");
}

void Startup::useCzechWithoutRegionalSettings()
{
    std::setlocale(LC_ALL, "");
    const QHash<QString, QString> czech = czechLocaleEnvironment(QProcessEnvironment::systemEnvironment());
    for (auto it = czech.cbegin(); it != czech.cend(); ++it)
        qputenv(it.key().toLatin1().constData(), it.value().toUtf8());
}

void Startup::useCzechNumbersWithoutRegionalSettings()
{
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
}

QHash<QString, QString> Startup::czechLocaleEnvironment(const QProcessEnvironment &environment)
{
    const QString czech = QStringLiteral("cs_CZ.UTF-8");
    const QString all = environment.value(QStringLiteral("LC_ALL"));
    // A set LC_ALL overrides every category, so it alone decides: LC_ALL=POSIX gives {LC_ALL:
    // cs_CZ.UTF-8}, while LC_ALL=de_DE.UTF-8 gives an empty map.
    if (!all.isEmpty())
        return isCLocale(all) ? QHash<QString, QString>{{QStringLiteral("LC_ALL"), czech}} : QHash<QString, QString>();
    const QString lang = environment.value(QStringLiteral("LANG"));
    QHash<QString, QString> set;
    for (const char *category : {"LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_MESSAGES", "LC_MEASUREMENT", "LC_COLLATE"}) {
        const QString name = QString::fromLatin1(category);
        const QString value = environment.value(name);
        // An unset category falls back to LANG, as Qt does: LANG=en_US.UTF-8 with LC_TIME=C sets
        // only LC_TIME, and with LANG unset all six categories are set.
        if (isCLocale(value.isEmpty() ? lang : value))
            set.insert(name, czech);
    }
    return set;
}

void Startup::ensureDataRoot()
{
    const QString root = core::Paths::dataRoot();
    const QDir dir(root);
    if (dir.exists()) {
        // Hidden and system entries count as content, so a root that holds only a dotfile is
        // treated as in use and left alone.
        if (!dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            return;
        CompanyList::create(root, kDefaultCompany);
        return;
    }
    // mkpath makes the root and the DATA folder below it in one step. The root is joined without a
    // separator, so dataRoot must already end in one.
    if (!QDir().mkpath(root + kDefaultCompany))
        throw core::Error(QStringLiteral("Nepodařilo se vytvořit datovou složku „%1“.").arg(QDir::toNativeSeparators(root)));
}

QString Startup::CompanyChoice::text() const
{
    switch (kind) {
    case Kind::Wanted:
        break;
    case Kind::Other:
        return QStringLiteral("Složka firmy „%1“ v datové složce neexistuje. Otevírám firmu „%2“.").arg(wanted, company);
    case Kind::None:
        return QStringLiteral("Složka firmy „%1“ neexistuje a v datové složce „%2“ není žádná jiná firma. "
                              "Mám založit firmu „%3“?")
            .arg(wanted, QDir::toNativeSeparators(core::Paths::dataRoot()), company);
    }
    return QString();
}

Startup::CompanyChoice Startup::chooseCompany(const QString &wanted)
{
    CompanyChoice choice;
    choice.wanted = wanted;
    const QString root = core::Paths::dataRoot();
    // The backup folder sits among the company folders but is never opened as a company, so asking
    // for it, or for an empty name, falls through to the fallback like a missing folder.
    if (!wanted.isEmpty() && wanted != CompanyList::kBackupFolder && QFileInfo(core::Paths::companyFolder(wanted)).isDir()) {
        choice.company = wanted;
        return choice;
    }
    const QStringList companies = CompanyList::names(root);
    if (companies.isEmpty()) {
        choice.kind = CompanyChoice::Kind::None;
        choice.company = kDefaultCompany;
    } else {
        choice.kind = CompanyChoice::Kind::Other;
        choice.company = companies.first();
    }
    return choice;
}

QString Startup::currentCompany()
{
    auto &store = settings::UserStore::instance();
    // The key is created first so that the existence check below runs on an opened key.
    store.createKey(globalKey());
    if (store.valueExists(globalKey(), QStringLiteral("DataBase")))
        return store.readString(globalKey(), QStringLiteral("DataBase"));
    // The data root's ini file is read only when the store has no stored name.
    settings::TLumoIniFile ini(core::Paths::dataRoot() + QStringLiteral("eet.ini"));
    return ini.ReadString(QStringLiteral("data"), QStringLiteral("DataBase"), QStringLiteral("DATA"));
}

void Startup::openCompany(data::TDataEET &dataModule, const QString &company)
{
    // Settings are loaded first because OpenCompany takes DataPath from them; DataBase is set
    // afterwards so that the name passed in wins over any name the loaded settings held.
    dataModule.LoadCompanySettings(core::Paths::dataRoot() + company);
    dataModule.Settings.DataBase = company;
    dataModule.OpenCompany(dataModule.Settings.DataPath);
}

QString Startup::versionText(int major, int minor, int release)
{
    // The release is appended with no dot: 1, 6, 2 gives "1.62", but 1, 6, 12 gives "1.612".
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
    // The name is stored before the empty check, so an empty name is still written globally before
    // the throw.
    store.writeString(globalKey(), QStringLiteral("DataBase"), s.DataBase);
    // Without a name the company key would be the program's own key.
    if (s.DataBase.isEmpty())
        throw core::Error(settings::kRegistryOpenFailed.toString());
    const QString key = settings::companyKey(s.DataBase);
    store.createKey(key);
    store.writeInteger(key, QStringLiteral("DPHButton"), s.DPHButton);
    store.writeBool(key, QStringLiteral("Zadani"), s.Zadani);
    // The values are mirrored into the company folder only when a data path is known, and only the
    // two named values are copied.
    if (!s.DataPath.isEmpty())
        settings::mirrorCompanyValues(s, s.DataPath, {QStringLiteral("DPHButton"), QStringLiteral("Zadani")});
}

} // namespace kasolka::app
