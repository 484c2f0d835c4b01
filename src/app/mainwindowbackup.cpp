// The main window's maintenance of the company's data: "Archivace dat",
// "Obnova dat", "Přeindexování databáze", "Převést firmu na PostgreSQL" and
// the backup at exit. The work itself is CompanyBackup's, CompanyRestore's,
// ReindexCompany's and CompanyConversion's; here are the questions, the
// file choice and the progress.

#include "mainwindow.h"

#include "app/postgresdialog.h"
#include "data/companyconversion.h"
#include "data/databaselocation.h"

#include "app/companybackup.h"
#include "app/companyrestore.h"
#include "core/error.h"
#include "data/databasemaintenance.h"
#include "data/tdataeet.h"
#include "widgets/messageboxes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>

namespace kasolka::app {

namespace {

// A progress window that shows after half a second and can be stopped;
// its callback keeps the window answering.
class Progress
{
public:
    // The range 0–1000 lets the callback report progress in thousandths of the total.
    Progress(QWidget *parent, const QString &title, const QString &label)
        : m_dialog(label, QStringLiteral("Přerušit"), 0, 1000, parent)
    {
        m_dialog.setObjectName(QStringLiteral("ProgressZaloha"));
        m_dialog.setWindowTitle(title);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        // With autoReset and autoClose off, reaching 1000 neither resets the dialog nor hides it;
        // the destructor closes it.
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_dialog.setValue(0);
    }
    // Closing on destruction is why callers put a Progress in its own block: the window is gone
    // before the message box appears.
    ~Progress() { m_dialog.close(); }

    void setLabel(const QString &label) { m_dialog.setLabelText(label); }

