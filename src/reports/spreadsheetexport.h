#pragma once

#include "data/schema.h"

#include <QFont>
#include <QList>
#include <QString>

#include <functional>

namespace kasolka::data {
class Row;
class Table;
}

namespace kasolka::reports {

// A column of the exported sheet: one field of the table.
struct tGridColClass
{
    enum class Align { Left = -1, Centre = 0, Right = 1 };

    data::ColumnDef field; // a stored or calculated column of the table
    QString title;         // the field's label
    double width = 0;      // the widest text measured, in pixels at 96 dpi
    QFont dataFont;
    QFont titleFont;
    Align titleAlign = Align::Left;
    Align dataAlign = Align::Left;
};

// "Export do Excelu": the rows of a table as its list shows them (its
// filter and order) written as one worksheet of an .xlsx file.
//
// The table is read in pages by position (data::Table::fetchRows), twice:
// once to measure the columns, once to write them; its cursor never moves,
// so the list over it keeps its row whatever happens. The sheet is written
// row by row in libxlsxwriter's constant-memory mode, so a million rows
// take no more memory than a thousand.
//
// Layout: column A an empty margin; row 1 empty with a medium line under
// it; the titles in row 2, bold on yellow, with a medium line under them;
// the rows from row 3, the last with a medium line under it. Numbers,
// amounts and dates are cells of those kinds with formats of the file's own
// notation ("#,##0", "#,##0.00", "#,##0.00 \"Kč\"", "d.m.yyyy h:mm:ss"),
// which every spreadsheet shows in its user's regional notation; texts and
// yes/no columns are texts. A column empty in every row is left out.
//
// GUI thread only (fonts are measured); needs a QGuiApplication.
class SpreadsheetExport
{
public:
    // Whether a field of the table becomes a column.
    using ColumnFilter = std::function<bool(const data::Table &table, const data::ColumnDef &field)>;
    // Called after each page: rows done of the total for both passes
    // together (measuring, then writing). Returning false stops the export.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    enum class Outcome { Written, Empty, Stopped };

    // The rows a worksheet holds, and those left for data below the two
    // rows above it.
    static constexpr qint64 kSheetRows = 1048576;
    static constexpr qint64 kMaxDataRows = kSheetRows - 2;
    static constexpr int kMaxSheetName = 31;
    static constexpr double kMaxColumnWidth = 254; // character units

    QString sheetName;
    ColumnFilter filter;
    Progress progress;
    int pageSize = 1000;
    qint64 maxDataRows = kMaxDataRows;

    // Writes the sheet to `fileName` (replaced when complete). Empty when
    // the table has no rows: no file. Stopped: no file. A table not open
    // gives Empty as well.
    // Throws core::Error with a Czech text when the rows do not fit a sheet
    // (before anything is written), when the table cannot be read or the
    // file cannot be written; the file is then not there.
    Outcome write(data::Table &table, const QString &fileName) const;

    // The columns for the fields the filter accepts, in field order
    // (stored, then calculated), not measured yet.
    QList<tGridColClass> columns(const data::Table &table) const;

    // The sheet name cut to what a spreadsheet takes.
    static QString cutSheetName(const QString &name);
    // 1 → "A", 26 → "Z", 27 → "AA", 702 → "ZZ", 703 → "AAA".
    static QString columnLetters(int column);
    // The number format of a field's cells.
    static QString numberFormat(const data::ColumnDef &field);
    // A width in pixels (of the widest text) as the sheet's character units.
    static double widthInCharacters(double pixels);
    // The text measured for a cell (as the sheet shows it), may be empty.
    static QString measuredText(const data::Row &row, const data::ColumnDef &field);
    // The font the data are shown and measured in: Tahoma, 9 pt, or what
    // the system gives for it.
    static QFont dataFont();
};

} // namespace kasolka::reports
