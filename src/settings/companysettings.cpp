#include "settings/companysettings.h"

#include "core/error.h"
#include "core/paths.h"
#include "sale/vatrates.h"
#include "settings/password.h"
#include "settings/tlumoinifile.h"

#include <variant>
#include <vector>

namespace kasolka::settings {

namespace {

using namespace Qt::StringLiterals;
using core::Paths;

template<class... F>
struct Overloaded : F...
{
    using F::operator()...;
};

using Member = std::variant<QString CompanySettings::*, int CompanySettings::*,
                            bool CompanySettings::*, double CompanySettings::*>;

// A file or folder name in a folder known only at load time.
struct InFolder
{
    enum Base { CompanyFolder, DataRoot } base;
    QString name;
};

// A default of the kind of its member; texts may lie in a folder.
using Default = std::variant<QString, InFolder, int, bool, double>;

// Values that are not simply stored and read back.
enum class Source {
    Stored,
    FolderPath, // the company folder; written, never read
    Password,   // Heslo, stored in Base64; "Psw" is the older fallback
    AlwaysTrue, // written; the loaded copy is always true
};

struct Declaration
{
    QString name;
    Member member;
    Default newDefault;     // written when the key is filled, unless eet.ini has it
    Default missingDefault; // loaded when a filled key lacks the value
    bool required;          // read without a default: a missing text reads
                            // empty, a missing number fails; any wrong kind fails
    Source source = Source::Stored;
};

const QString kPswName = QStringLiteral("Psw");
const QString kEetSection = QStringLiteral("eet");

// Every value of a company key, once, in the order a new key is written.
const std::vector<Declaration> &declarations()
{
    using S = CompanySettings;
    static const sale::VatRates today = sale::vatRatesInForce(QDate::currentDate());
    static const std::vector<Declaration> table = {
        {u"CertPath"_s, &S::CertPath, InFolder{InFolder::CompanyFolder, u"EET_CA1_Playground-CZ1212121218.p12"_s}, QString(), true},
        {u"DataPath"_s, &S::DataPath, QString(), QString(), false, Source::FolderPath},
        {u"ArchivPath"_s, &S::ArchivPath, InFolder{InFolder::DataRoot, u"BACKUP"_s}, InFolder{InFolder::DataRoot, u"BACKUP"_s}, false},
        {u"Firma"_s, &S::Firma, QString(), QString(), true},
        {u"Adresa"_s, &S::Adresa, QString(), QString(), true},
        {u"DIC"_s, &S::DIC, u"CZ1212121218"_s, QString(), true},
        {u"DICpover"_s, &S::DICpover, QString(), QString(), true},
        {u"Provozovna"_s, &S::Provozovna, 273, 0, true},
        {u"Pokladna"_s, &S::Pokladna, u"1"_s, QString(), true},
        // Also read as "TimeOut": names are matched without regard to case.
        {u"Timeout"_s, &S::Timeout, 5, 5, false},
        // The Base64 form of "eet", the password of the EET playground certificate.
        {u"Psw2"_s, &S::Heslo, u"ZWV0"_s, QString(), true, Source::Password},
        {u"Rezim"_s, &S::Rezim, 0, 0, false},
        {u"Tiskarna"_s, &S::Tiskarna, 0, 0, false},
        {u"PlatceDPH"_s, &S::PlatceDPH, true, true, false},
        {u"CenySDPH"_s, &S::CenySDPH, true, true, false, Source::AlwaysTrue},
        {u"VybratTiskarnu"_s, &S::VybratTiskarnu, false, false, false},
        {u"RekapDPH"_s, &S::RekapDPH, false, false, false},
        {u"TiskDIC"_s, &S::TiskDIC, false, false, false},
        // The rates in force today, from the one table of the law's rates.
        {u"DPHZakladni"_s, &S::DPHZakladni, today.zakladni, today.zakladni, false},
        {u"DPHSnizena1"_s, &S::DPHSnizena1, today.snizena1, today.snizena1, false},
        {u"DPHSnizena2"_s, &S::DPHSnizena2, today.snizena2, today.snizena2, false},
        {u"PristiCislo"_s, &S::PristiCislo, 1, 0, false},
        {u"OveritPodpis"_s, &S::OveritPodpis, false, false, false},
        {u"EAN"_s, &S::EAN, false, false, false},
        {u"DPHButton"_s, &S::DPHButton, 1, 1, false},
        {u"Zadani"_s, &S::Zadani, true, true, false},
        {u"LevyOkraj"_s, &S::LevyOkraj, 3, 3, false},
        {u"Paticka"_s, &S::Paticka, u"Děkujeme Vám za Vaši návštěvu"_s, u"Děkujeme Vám za Vaši návštěvu"_s, false},
        // Off until a printer is named: the text receipt prints through the printer settings.
        {u"TiskarnaESCPOS"_s, &S::TiskarnaESCPOS, QString(), QString(), false},
        // Off until the shopkeeper asks for it in the settings.
        {u"ArchivovatPriUkonceni"_s, &S::ArchivovatPriUkonceni, false, false, false},
    };
    return table;
}

QString textOf(const Default &value, const QString &folder)
{
    if (const auto *inFolder = std::get_if<InFolder>(&value)) {
        const QString base = inFolder->base == InFolder::CompanyFolder ? folder : Paths::dataRoot();
        return Paths::join(base, inFolder->name);
    }
    return std::get<QString>(value);
}

// The last part of the folder path, trailing separators ignored.
QString folderName(const QString &folder)
{
    QString path = folder;
    path.replace(u'\\', u'/');
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

void loadFromKey(CompanySettings &s, const QString &folder, const QString &key, UserStore &store)
{
    for (const Declaration &d : declarations()) {
        switch (d.source) {
        case Source::FolderPath:
            s.DataPath = folder;
            continue;
        case Source::AlwaysTrue:
            s.CenySDPH = true;
            continue;
        case Source::Password: {
            QString password = decodeBase64(store.readString(key, d.name));
            if (password.isEmpty())
                password = unscramblePsw(store.readString(key, kPswName));
            s.Heslo = password;
            continue;
        }
        case Source::Stored:
            break;
        }
        std::visit(Overloaded{
                       [&](QString CompanySettings::*m) {
                           s.*m = d.required ? store.readString(key, d.name)
                                             : store.readStringDef(key, d.name, textOf(d.missingDefault, folder));
                       },
                       [&](int CompanySettings::*m) {
                           s.*m = d.required ? store.readInteger(key, d.name)
                                             : store.readIntegerDef(key, d.name, std::get<int>(d.missingDefault));
                       },
                       [&](bool CompanySettings::*m) {
                           s.*m = d.required ? store.readBool(key, d.name)
                                             : store.readBoolDef(key, d.name, std::get<bool>(d.missingDefault));
                       },
                       [&](double CompanySettings::*m) {
                           s.*m = d.required ? store.readFloat(key, d.name)
                                             : store.readFloatDef(key, d.name, std::get<double>(d.missingDefault));
                       },
                   },
                   d.member);
    }
}

void loadFromIni(CompanySettings &s, const QString &folder)
{
    const TLumoIniFile ini(Paths::join(folder, QStringLiteral("eet.ini")));
    for (const Declaration &d : declarations()) {
        switch (d.source) {
        case Source::FolderPath:
            s.DataPath = folder;
            continue;
        case Source::AlwaysTrue:
            s.CenySDPH = true;
            continue;
        case Source::Password: {
            const QString defaultText = textOf(d.newDefault, folder);
            QString password = decodeBase64(ini.ReadString(kEetSection, d.name, defaultText));
            if (password.isEmpty())
                password = unscramblePsw(ini.ReadString(kEetSection, kPswName, QString()));
            // Unscrambling the Base64 default would give a meaningless
            // password; the default password is meant.
            if (password.isEmpty())
                password = decodeBase64(defaultText);
            s.Heslo = password;
            continue;
        }
        case Source::Stored:
            break;
        }
        std::visit(Overloaded{
                       [&](QString CompanySettings::*m) {
                           s.*m = ini.ReadString(kEetSection, d.name, textOf(d.newDefault, folder));
                       },
                       [&](int CompanySettings::*m) {
                           s.*m = ini.ReadInteger(kEetSection, d.name, std::get<int>(d.newDefault));
                       },
                       [&](bool CompanySettings::*m) {
                           s.*m = ini.ReadBool(kEetSection, d.name, std::get<bool>(d.newDefault));
                       },
                       [&](double CompanySettings::*m) {
                           s.*m = ini.ReadFloat(kEetSection, d.name, std::get<double>(d.newDefault));
                       },
                   },
                   d.member);
    }
}

// One write: a crash never leaves a key with "Timeout" but without the
// values after it.
void fillKey(const CompanySettings &s, const QString &key, UserStore &store)
{
    UserStore::Batch batch(store);
    for (const Declaration &d : declarations()) {
        std::visit(Overloaded{
                       [&](QString CompanySettings::*m) {
                           const QString value = d.source == Source::Password ? encodeBase64(s.*m) : s.*m;
                           store.writeString(key, d.name, value);
                       },
                       [&](int CompanySettings::*m) { store.writeInteger(key, d.name, s.*m); },
                       [&](bool CompanySettings::*m) { store.writeBool(key, d.name, s.*m); },
                       [&](double CompanySettings::*m) { store.writeFloat(key, d.name, s.*m); },
                   },
                   d.member);
    }
    batch.commit();
}

void loadProxy(CompanySettings &s)
{
    const TLumoIniFile ini(Paths::join(Paths::programDir(), QStringLiteral("FTP.INI")));
    const QString section = QStringLiteral("HTTP");
    s.Proxy = ini.ReadString(section, QStringLiteral("Proxy"), QString());
    s.ProxyPort = ini.ReadString(section, QStringLiteral("ProxyPort"), QString());
    s.ProxyUsername = ini.ReadString(section, QStringLiteral("ProxyUsername"), QString());
    s.ProxyPassword = ini.ReadString(section, QStringLiteral("ProxyPassword"), QString());
}

} // namespace

QString companyKey(const QString &companyName)
{
    return kEetKey.toString() + companyName;
}

void LoadCompanySettings(CompanySettings &s, const QString &companyFolder, UserStore &store)
{
    const QString name = folderName(companyFolder);
    // Without a name the company key would be the program's own key.
    if (name.isEmpty())
        throw core::Error(kRegistryOpenFailed.toString());
    const QString key = companyKey(name);
    store.createKey(key);

    if (store.valueExists(key, QStringLiteral("Timeout"))) {
        loadFromKey(s, companyFolder, key, store);
    } else {
        loadFromIni(s, companyFolder);
        fillKey(s, key, store);
    }
    loadProxy(s);
}

} // namespace kasolka::settings