    // The returned function captures `this`, so it may only be used while this Progress exists;
    // every caller uses it inside the Progress's block.
    data::DatabaseMaintenance::Progress callback()
    {
        return [this](qint64 done, qint64 total) {
            // Worked values: done 3 of total 4 gives 750; done above total is clamped to 1000;
            // total 0 gives 0, which avoids dividing by zero. The multiplication is done in
            // qint64.
            m_dialog.setValue(total > 0 ? int(std::min<qint64>(done, total) * 1000 / total) : 0);
            // The work runs on this thread; processing events lets the dialog paint and lets the
            // "Přerušit" button be pressed.
            QCoreApplication::processEvents();
            // True means go on; false once the cashier has pressed "Přerušit".
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// With no company open, nothing happens. A missing archive folder throws core::Error. Otherwise it
// writes the archive and records today's backup only when the writing finished.
void MainWindow::backupData()
{
    const settings::CompanySettings &s = m_data.Settings;
    if (s.DataPath.isEmpty())
        return;
    if (s.ArchivPath.isEmpty())
        throw core::Error(CompanyBackup::kNoArchiveFolder.toString());
    const QString archive = CompanyBackup::archiveFile(s.ArchivPath, s.DataBase);
    bool done = false;
    {
        Progress progress(this, QStringLiteral("Archivace dat"), QStringLiteral("Archivace dat firmy „%1“…").arg(s.DataBase));
        done = CompanyBackup::write(m_data.ConnectionEET.path(), archive, progress.callback());
    }
    if (!done) {
        widgets::MessageBoxes::information(this, QStringLiteral("Archivace dat byla přerušena, dosavadní archiv zůstal beze změny."));
        return;
    }
    CompanyBackup::recordBackup(*m_data.Store, s.DataBase, QDate::currentDate());
    widgets::MessageBoxes::information(
        this, QStringLiteral("Data firmy „%1“ jsou archivována do souboru „%2“.").arg(s.DataBase, native(archive)));
}

// Steps, in order: confirm, choose the archive, check it with prepare, ask the optional question
// about another company, then apply, which first archives the current data. Declining at any step
// before apply leaves the data unchanged.
void MainWindow::restoreData()
{
    const settings::CompanySettings &s = m_data.Settings;
    if (s.DataPath.isEmpty())
        return;
    if (s.ArchivPath.isEmpty())
        throw core::Error(CompanyBackup::kNoArchiveFolder.toString());
    if (!widgets::MessageBoxes::question(this, QStringLiteral("Obnova dat přepíše dosavadní data. Mám pokračovat?")))
        return;

    QFileDialog choice(this, QStringLiteral("Obnova dat"), s.ArchivPath);
    choice.setObjectName(QStringLiteral("VyberArchivu"));
    choice.setOption(QFileDialog::DontUseNativeDialog);
    choice.setOption(QFileDialog::HideNameFilterDetails);
    choice.setFileMode(QFileDialog::ExistingFile);
    choice.setAcceptMode(QFileDialog::AcceptOpen);
    // "*.far" in any letter case.
    choice.setNameFilter(QStringLiteral("Archivy dat (*.[fF][aA][rR])"));
    // Cancelling the dialog, or accepting it with no file chosen, returns without changes.
    if (choice.exec() != QDialog::Accepted || choice.selectedFiles().isEmpty())
        return;
    const QString archive = choice.selectedFiles().constFirst();

    // Keeps what prepare learned about the archive until apply uses it.
    CompanyRestore restore(m_data);
    {
        Progress progress(this, QStringLiteral("Obnova dat"), QStringLiteral("Kontrola archivu „%1“…").arg(native(archive)));
        if (!restore.prepare(archive, progress.callback())) {
            widgets::MessageBoxes::information(this, QStringLiteral("Obnova dat byla přerušena, data zůstala beze změny."));
            return;
        }
    }
    // A non-empty text is a question that must be answered Yes before restoring; an empty text
    // needs no question.
    const QString other = restore.otherCompanyQuestion();
    if (!other.isEmpty() && !widgets::MessageBoxes::questionNoDefault(this, other))
        return;

    QString safety;
    try {
        Progress progress(this, QStringLiteral("Obnova dat"), QStringLiteral("Archivace dosavadních dat firmy „%1“…").arg(s.DataBase));
        safety = restore.apply(s.ArchivPath, progress.callback());
    } catch (const core::Error &) {
        // The company is open as it was; the list shows it again.
        showReopenedCompany();
        // The error still reaches the action's handler, but only after the list has been reset.
        throw;
    }
    showReopenedCompany();
    // A safety archive with no name means apply was stopped before the restore.
    if (safety.isEmpty()) {
        widgets::MessageBoxes::information(this, QStringLiteral("Obnova dat byla přerušena, data zůstala beze změny."));
        return;
    }
    widgets::MessageBoxes::information(this, QStringLiteral("Data firmy „%1“ jsou obnovena z archivu „%2“. "
                                                            "Dosavadní data jsou uložena v archivu „%3“.")
                                                 .arg(s.DataBase, native(archive), native(safety)));
}

// Does nothing without a database connection. On success, on a stop and on an error alike, the
// list is reset before the message appears or the error is rethrown.
void MainWindow::reindexData()
{
    if (!m_data.ConnectionEET.isConnected())
        return;
    bool done = false;
    try {
        Progress progress(this, QStringLiteral("Přeindexování databáze"), QStringLiteral("Přeindexování databáze…"));
        done = data::ReindexCompany(m_data, progress.callback());
    } catch (const core::Error &) {
        showReopenedCompany();
        throw;
    }
    showReopenedCompany();
    widgets::MessageBoxes::information(this, done ? QStringLiteral("Přeindexování ukončeno.")
                                                  : QStringLiteral("Přeindexování bylo přerušeno, databáze zůstala beze změny."));
}

void MainWindow::convertToPostgreSQL()
{
    if (!m_data.ConnectionEET.isConnected())
        return;
    // A company already on PostgreSQL gets a message and no dialog.
    if (data::DatabaseLocation::read(m_data.Settings.DataPath).isPostgreSQL()) {
        widgets::MessageBoxes::information(this, QStringLiteral("Firma „%1“ už je v databázi PostgreSQL.")
                                                     .arg(m_data.Settings.DataBase));
        return;
    }
    PostgresDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // convertCompany asks once more before anything changes.
    convertCompany(dialog.location());
}

// After the Yes, the company is closed and converted from its folder. It is reopened from the same
// folder whether the conversion succeeds or fails.
void MainWindow::convertCompany(const data::DatabaseLocation &target)
{
    const settings::CompanySettings &s = m_data.Settings;
    if (!widgets::MessageBoxes::question(this, QStringLiteral("Převést data firmy „%1“ do databáze %2? Soubor dat SQLite "
                                                              "zůstane ve složce firmy jako záloha.")
                                                   .arg(s.DataBase, target.describe())))
        return;
    // The folder is copied before CloseCompany, so the path stays fixed whatever closing does to
    // the settings `s` refers to.
    const QString folder = s.DataPath;
    m_data.CloseCompany();
    data::DatabaseLocation where = target;
    try {
        // Each pass tries the conversion with a new progress window; a DatabasePasswordNeeded sets
        // a password and tries again.
        for (;;) {
            try {
                Progress progress(this, QStringLiteral("Převod firmy na PostgreSQL"),
                                  QStringLiteral("Převod dat firmy „%1“ do databáze %2…").arg(s.DataBase, where.describe()));
                data::CompanyConversion::toPostgreSQL(folder, where, progress.callback());
                break;
            } catch (const data::DatabasePasswordNeeded &e) {
                // Only a null string ends the retries and rethrows: either no asker is set or the
                // cashier cancelled. Any other answer, even one with no characters, is tried as
                // the password.
                const QString password = m_data.AskDatabasePassword ? m_data.AskDatabasePassword(where, e.message()) : QString();
                if (password.isNull())
                    throw;
                where.password = password;
            }
        }
        // The password is remembered for the folder only when the final location has one.
        if (!where.password.isEmpty())
            m_data.RememberDatabasePassword(folder, where.password);
    } catch (const core::Error &) {
        // The company goes on where it was.
        m_data.OpenCompany(folder);
        showReopenedCompany();
        throw;
    }
    m_data.OpenCompany(folder);
    showReopenedCompany();
    widgets::MessageBoxes::information(this, QStringLiteral("Data firmy „%1“ jsou převedena do databáze %2. "
                                                            "Ostatní pokladny zapište do téže databáze "
                                                            "(oddíl [databaze] souboru eet.ini složky firmy).")
                                                 .arg(s.DataBase, target.describe()));
}

// Skipped when there is no store, no company, no connection, or no backup due today. A missing
// archive folder throws. A stopped write records nothing and shows no message.
void MainWindow::backupAtExit()
{
    const settings::CompanySettings &s = m_data.Settings;
    if (!m_data.Store || s.DataPath.isEmpty() || !m_data.ConnectionEET.isConnected()
        || !CompanyBackup::dueAtExit(s, *m_data.Store, QDate::currentDate()))
        return;
    if (s.ArchivPath.isEmpty())
        throw core::Error(CompanyBackup::kNoArchiveFolder.toString());
    Progress progress(this, QStringLiteral("Archivace dat"), QStringLiteral("Archivace dat firmy „%1“…").arg(s.DataBase));
    if (CompanyBackup::write(m_data.ConnectionEET.path(), CompanyBackup::archiveFile(s.ArchivPath, s.DataBase),
                             progress.callback()))
        CompanyBackup::recordBackup(*m_data.Store, s.DataBase, QDate::currentDate());
}

// Called after a restore, a reindex or a conversion has reopened the company: it selects the order
// by date, then updates the preview action and the sale actions for the sale now current.
void MainWindow::showReopenedCompany()
{
    // A company opened again stands on its newest sale in the order by date.
    cbRazeni->setCurrentIndex(cbRazeni->findData(QStringLiteral("Datum")));
    updatePreviewAction();
    applySaleActionStates();
}

} // namespace kasolka::app
