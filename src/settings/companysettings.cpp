/*
 * Loads, stores and mirrors a company's settings, all described by one declaration table. Each
 * entry names a value, the CompanySettings member it fills, a default for a new key, a default for
 * a missing value, and how the value is stored. LoadCompanySettings reads the company's key in the
 * user store when that key holds "Timeout". Otherwise it reads the folder's eet.ini, with defaults
 * filling the gaps, writes the whole key in one batch and mirrors the result back to eet.ini. The
 * single-value functions look a name up in the same table, and proxy values come from a separate
 * ini on every load.
 */
#include "settings/companysettings.h"

#include "core/error.h"
#include "core/paths.h"
#include "sale/vatrates.h"
#include "settings/password.h"
#include "settings/tlumoinifile.h"

#include <QFileInfo>

#include <stdexcept>
#include <variant>
#include <vector>

namespace kasolka::settings {

namespace {

using namespace Qt::StringLiterals;
using core::Paths;

// Merges lambdas into one visitor, so std::visit picks the lambda by the kind of member pointer
// the variant holds.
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
    // Decides whether name is joined to the company folder passed at load time or to
    // Paths::dataRoot().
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

// Each default must hold the kind of its member, or an InFolder for a text member: the readers
// take it with std::get, which throws std::bad_variant_access on a mismatch.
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

// The older scrambled password value: read only as a fallback, and removed from eet.ini by mirror.
const QString kPswName = QStringLiteral("Psw");
const QString kEetSection = QStringLiteral("eet");

// Every value of a company key, once, in the order a new key is written.
const std::vector<Declaration> &declarations()
{
    using S = CompanySettings;
    // Computed on the first call and kept for the life of the process.
    static const sale::VatRates today = sale::vatRatesInForce(QDate::currentDate());
    // A key counts as filled once it holds "Timeout", and fillKey writes this whole table in one
    // batch.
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

const Declaration &declaration(const QString &name)
{
    for (const Declaration &d : declarations()) {
        // Names are compared without regard to case, so "TimeOut" finds "Timeout" and the stored
        // spelling is the table's.
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return d;
    }
    // An unknown name throws std::invalid_argument, not core::Error, so callers that catch only
    // core::Error do not see it.
    throw std::invalid_argument("not a company setting: " + name.toStdString());
}

QString iniPath(const QString &folder)
{
    return Paths::join(folder, QStringLiteral("eet.ini"));
}

QString textOf(const Default &value, const QString &folder)
{
    // Example: ArchivPath's default becomes Paths::join(dataRoot, "BACKUP"). Any other default
    // reaching here must be a QString.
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
    // Example: "/data/firma/" becomes "firma". A path of separators alone gives an empty name,
    // which LoadCompanySettings rejects.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

void loadFromKey(CompanySettings &s, const QString &folder, const QString &key, UserStore &store)
{
    for (const Declaration &d : declarations()) {
        switch (d.source) {
        case Source::FolderPath:
            // The folder path always comes from the folder being opened; any stored DataPath is
            // ignored here.
            s.DataPath = folder;
            continue;
        case Source::AlwaysTrue:
            s.CenySDPH = true;
            continue;
        case Source::Password: {
            // A decoded Psw2 that is empty, whether missing or decoding to nothing, falls back to
            // the older Psw.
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
                           // Required values are read without a default. Texts fall back to
                           // missingDefault, which for InFolder defaults resolves against this
                           // folder.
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
    // Missing ini values take newDefault rather than missingDefault, so a key filled from an old
    // or absent eet.ini gets the values of a new company.
    const TLumoIniFile ini(iniPath(folder));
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
            // The Base64 default is passed here, so a missing Psw2 decodes to the default password
            // at once.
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

void writeValue(const CompanySettings &s, const Declaration &d, UserStore &store, const QString &key)
{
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

// One write: a crash never leaves a key with "Timeout" but without the
// values after it.
void fillKey(const CompanySettings &s, const QString &key, UserStore &store)
{
    // Written as one batch, committed only after every declaration has been written.
    UserStore::Batch batch(store);
    for (const Declaration &d : declarations())
        writeValue(s, d, store, key);
    batch.commit();
}

// Whether a setting belongs in the folder's "eet.ini".
bool mirrored(const Declaration &d)
{
    // Only plainly stored values are mirrored: DataPath, CenySDPH and the password never reach
    // eet.ini.
    return d.source == Source::Stored;
}

void writeIniValue(const CompanySettings &s, const Declaration &d, TLumoIniFile &ini)
{
    std::visit(Overloaded{
                   [&](QString CompanySettings::*m) { ini.WriteString(kEetSection, d.name, s.*m); },
                   [&](int CompanySettings::*m) { ini.WriteInteger(kEetSection, d.name, s.*m); },
                   [&](bool CompanySettings::*m) { ini.WriteBool(kEetSection, d.name, s.*m); },
                   [&](double CompanySettings::*m) { ini.WriteFloat(kEetSection, d.name, s.*m); },
               },
               d.member);
}

void mirror(const CompanySettings &s, const QString &folder, const std::vector<const Declaration *> &which)
{
    // A company folder is never made here: opening a missing one fails.
    if (!QFileInfo(folder).isDir())
        return;
    // All writes and deletions go through this one ini object and end with UpdateFile below.
    TLumoIniFile ini(iniPath(folder));
    for (const Declaration *d : which) {
        if (mirrored(*d))
            writeIniValue(s, *d, ini);
    }
    // A backup must not carry the certificate's password; an older
    // version's password has moved into the store when the key was filled.
    for (const QString &password : {declaration(QStringLiteral("Psw2")).name, kPswName}) {
        if (ini.ValueExists(kEetSection, password))
            ini.DeleteKey(kEetSection, password);
    }
    ini.UpdateFile();
}

void loadProxy(CompanySettings &s)
{
    // The proxy settings are read from the ftp ini's HTTP section on every load and are never
    // written here. A missing value reads empty.
    const TLumoIniFile ini(Paths::ftpIni());
    const QString section = QStringLiteral("HTTP");
    s.Proxy = ini.ReadString(section, QStringLiteral("Proxy"), QString());
    s.ProxyPort = ini.ReadString(section, QStringLiteral("ProxyPort"), QString());
    s.ProxyUsername = ini.ReadString(section, QStringLiteral("ProxyUsername"), QString());
    s.ProxyPassword = ini.ReadString(section, QStringLiteral("ProxyPassword"), QString());
}

} // namespace

QString companyKey(const QString &companyName)
{
    // No separator is added: the company name follows the prefix directly.
    return kEetKey.toString() + companyName;
}

void LoadCompanySettings(CompanySettings &s, const QString &companyFolder, UserStore &store)
{
    const QString name = folderName(companyFolder);
    // Without a name the company key would be the program's own key.
    if (name.isEmpty())
        throw core::Error(kRegistryOpenFailed.toString());
    const QString key = companyKey(name);
    // The key is created before it is probed, so a new company gets a key before it is filled.
    store.createKey(key);

    // "Timeout" is written together with every other value in one batch, so its presence means the
    // whole key is there.
    if (store.valueExists(key, QStringLiteral("Timeout"))) {
        loadFromKey(s, companyFolder, key, store);
    } else {
        // Order matters here. The ini gives the values, fillKey stores them, and mirroring then
        // writes the merged values, defaults included, back to eet.ini and strips any password
        // lines.
        loadFromIni(s, companyFolder);
        fillKey(s, key, store);
        mirrorCompanySettings(s, companyFolder);
    }
    // Both branches end here, so proxy values never come from the company key.
    loadProxy(s);
}

void readCompanyValue(CompanySettings &s, UserStore &store, const QString &key, const QString &name,
                      const QString &companyFolder, bool pswFallback)
{
    const Declaration &d = declaration(name);
    switch (d.source) {
    case Source::FolderPath:
        // Unlike the loader, this reads a stored DataPath and uses the folder only as its default.
        s.DataPath = store.readStringDef(key, d.name, companyFolder);
        return;
    case Source::AlwaysTrue:
        // Unlike the loader, this reads the stored value and takes true only when it is missing.
        s.CenySDPH = store.readBoolDef(key, d.name, true);
        return;
    case Source::Password: {
        QString password = decodeBase64(store.readStringDef(key, d.name, QString()));
        // The older Psw is consulted only when the caller asks for it with pswFallback.
        if (password.isEmpty() && pswFallback)
            password = unscramblePsw(store.readStringDef(key, kPswName, QString()));
        s.Heslo = password;
        return;
    }
    case Source::Stored:
        break;
    }
    // A value the loader requires has no default of its own: the one held stays.
    std::visit(Overloaded{
                   [&](QString CompanySettings::*m) {
                       // Texts always fall back to missingDefault, so a required text that is
                       // missing reads empty, while required numbers below keep the value already
                       // held.
                       s.*m = store.readStringDef(key, d.name, textOf(d.missingDefault, companyFolder));
                   },
                   [&](int CompanySettings::*m) {
                       // Example: a missing Provozovna, which is required, leaves s.Provozovna as
                       // it was, while a missing Timeout reads 5.
                       s.*m = store.readIntegerDef(key, d.name, d.required ? s.*m : std::get<int>(d.missingDefault));
                   },
                   [&](bool CompanySettings::*m) {
                       s.*m = store.readBoolDef(key, d.name, d.required ? s.*m : std::get<bool>(d.missingDefault));
                   },
                   [&](double CompanySettings::*m) {
                       s.*m = store.readFloatDef(key, d.name, d.required ? s.*m : std::get<double>(d.missingDefault));
                   },
               },
               d.member);
}

void readCompanyIniValue(CompanySettings &s, const TLumoIniFile &ini, const QString &name)
{
    const Declaration &d = declaration(name);
    switch (d.source) {
    case Source::FolderPath:
    case Source::AlwaysTrue:
        return;
    case Source::Password: {
        // A password line that is missing or empty leaves s.Heslo as it was, so reading the ini
        // never clears a password.
        QString password = decodeBase64(ini.ReadString(kEetSection, d.name, QString()));
        if (password.isEmpty())
            password = unscramblePsw(ini.ReadString(kEetSection, kPswName, QString()));
        if (!password.isEmpty())
            s.Heslo = password;
        return;
    }
    case Source::Stored:
        break;
    }
    // Every value falls back to the value already held, so a line missing from eet.ini leaves s
    // unchanged.
    std::visit(Overloaded{
                   [&](QString CompanySettings::*m) { s.*m = ini.ReadString(kEetSection, d.name, s.*m); },
                   [&](int CompanySettings::*m) { s.*m = ini.ReadInteger(kEetSection, d.name, s.*m); },
                   [&](bool CompanySettings::*m) { s.*m = ini.ReadBool(kEetSection, d.name, s.*m); },
                   [&](double CompanySettings::*m) { s.*m = ini.ReadFloat(kEetSection, d.name, s.*m); },
               },
               d.member);
}

void writeCompanyValue(const CompanySettings &s, UserStore &store, const QString &key, const QString &name)
{
    // Writes only to the store; eet.ini changes only through the mirror functions.
    writeValue(s, declaration(name), store, key);
}

void mirrorCompanySettings(const CompanySettings &s, const QString &companyFolder)
{
    std::vector<const Declaration *> all;
    for (const Declaration &d : declarations())
        all.push_back(&d);
    mirror(s, companyFolder, all);
}

void mirrorCompanyValues(const CompanySettings &s, const QString &companyFolder, const QStringList &names)
{
    std::vector<const Declaration *> which;
    // Every name is looked up before anything is written, so an unknown name throws with eet.ini
    // untouched. Names that mirror skips pass this check too.
    for (const QString &name : names)
        which.push_back(&declaration(name));
    mirror(s, companyFolder, which);
}

} // namespace kasolka::settings
