#pragma once

#include "reports/spreadsheetexport.h"

#include <QProgressDialog>

#include <functional>

namespace kasolka::data {
class Table;
}

namespace kasolka::reports {

// "Export do Excelu" as a window runs it: the list's table written to an
// .xlsx file in a folder of its own under the temporary folder, with this
// progress window and its "Stop" button (an hourglass meanwhile), then the
// file opened by the desktop's program for .xlsx files. Where there is
// none, the user is told where the file lies and may keep it elsewhere
// ("Uložit jako").
//
// The table's cursor never moves: the list keeps its row whatever the
// outcome. Errors are shown in the error box, "Není co exportovat" for an
// empty list; a stop shows nothing. GUI thread only.
class SpreadsheetExportDialog : public QProgressDialog
{
    Q_OBJECT

public:
    explicit SpreadsheetExportDialog(QWidget *parent = nullptr);

    // Returns the file written, or an empty text when nothing was (not
    // open, empty, stopped, failed). The file stays after the program
    // ends: the spreadsheet may still have it open.
    static QString exportTable(QWidget *parent, data::Table &table, const QString &sheetName,
                               const SpreadsheetExport::ColumnFilter &filter);

    // How a written file is opened: false when no program opens it. By
    // default the desktop's program for .xlsx files. For tests.
    static std::function<bool(const QString &fileName)> openFile;
    // Where "Uložit jako" keeps the file: by default the save-file dialog
    // proposing `proposed`; empty when cancelled. For tests.
    static std::function<QString(QWidget *parent, const QString &proposed)> chooseSaveFile;

private:
    static bool openWithDesktop(const QString &fileName);
    static QString askSaveFile(QWidget *parent, const QString &proposed);
    // Offers to keep a file no program opened where the user says.
    static void offerToKeep(QWidget *parent, const QString &fileName);
};

} // namespace kasolka::reports
