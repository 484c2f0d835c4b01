/*
 * Turns the rows of a table into one worksheet of an .xlsx file through libxlsxwriter. write()
 * reads the table twice, in pages by position. The first pass measures every shown text with
 * TextWidths to size the columns. The second pass hands each row to RowWriter, which picks a
 * number, date or text cell by the field's kind and takes its format from the column's
 * ColumnFormats. The book is written to a ".part" file beside the target and renamed only after it
 * closed without error; Workbook and a guard object free the book and remove the part file on
 * every early return or exception.
 */
#include "reports/spreadsheetexport.h"

#include "core/error.h"
#include "core/text.h"
#include "data/table.h"

#include <QFile>
#include <QFontMetricsF>
#include <QHash>

#include <xlsxwriter.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace kasolka::reports {

namespace {

// A cell holds at most this many characters.
constexpr qsizetype kMaxCellText = 32767;
// Data rows are 19 pixels high; column A is a margin of 5 pixels.
constexpr double kRowHeightPoints = 19 * 72.0 / 96.0;
// The margin goes through widthInCharacters like any column: 5 px stay at or below 12 and give 5 /
// 12 ≈ 0.42 character units.
constexpr double kMarginPixels = 5;

// These kinds are aligned right in columns(); TimeStamp is not among them, so dates align left
// like texts.
bool isNumeric(data::ColumnType type)
{
    switch (type) {
    case data::ColumnType::AutoInc:
    case data::ColumnType::Integer:
    case data::ColumnType::CurDouble:
    case data::ColumnType::Double:
        return true;
    default:
        return false;
    }
}

// `rows` is the count reached when the limit was passed, which during a pass may be lower than the
// table's whole size.
QString tooManyRows(qint64 rows, qint64 limit)
{
    return QStringLiteral("Seznam má %1 řádků, list sešitu jich pojme nejvýše %2. Zužte seznam filtrem "
                          "(například na kratší období) a exportujte jej po částech.")
        .arg(rows)
        .arg(limit);
}

// Text widths in one font. Most cells are digits, Czech letters and
// punctuation: their advances are kept, so a million rows are measured
// without shaping each text; other texts are shaped.
class TextWidths
{
public:
    // The advance of each of the first 0x180 code units is asked of the font once, so of() adds
    // table entries instead of asking the font for every cell.
    explicit TextWidths(const QFont &font)
        : m_metrics(font)
    {
        for (char16_t c = 0; c < m_advance.size(); ++c)
            m_advance[c] = m_metrics.horizontalAdvance(QChar(c));
    }

    // Kept advances are summed while every character is in the table; the first character beyond
    // it makes the font measure the whole text instead.
    double of(const QString &text) const
    {
        double width = 0;
        for (QChar c : text) {
            if (c.unicode() >= m_advance.size())
                return m_metrics.horizontalAdvance(text);
            width += m_advance[c.unicode()];
        }
        return width;
    }

private:
    QFontMetricsF m_metrics;
    std::array<double, 0x180> m_advance{}; // Latin-1 and Latin Extended-A
};

// Centre and Right map directly; Left and any other value give left alignment.
lxw_format_alignments horizontal(tGridColClass::Align align)
{
    switch (align) {
    case tGridColClass::Align::Right:
        return LXW_ALIGN_RIGHT;
    case tGridColClass::Align::Centre:
        return LXW_ALIGN_CENTER;
    default:
        return LXW_ALIGN_LEFT;
    }
}

// The workbook being written; freed without writing anything unless closed.
class Workbook
{
public:
    // In constant_memory mode libxlsxwriter flushes each row once a later one is begun, so rows
    // must be written in ascending order, as write() does. A null book means the workbook could
    // not be created.
    explicit Workbook(const QByteArray &fileName)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(fileName.constData(), &options);
        if (!m_book)
            throw core::Error(QStringLiteral("Sešit nelze založit: není dost paměti."));
    }
    // Frees a book that was never closed, discarding what was written to it, so an exception
    // before close() leaves no finished file.
    ~Workbook()
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    lxw_workbook *get() const { return m_book; }

