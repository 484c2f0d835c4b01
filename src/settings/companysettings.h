#pragma once

#include "settings/userstore.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace kasolka::settings {

class TLumoIniFile;

// The program's key in the per-user store; each company has a subkey named
// after its folder, and the key itself holds "DataBase".
inline constexpr QStringView kEetKey = u"\\Software\\ORBA\\EET\\";

// The settings of the open company as the data module keeps them. Members
// are named after their registry values; Heslo is the decoded certificate
// password ("Psw2", or the older "Psw"), DataPath the company folder and
// DataBase the current company's folder name, which the loader leaves alone.
struct CompanySettings
{
    QString CertPath;
    QString DataPath;
    QString ArchivPath;
    QString DIC;
    QString DICpover;
    QString Pokladna;
    QString Heslo;
    QString Firma;
    QString Adresa;
    QString DataBase;
    QString Paticka;
    QString Proxy;
    QString ProxyPort;
    QString ProxyUsername;
    QString ProxyPassword;
    // The thermal receipt printer the text receipt goes to as ESC/POS bytes,
    // bypassing the printer's driver: a device file ("/dev/usb/lp0") or a
    // raw CUPS queue. Empty: the text receipt prints through the receipt
    // printer settings.
    QString TiskarnaESCPOS;
    int Provozovna = 0;
    int Rezim = 0;
    int Timeout = 0;
    int Tiskarna = 0;
    int PristiCislo = 0;
    int DPHButton = 0;
    int LevyOkraj = 0;
    bool PlatceDPH = false;
    bool CenySDPH = false;
    bool VybratTiskarnu = false;
    bool OveritPodpis = false;
    bool EAN = false;
    bool Zadani = false;
    bool RekapDPH = false;
    bool TiskDIC = false;
    // Back up the company's data at program exit, once a day.
    bool ArchivovatPriUkonceni = false;
    double DPHZakladni = 0;
    double DPHSnizena1 = 0;
    double DPHSnizena2 = 0;
};

// The store key of a company: kEetKey followed by the folder name.
QString companyKey(const QString &companyName);

// Loads the settings of the company in `companyFolder` into `s`.
//
// A company key that holds "Timeout" is loaded as it is. Any other key is
// first filled, in one atomic write, from the section "eet" of the folder's
// "eet.ini" and the new-company defaults. The proxy comes from the section
// "HTTP" of "FTP.INI" in the program's folder. s.DataBase is not touched.
//
// Throws core::Error: kRegistryOpenFailed when the company key cannot be
// opened or created (an empty folder name included); the store's reader
// error when the filled key lacks "Provozovna" or holds a value of the wrong
// kind where no default applies. The values loaded before the error stay
// in `s`.
void LoadCompanySettings(CompanySettings &s, const QString &companyFolder,
                         UserStore &store = UserStore::instance());

// Single settings by their store names (any case), with the kinds and
// defaults of the declarations LoadCompanySettings uses. A name that is no
// company setting is a fault of the caller: std::invalid_argument.

// Reads the value `name` of `key` into its member of `s`: the stored value,
// or when it is missing or of another kind its missing-value default; a
// value the loader requires ("Provozovna") then keeps what `s` holds.
// "Psw2" gives the decoded password, or the older "Psw" unscrambled when
// that is empty and `pswFallback` holds; "DataPath" the stored folder
// (default `companyFolder`); "CenySDPH" the stored flag (default true).
// Throws core::Error only when the store cannot be read.
void readCompanyValue(CompanySettings &s, UserStore &store, const QString &key, const QString &name,
                      const QString &companyFolder, bool pswFallback);

// Reads the value `name` from section "eet" of the folder's `ini` into its
// member of `s`; a missing or unreadable value keeps what `s` holds. The
// password is "Psw2" decoded, else the older "Psw" unscrambled. "DataPath"
// and "CenySDPH" are not kept there and stay.
void readCompanyIniValue(CompanySettings &s, const TLumoIniFile &ini, const QString &name);

// Writes the value `name` of `s` into `key`, the password Base64-encoded as
// "Psw2". Throws the store's core::Error.
void writeCompanyValue(const CompanySettings &s, UserStore &store, const QString &key, const QString &name);

// A company's settings travel with its folder (and so with its backup): they
// are also kept in section "eet" of the folder's "eet.ini", from where
// LoadCompanySettings fills a company key that is missing. No password goes
// there: "Psw2" and "Psw" are removed from the section. "DataPath" (the
// folder itself) and "CenySDPH" (always true) are left out too. The other
// sections of the file ("[data] Verze") stay as they are.
//
// Writes every setting of `s`. Throws core::Error when the file cannot be
// written; a file that was read-only when loaded is left alone, and a
// folder that does not exist is not made.
void mirrorCompanySettings(const CompanySettings &s, const QString &companyFolder);
// Writes only the settings named (store names, as above).
void mirrorCompanyValues(const CompanySettings &s, const QString &companyFolder, const QStringList &names);

} // namespace kasolka::settings
