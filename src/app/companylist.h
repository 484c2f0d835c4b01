#pragma once

#include <QString>
#include <QStringList>

namespace kasolka::app {

// The companies: one folder each under the data root. Creating and
// deleting here touch only folders and files; the main window closes and
// opens the company's tables around them.
class CompanyList
{
public:
    // The folder of the default backups, never a company. Matched with
    // letter case: a folder "Backup" is a company.
    static constexpr QStringView kBackupFolder = u"BACKUP";

    // Names of the sub-folders of `dataRoot`, "BACKUP" left out, sorted by
    // name without regard to letter case (the order a Windows file system
    // lists them in; the order of readdir() means nothing to a user).
    static QStringList names(const QString &dataRoot);

    // The name typed for a new company with every blank, ".", "," and "-"
    // removed: "Moje Firma-2" gives "MojeFirma2".
    static QString cleanName(const QString &typed);

    // Why a cleaned name cannot be a new company, as a Czech sentence for
    // the user; empty when it can. Refused: an empty name, "/", "\", ":"
    // and control characters (no folder could be made or opened under the
    // name on every system the data may move to) and "BACKUP".
    static QString nameProblem(const QString &cleaned);

    enum class Created { Created, Exists };

    // Makes the folder `dataRoot` + `cleaned` with any missing parents.
    // An existing folder of that name in any letter case is left alone
    // (Exists): its settings key would be the same. Throws core::Error
    // with a Czech text when the folder cannot be made (readOnlyRootText
    // when the data root cannot be written).
    static Created create(const QString &dataRoot, const QString &cleaned);

    // The cashier's sentence for a data root the program cannot write in.
    static QString readOnlyRootText(const QString &dataRoot);

    // Deletes the files of a company folder one by one: sub-folders are
    // skipped, anything else is deleted as a file, and after the first
    // file that cannot be deleted nothing more is deleted. When every file
    // went, the folder itself is removed. True when the folder is gone.
    static bool deleteFolder(const QString &folder);
};

} // namespace kasolka::app