    void close(const QString &fileName)
    {
        const lxw_error error = workbook_close(m_book);
        m_book = nullptr; // closing frees it, whatever the result
        if (error != LXW_NO_ERROR) {
            throw core::Error(QStringLiteral("Sešit se nepodařilo zapsat do souboru „%1“. Zkontrolujte, zda je na "
                                             "disku místo a zda do složky smíte zapisovat. (%2)")
                                  .arg(fileName, QString::fromUtf8(lxw_strerror(error))));
        }
    }

private:
    lxw_workbook *m_book = nullptr;
};

// Every libxlsxwriter call that reports an lxw_error goes through this, so a failed write becomes
// a core::Error and unwinds write(), where the guard removes the part file.
void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw core::Error(QStringLiteral("Sešit se nepodařilo zapsat. (%1)").arg(QString::fromUtf8(lxw_strerror(error))));
}

// One entry per exported column, in column order; the formats belong to the workbook and are freed
// with it.
struct ColumnFormats
{
    lxw_format *data = nullptr;
    lxw_format *lastRow = nullptr; // the data format with the line under the table
    lxw_format *title = nullptr;
};

// The size is always 9 points whatever the font says, matching dataFont()'s 12 pixels at 96 dpi.
// The second format_set_align call adds vertical centring alongside the horizontal alignment set
// by the first.
lxw_format *newFormat(lxw_workbook *book, const QFont &font, tGridColClass::Align align, const QByteArray &numberFormat)
{
    lxw_format *format = workbook_add_format(book);
    format_set_font_name(format, font.family().toUtf8().constData());
    format_set_font_size(format, 9);
    if (font.bold())
        format_set_bold(format);
    if (font.italic())
        format_set_italic(format);
    if (font.underline())
        format_set_underline(format, LXW_UNDERLINE_SINGLE);
    if (font.strikeOut())
        format_set_font_strikeout(format);
    format_set_align(format, horizontal(align));
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    format_set_num_format(format, numberFormat.constData());
    return format;
}

// Cells of one row, by the kind of their field.
class RowWriter
{
public:
    // Holds references to the columns and formats, so both lists must outlive the writer and stay
    // unchanged while it writes; write() pairs them by index.
    RowWriter(lxw_worksheet *sheet, const QList<tGridColClass> &columns, const QList<ColumnFormats> &formats)
        : m_sheet(sheet), m_columns(columns), m_formats(formats)
    {
    }

    // Column i goes to sheet column i + 1, since column A is the margin. A null value leaves its
    // cell unwritten, except on the last row, where a blank cell carries the bottom line so the
    // line under the table runs unbroken. NaN or infinite numbers, and dates outside 1900–9999,
    // fall through to the displayed text.
    void write(lxw_row_t r, const data::Row &row, bool last)
    {
        // kRowHeightPoints is 19 × 72 / 96 = 14.25 points.
        check(worksheet_set_row(m_sheet, r, kRowHeightPoints, nullptr));
        for (int i = 0; i < m_columns.size(); ++i) {
            const lxw_col_t c = lxw_col_t(i + 1);
            lxw_format *format = last ? m_formats[i].lastRow : m_formats[i].data;
            const data::ColumnDef &field = m_columns[i].field;
            const QVariant value = row.value(field.name);
            if (value.isNull()) {
                if (last)
                    check(worksheet_write_blank(m_sheet, r, c, format));
                continue;
            }
            switch (field.type) {
            case data::ColumnType::Integer:
            case data::ColumnType::CurDouble:
            case data::ColumnType::Double: {
                const double number = value.toDouble();
                if (std::isfinite(number)) {
                    check(worksheet_write_number(m_sheet, r, c, number, format));
                    continue;
                }
                break;
            }
            case data::ColumnType::TimeStamp: {
                const QDateTime when = value.toDateTime();
                // The sheet's dates begin in 1900; an earlier one stays a text.
                if (when.isValid() && when.date().year() >= 1900 && when.date().year() <= 9999) {
                    // The milliseconds become a fraction of a second: 12 s 250 ms give 12.25.
                    lxw_datetime stamp{when.date().year(), when.date().month(), when.date().day(),
                                       when.time().hour(), when.time().minute(),
                                       when.time().second() + when.time().msec() / 1000.0};
                    check(worksheet_write_datetime(m_sheet, r, c, &stamp, format));
                    continue;
                }
                break;
            }
            default:
                break;
            }
            // The text is the row's display text cut to kMaxCellText characters, so booleans and
            // other kinds appear as the list shows them.
            const QString text = core::text::cutToSize(row.displayText(field.name), kMaxCellText);
            check(worksheet_write_string(m_sheet, r, c, text.toUtf8().constData(), format));
        }
    }

private:
    lxw_worksheet *m_sheet;
    const QList<tGridColClass> &m_columns;
    const QList<ColumnFormats> &m_formats;
};

} // namespace

