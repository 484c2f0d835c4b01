#pragma once

#include "data/databasemaintenance.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kasolka::settings {
struct CompanySettings;
class UserStore;
}

namespace kasolka::app {

// "Archivace dat": a company folder kept as one ZIP file in the archive
// folder, "<company>.FAR", that any archive program opens. It holds the
// folder's files by their plain names, without subfolders and without
// archives lying there ("*.FAR", "*.LZH", "*.ZIP", "*.RAR", any letter
// case); the database goes in as a checked copy of one moment, taken while
// the tables stay open, never as the live file with its log. No widgets.
class CompanyBackup
{
public:
    using Progress = data::DatabaseMaintenance::Progress;

    // "<archiveFolder>/<company>.FAR".
    static QString archiveFile(const QString &archiveFolder, const QString &company);
    // The copy of a company taken before a restore replaces its data:
    // "<archiveFolder>/<company>-yyyy-MM-dd-hhmm.FAR", seconds added when
    // that name is taken already.
    static QString safetyArchiveFile(const QString &archiveFolder, const QString &company, const QDateTime &at);

    // A file of the company folder that stays out of the backup: archives
    // and the database's log files (the database itself goes in as a copy).
    static bool excluded(const QString &fileName);

    // Writes the backup of `companyFolder` into `archiveFile`. The archive
    // folder is created when missing. The database copy must pass the
    // engine's check, and the archive replaces an earlier one only when it
    // is complete and on the disk; failing or stopped (`progress` returned
    // false: the result is false), the earlier archive stays as it was.
    // Throws core::Error in Czech.
    static bool write(const QString &companyFolder, const QString &archiveFile, const Progress &progress = {});

    // The day of the company's last backup ("PosledniArchivace" in its
    // key, yyyy-MM-dd); invalid when none is known.
    static QDate lastBackup(settings::UserStore &store, const QString &company);
    static void recordBackup(settings::UserStore &store, const QString &company, const QDate &day);
    // At program exit: the company asks for it ("ArchivovatPriUkonceni")
    // and was not backed up on `today`.
    static bool dueAtExit(const settings::CompanySettings &settings, settings::UserStore &store, const QDate &today);

    static constexpr QStringView kNoArchiveFolder = u"Nemáte nastavenu složku pro archivaci.";
};

} // namespace kasolka::app
