#pragma once

#include "settings/userstore.h"

#include <QString>
#include <QStringView>

namespace kasolka::settings {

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

} // namespace kasolka::settings