// Bold and italic are cleared, so the title font that columns() makes from this differs only in
// weight.
QFont SpreadsheetExport::dataFont()
{
    QFont font(QStringLiteral("Tahoma"));
    // 9 points at 96 pixels an inch, whatever the screen: the sheet's
    // widths do not depend on the computer that wrote it.
    font.setPixelSize(12);
    font.setBold(false);
    font.setItalic(false);
    return font;
}

QString SpreadsheetExport::cutSheetName(const QString &name)
{
    QString cut = name;
    // Characters a sheet name cannot hold.
    for (QChar &c : cut) {
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = u'_';
    }
    return core::text::cutToSize(cut, kMaxSheetName);
}

// Subtracting one before each step makes the letters run A–Z with no zero digit. For 28, (27 % 26)
// = 1 gives 'B', then 27 / 26 = 1 gives 'A', so the result is "AB". Zero or a negative column
// gives an empty string.
QString SpreadsheetExport::columnLetters(int column)
{
    QString letters;
    while (column > 0) {
        const int digit = (column - 1) % 26;
        letters.prepend(QChar(u'A' + digit));
        column = (column - 1) / 26;
    }
    return letters;
}

// A timestamp field with an empty displayFormat shows the date only; any other format adds the
// time. "@" makes the cell a text.
QString SpreadsheetExport::numberFormat(const data::ColumnDef &field)
{
    switch (field.type) {
    case data::ColumnType::AutoInc:
    case data::ColumnType::Integer:
        return QStringLiteral("#,##0");
    case data::ColumnType::Double:
        return QStringLiteral("#,##0.00");
    case data::ColumnType::CurDouble:
        return QStringLiteral("#,##0.00 \"Kč\"");
    case data::ColumnType::TimeStamp:
        return field.displayFormat.isEmpty() ? QStringLiteral("d.m.yyyy") : QStringLiteral("d.m.yyyy h:mm:ss");
    default:
        return QStringLiteral("@");
    }
}

// For example, 100 px become 101, then (101 − 5) / 7 ≈ 13.71 characters. The result is capped at
// kMaxColumnWidth (254).
double SpreadsheetExport::widthInCharacters(double pixels)
{
    // A pixel more for a wide text, as the lists measure; then the
    // spreadsheet's units: a character of its default font is 7 pixels
    // and a column has 5 pixels of padding.
    if (pixels > 10)
        pixels += 1;
    const double characters = pixels <= 12 ? pixels / 12.0 : (pixels - 5) / 7.0;
    return std::min(characters, kMaxColumnWidth);
}

// Amounts get " Kč" because their cell format shows that suffix, so the column must be measured
// wide enough for it.
QString SpreadsheetExport::measuredText(const data::Row &row, const data::ColumnDef &field)
{
    const QString text = row.displayText(field.name);
    if (field.type == data::ColumnType::CurDouble && !text.isEmpty())
        return text + QStringLiteral(" Kč");
    return text;
}

