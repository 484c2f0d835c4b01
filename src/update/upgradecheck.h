#pragma once

#include <QString>
#include <QStringList>

namespace kasolka::update {

// The five downloads of the update window, in the order of its list.
struct DownloadEntry
{
    QString caption;     // the list's entry
    QString folder;      // the server folder under the base address
    bool opensDocument;  // opened with the desktop's viewer, else installed
};
const QList<DownloadEntry> &downloadEntries();
// "Stažení a zobrazení" for a document, "Stažení a instalace" otherwise.
QString mainButtonCaption(int entry);

// The program's version as the server writes it: major, minor and release
// as "%d.%d%d" (3.0.5 gives "3.05").
QString localVersionText();
QString localVersionText(int major, int minor, int release);

// What "upgrade.txt" says, read from its saved copy "upgrade.ini".
struct VersionInfo
{
    QString Verze;
    QString Podverze;
    QString Novinky;
    // "SHA256_<n>": the SHA-256 of download n (0 to 4) as 64 hexadecimal
    // digits; empty when not listed.
    QStringList sha256;
};
VersionInfo readVersionFile(const QString &path, const QString &section);

// The status line after a successful check: any difference of "Verze" or
// "Podverze" counts as a newer version, as the server only ever offers the
// version to install.
QString versionStatus(const VersionInfo &server, const QString &localVersion, const QString &localSubVersion);

// The percentage of a download for the progress bar, truncated; -1 when
// the length was not announced or announced as 0.
int progressPercent(qint64 received, qint64 total);

// "FTP.INI" "HostFileName" / "LocalFileName": the names of the downloads,
// split at ";", empty items dropped.
QStringList fileNameList(const QString &text);

// The files of the update window. "upgrade.ini" and the downloads go to the
// per-user config folder (the downloads to its private folder "downloads",
// readable by the user alone, made when missing; throws core::Error when
// it cannot be).
QString upgradeIniPath();
QString downloadFolder();

inline constexpr QStringView kCheckingVersion = u"Zjišťuji nové verze na internetu.";
inline constexpr QStringView kVersionUnknown = u"Nepodařilo se zjistit verzi na internetu.";
inline constexpr QStringView kSameVersion = u"Na internetu je stejná verze jako máte na svém počítači";

} // namespace kasolka::update
