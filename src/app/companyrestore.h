#pragma once

#include "data/databasemaintenance.h"

#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::app {

// "Obnova dat": the open company's files replaced by those of an archive
// that CompanyBackup wrote (any ZIP file of plain files serves). Nothing
// is lost whatever fails:
// - prepare() reads and checks the whole archive before anything of the
//   company is touched, into a folder of its own inside the company
//   folder: every entry a plain file name, the database in it whole;
// - apply() archives the company as it is beside the others under its
//   name with the date and time, closes it, moves its files aside, puts
//   the archive's files in their place and opens the company again
//   (which brings an older schema up to date); when anything fails after
//   the closing, the moved-aside files go back and the company opens as it
//   was. The document sequences never go back: a restored older database
//   continues from the numbers given already.
// No widgets: the main window asks the questions. GUI thread only.
class CompanyRestore
{
public:
    using Progress = data::DatabaseMaintenance::Progress;

    // The company an archive's data belong to: its file's name (a safety
    // copy's date and time left out) and, when its "eet.ini" names them,
    // "Firma" and "DIC" of the section "eet".
    struct Identity
    {
        QString company;
        QString firma;
        QString dic;
    };

    // `data` is the data module with the company to restore open.
    explicit CompanyRestore(data::TDataEET &data);
    ~CompanyRestore();
    CompanyRestore(const CompanyRestore &) = delete;
    CompanyRestore &operator=(const CompanyRestore &) = delete;

    // Reads and checks `archiveFile`. Throws core::Error in Czech naming
    // what is wrong (an entry that is no plain file, a damaged or
    // truncated archive, no database or a damaged one); false when
    // `progress` stopped it. Either way the company is untouched.
    bool prepare(const QString &archiveFile, const Progress &progress = {});

    // Whose data the prepared archive holds.
    Identity archiveIdentity() const { return m_identity; }

    // The question to ask before the data of another company replace the
    // open company's (names both), empty when the archive is the open
    // company's own: the archive's name is the company folder's (letter
    // case aside), and its "Firma" and "DIC", where both sides have them,
    // are the company's settings'.
    static QString otherCompanyQuestion(const Identity &archive, const QString &company, const QString &firma,
                                        const QString &dic);
    QString otherCompanyQuestion() const;

    // Replaces the company's data with the prepared archive's (see the
    // class). Returns the safety archive's path; empty when `progress`
    // stopped the safety archive, and nothing changed. Throws core::Error
    // in Czech after putting the company back as it was.
    QString apply(const QString &archiveFolder, const Progress &progress = {});

    // For tests: called at the steps "closed", "movedAside",
    // "installed:<file>" and "opened"; a throw makes the restore fail there.
    data::DatabaseMaintenance::FaultHook fault;

    // The problem of an archive entry's name, empty when it is a plain
    // file name that can be extracted into the company folder.
    static QString nameProblem(const QString &name);

private:
    void readIdentity();
    void rollback(const QString &folder, const QString &aside, const QStringList &moved, const QStringList &installed);

    data::TDataEET &m_data;
    QString m_archive;
    std::unique_ptr<QTemporaryDir> m_staging;
    QStringList m_files; // in the staging folder, to be put in place
    Identity m_identity;
};

} // namespace kasolka::app