// Numeric kinds align right and all others left, with titles following their data. Width stays 0
// until write() measures it.
QList<tGridColClass> SpreadsheetExport::columns(const data::Table &table) const
{
    QList<data::ColumnDef> fields = table.def().columns;
    fields << table.calculatedColumns();
    QList<tGridColClass> columns;
    for (const data::ColumnDef &field : fields) {
        if (filter && !filter(table, field))
            continue;
        tGridColClass column;
        column.field = field;
        column.title = field.title();
        column.dataFont = dataFont();
        column.titleFont = dataFont();
        column.titleFont.setBold(true);
        column.dataAlign = isNumeric(field.type) ? tGridColClass::Align::Right : tGridColClass::Align::Left;
        column.titleAlign = column.dataAlign;
        columns << column;
    }
    return columns;
}

SpreadsheetExport::Outcome SpreadsheetExport::write(data::Table &table, const QString &fileName) const
{
    if (!table.isOpen())
        return Outcome::Empty;
    const qint64 counted = table.recordCount();
    if (counted == 0)
        return Outcome::Empty;
    if (counted > maxDataRows)
        throw core::Error(tooManyRows(counted, maxDataRows));

    QList<tGridColClass> cols = columns(table);
    // Both passes count each row once, so the first total is twice the count: 2 500 rows give 5
    // 000.
    qint64 steps = 2 * counted;
    qint64 measured = 0;

    // Measuring: every text as the sheet shows it.
    {
        const TextWidths widths(dataFont());
        // The position of the previous page's last row; it is empty for the first page, which is
        // read from the start.
        std::optional<QVector<QVariant>> after;
        qint64 done = 0;
        for (;;) {
            const QList<data::Row> page = table.fetchRows(after ? &*after : nullptr, true, pageSize);
            for (const data::Row &row : page) {
                for (tGridColClass &column : cols) {
                    if (row.isNull(column.field.name))
                        continue;
                    // An "m" on each side adds the width of two letters as padding around the
                    // text.
                    const QString text = QStringLiteral("m") + measuredText(row, column.field) + QStringLiteral("m");
                    column.width = std::max(column.width, widths.of(text));
                }
            }
            done += page.size();
            // The limit is checked again on the rows actually read, since they may outnumber what
            // recordCount reported.
            if (done > maxDataRows)
                throw core::Error(tooManyRows(done, maxDataRows));
            // With 2 500 counted and pages of 1 000, the first page shows 1 000 of 5 000; if 3 100
            // rows turn up, the total grows to 6 200.
            steps = std::max(steps, 2 * done);
            if (progress && !progress(done, steps))
                return Outcome::Stopped;
            // A short page is the last; a full page may be followed by an empty one, which ends
            // the loop on the next turn.
            if (page.size() < pageSize)
                break;
            after = table.positionOf(page.last());
        }
        // Rows counted but none read still give Empty, before any file is made.
        if (done == 0)
            return Outcome::Empty;
        measured = done;
    }

    // A column empty in every row is left out, whatever its title.
    cols.removeIf([](const tGridColClass &c) { return c.width == 0; });
    {
        // Titles are measured only after empty columns are removed, so a title alone never keeps a
        // column; a title wider than its data widens the column.
        QFont bold = dataFont();
        bold.setBold(true);
        const TextWidths titles(bold);
        for (tGridColClass &column : cols) {
            if (!column.title.isEmpty())
                column.width = std::max(column.width, titles.of(QStringLiteral("m") + column.title + QStringLiteral("m")));
        }
    }

    // The book is written under this name and renamed at the end, so fileName never holds a
    // half-written sheet.
    const QString partName = fileName + QStringLiteral(".part");
    // The guard is declared before the book, so it is destroyed after it: the book is freed first,
    // then the part file is removed on any return or exception until keep is set.
    struct RemovePart
    {
        QString name;
        bool keep = false;
        ~RemovePart()
        {
            if (!keep)
                QFile::remove(name);
        }
    } removePart{partName};

    Workbook book(QFile::encodeName(partName));
    // cutSheetName keeps the name within 31 characters and free of the characters a sheet name
    // cannot hold; a null sheet throws.
    lxw_worksheet *sheet = workbook_add_worksheet(book.get(), cutSheetName(sheetName).toUtf8().constData());
    if (!sheet)
        throw core::Error(QStringLiteral("Sešit nelze založit: dočasný soubor nelze vytvořit."));
    worksheet_set_portrait(sheet);

    QList<ColumnFormats> formats;
    check(worksheet_set_column(sheet, 0, 0, widthInCharacters(kMarginPixels), nullptr));
    for (int i = 0; i < cols.size(); ++i) {
        const tGridColClass &column = cols[i];
        const QByteArray number = numberFormat(column.field).toUtf8();
        ColumnFormats f;
        // The two data formats differ only in lastRow's medium bottom border. The column's default
        // format is the plain data one, so cells left unwritten still look like data.
        f.data = newFormat(book.get(), column.dataFont, column.dataAlign, number);
        f.lastRow = newFormat(book.get(), column.dataFont, column.dataAlign, number);
        format_set_bottom(f.lastRow, LXW_BORDER_MEDIUM);
        f.title = newFormat(book.get(), column.titleFont, column.titleAlign, "@");
        format_set_bottom(f.title, LXW_BORDER_MEDIUM);
        format_set_pattern(f.title, LXW_PATTERN_SOLID);
        format_set_bg_color(f.title, LXW_COLOR_YELLOW);
        formats << f;
        check(worksheet_set_column(sheet, lxw_col_t(i + 1), lxw_col_t(i + 1), widthInCharacters(column.width), f.data));
    }

    // The line above the titles, then the titles.
    lxw_format *above = workbook_add_format(book.get());
    // The line above the titles is the bottom border of blank cells in zero-based row 0; the
    // titles go in row 1 and the data start at row 2.
    format_set_bottom(above, LXW_BORDER_MEDIUM);
    for (int i = 0; i < cols.size(); ++i)
        check(worksheet_write_blank(sheet, 0, lxw_col_t(i + 1), above));
    for (int i = 0; i < cols.size(); ++i) {
        const QString title = core::text::cutToSize(cols[i].title, kMaxCellText);
        check(worksheet_write_string(sheet, 1, lxw_col_t(i + 1), title.toUtf8().constData(), formats[i].title));
    }

    // The rows, a page read ahead so that the last row is known by its page.
    RowWriter writer(sheet, cols, formats);
    qint64 written = 0;
    // Each page is read before the one before it is written, so a row is the last when it ends its
    // page and next is empty; a full page followed by an empty read counts as the last as well.
    QList<data::Row> page = table.fetchRows(nullptr, true, pageSize);
    while (!page.isEmpty()) {
        QList<data::Row> next;
        if (page.size() == pageSize) {
            const QVector<QVariant> after = table.positionOf(page.last());
            next = table.fetchRows(&after, true, pageSize);
        }
        // The limit is checked before the page is written, so the sheet never receives rows beyond
        // it; the message counts the page read ahead too.
        if (written + page.size() > maxDataRows)
            throw core::Error(tooManyRows(written + page.size() + next.size(), maxDataRows));
        for (int k = 0; k < page.size(); ++k)
            writer.write(lxw_row_t(2 + written + k), page[k], next.isEmpty() && k == page.size() - 1);
        written += page.size();
        // Writing continues the measuring progress: with 2 500 measured and 1 000 written, it
        // shows 3 500 of 5 000.
        if (progress && !progress(measured + written, 2 * std::max(measured, written)))
            return Outcome::Stopped;
        page = std::move(next);
    }

    // A failed close throws, and the guard then removes the part file.
    book.close(fileName);
    // The rename is the step that makes the target appear; errno's text describes a failure.
    if (std::rename(QFile::encodeName(partName).constData(), QFile::encodeName(fileName).constData()) != 0) {
        throw core::Error(QStringLiteral("Sešit se nepodařilo uložit jako „%1“: %2")
                              .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // The guard is disarmed only after the rename succeeded.
    removePart.keep = true;
    return Outcome::Written;
}

} // namespace kasolka::reports
