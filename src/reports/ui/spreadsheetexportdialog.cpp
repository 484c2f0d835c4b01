/*
 * Runs a spreadsheet export from the user interface. exportTable writes the table into a new
 * temporary folder under a progress dialog, and reports any error or an empty list in a message
 * box. It then hands the file to the desktop's program for .xlsx. When no such program is found,
 * offerToKeep asks whether to save a copy elsewhere and copies it with copyFile. openFile and
 * chooseSaveFile are replaceable static functions, defaulting to openWithDesktop and askSaveFile.
 */
#include "reports/ui/spreadsheetexportdialog.h"

#include "core/error.h"
#include "data/table.h"
#include "widgets/messageboxes.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace kasolka::reports {

namespace {

const QString kXlsxType = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

// Shows the busy cursor for its lifetime and restores the previous one on any exit, exceptions
// included.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Copies a file through a save file: the target is the old one or the
// whole new one. Throws core::Error.
void copyFile(const QString &from, const QString &to)
{
    QFile source(from);
    QSaveFile target(to);
    if (!source.open(QIODevice::ReadOnly))
        throw core::Error(QStringLiteral("Soubor „%1“ nelze přečíst. (%2)").arg(from, source.errorString()));
    if (!target.open(QIODevice::WriteOnly))
        throw core::Error(QStringLiteral("Soubor „%1“ nelze zapsat. (%2)").arg(to, target.errorString()));
    // Copies in blocks of 1 MiB (1 << 20 bytes). A short write leaves the loop; QSaveFile then
    // holds the write error and commit() fails, so the target keeps its old content.
    while (!source.atEnd()) {
        const QByteArray block = source.read(1 << 20);
        if (block.isEmpty() && source.error() != QFileDevice::NoError)
            throw core::Error(QStringLiteral("Soubor „%1“ nelze přečíst. (%2)").arg(from, source.errorString()));
        if (target.write(block) != block.size())
            break;
    }
    if (!target.commit())
        throw core::Error(QStringLiteral("Soubor „%1“ nelze zapsat. (%2)").arg(to, target.errorString()));
}

} // namespace

std::function<bool(const QString &)> SpreadsheetExportDialog::openFile = &SpreadsheetExportDialog::openWithDesktop;
std::function<QString(QWidget *, const QString &)> SpreadsheetExportDialog::chooseSaveFile =
    &SpreadsheetExportDialog::askSaveFile;

// The range 0–1000 lets progress move in thousandths. The dialog appears only after 500 ms, so a
// short export shows none, and it neither resets nor closes itself at the maximum.
SpreadsheetExportDialog::SpreadsheetExportDialog(QWidget *parent)
    : QProgressDialog(QStringLiteral("Export seznamu do sešitu…"), QStringLiteral("Stop"), 0, 1000, parent)
{
    setWindowTitle(QStringLiteral("Export do Excelu"));
    setWindowModality(Qt::WindowModal);
    setAutoReset(false);
    setAutoClose(false);
    setMinimumDuration(500);
}

bool SpreadsheetExportDialog::openWithDesktop(const QString &fileName)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop opener starts in the background, so it cannot report a
    // missing program: ask the desktop's own list first.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), kXlsxType});
    // When xdg-mime exits with 0 and prints nothing, the type has no default program and false is
    // returned. A query that fails or takes over 5 s falls through to opening the file.
    if (query.waitForFinished(5000) && query.exitCode() == 0 && query.readAllStandardOutput().trimmed().isEmpty())
        return false;
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

QString SpreadsheetExportDialog::askSaveFile(QWidget *parent, const QString &proposed)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Uložit jako"), proposed,
                                        QStringLiteral("Sešit Excelu (*.xlsx)"));
}

void SpreadsheetExportDialog::offerToKeep(QWidget *parent, const QString &fileName)
{
    const QString question =
        QStringLiteral("Sešit je uložen v souboru\n%1\n\nV tomto počítači není program, který by sešity .xlsx "
                       "otevíral. Chcete sešit uložit jinam (Uložit jako)?")
            .arg(QDir::toNativeSeparators(fileName));
    if (!widgets::MessageBoxes::question(parent, question))
        return;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Proposes the file's own name in the user's documents folder.
    const QString target = chooseSaveFile(parent, QDir(documents).filePath(QFileInfo(fileName).fileName()));
    if (target.isEmpty())
        return;
    try {
        copyFile(fileName, target);
    } catch (const core::Error &e) {
        widgets::MessageBoxes::error(parent, e.message());
    }
}

QString SpreadsheetExportDialog::exportTable(QWidget *parent, data::Table &table, const QString &sheetName,
                                             const SpreadsheetExport::ColumnFilter &filter)
{
    if (!table.isOpen())
        return {};

    // The XXXXXX becomes random characters. The folder and its contents are removed when it goes
    // out of scope unless autoRemove is turned off.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("kasolka-export-XXXXXX")));
    const QString name = SpreadsheetExport::cutSheetName(sheetName);
    // Every '_' becomes a space in the file name, including those cutSheetName put in place of
    // characters a sheet name cannot hold: "Sklad/Ceny" gives "Sklad Ceny.xlsx".
    const QString fileName = folder.filePath(QString(name).replace(u'_', u' ') + QStringLiteral(".xlsx"));

    SpreadsheetExport::Outcome outcome = SpreadsheetExport::Outcome::Empty;
    QString failure;
    {
        BusyCursor busy;
        SpreadsheetExportDialog progress(parent);
        SpreadsheetExport exporter;
        exporter.sheetName = name;
        exporter.filter = filter;
        // Done of total is mapped to thousandths, so 1 000 of 5 000 gives 200. processEvents lets
        // the dialog draw and the Stop button be pressed; a press makes write() return Stopped.
        exporter.progress = [&progress](qint64 done, qint64 total) {
            progress.setValue(total > 0 ? int(done * 1000 / total) : 0);
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        };
        try {
            // Checked inside the try, so a temporary folder that could not be made is reported
            // like a failed export.
            if (!folder.isValid()) {
                throw core::Error(QStringLiteral("V dočasné složce „%1“ nelze založit soubor. (%2)")
                                      .arg(QDir::toNativeSeparators(QDir::tempPath()), folder.errorString()));
            }
            outcome = exporter.write(table, fileName);
        } catch (const core::Error &e) {
            failure = e.message();
        }
    }

    // The busy cursor and the progress dialog are gone before any message box appears.
    if (!failure.isEmpty()) {
        widgets::MessageBoxes::error(parent, failure);
        return {};
    }
    // Empty gets a message; Stopped returns without one.
    if (outcome == SpreadsheetExport::Outcome::Empty)
        widgets::MessageBoxes::error(parent, QStringLiteral("Není co exportovat"));
    if (outcome != SpreadsheetExport::Outcome::Written)
        return {};

    // The file is left in the temporary folder so that the program opened on it can still read it
    // after this returns.
    folder.setAutoRemove(false);
    if (!openFile(fileName))
        offerToKeep(parent, fileName);
    return fileName;
}

} // namespace kasolka::reports
