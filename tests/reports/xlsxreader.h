/*
 * Loads an .xlsx package for tests. read() unpacks every zip entry into parts by path, then parses
 * the workbook for the first sheet's name, then the shared strings, the styles and finally sheet1
 * into rows, column widths and row heights. The order matters: readSheet looks up "s" cells in
 * m_shared, and each cell's style index points into styles. Tests then query the public maps
 * through cell, styleOf, titles, shownWidth and lastRow. rowOf and columnOf split a reference such
 * as "B12" into row 12 and column 2.
 */
#pragma once

// A small reader of .xlsx files for the tests: the parts of the package
// read with libarchive, the first sheet and its styles with
// QXmlStreamReader. Only what the export writes is understood.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QXmlStreamReader>

#include <cmath>

#include <archive.h>
#include <archive_entry.h>

namespace kasolka::testing {

// Filled by read(); the public members hold the parsed package for the test to query.
class XlsxReader
{
public:
    // One <c> element of the sheet, stored under its row and column in rows.
    struct Cell
    {
        QString type; // "n" for numbers, "inlineStr" or "s" for texts
        QString text; // the number as written, or the text
        // The cell's s attribute, an index into styles; toInt of a missing attribute gives 0, the
        // first cellXfs entry.
        int style = 0;
    };
    // One cellXfs entry with its font, fill and border looked up by id and flattened into plain
    // fields; ids past the parsed lists give empty or default values.
    struct Style
    {
        // The format code: one of the built-in ids readStyles knows (0, 3, 4, 49) or a numFmt
        // declared in the file; any other id gives an empty string.
        QString numberFormat;
        QString fontName;
        bool bold = false;
        // The font's sz val as written, 0 when the font has no sz element.
        double fontSize = 0;
        QString horizontal; // "", "left", "center", "right"
        // The alignment's vertical attribute, empty when the xf has no alignment child.
        QString vertical;
        QString fill;         // the pattern's foreground colour, "FFFFFF00" for yellow
        QString bottomBorder; // "", "medium", …
    };

    // False when the file is no readable package.
    bool read(const QString &fileName)
    {
        // Only the zip format is enabled, so any other container fails to open.
        archive *a = archive_read_new();
        archive_read_support_format_zip(a);
        // 65536-byte blocks; on failure the reader is freed before returning.
        if (archive_read_open_filename(a, fileName.toLocal8Bit().constData(), 1 << 16) != ARCHIVE_OK) {
            archive_read_free(a);
            return false;
        }
        archive_entry *entry = nullptr;
        // Every entry is read whole into memory and stored under its path inside the package, e.g.
        // "xl/styles.xml".
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            QByteArray content;
            // A 64 KiB chunk on the stack, reused for each read of the entry.
            char buffer[1 << 16];
            la_ssize_t n;
            // archive_read_data returns 0 at the entry's end and a negative value on error, so the
            // loop appends chunk by chunk until one of those.
            while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
                content.append(buffer, n);
            // A read error in any entry makes the whole file count as unreadable.
            if (n < 0) {
                archive_read_free(a);
                return false;
            }
            // A repeated path keeps the later content, as QHash::insert replaces.
            parts.insert(QString::fromUtf8(archive_entry_pathname(entry)), content);
        }
        archive_read_free(a);
        // Only the first worksheet is required; a missing workbook, shared strings or styles part
        // gives its parser an empty buffer, which fills nothing.
        if (!parts.contains(QStringLiteral("xl/worksheets/sheet1.xml")))
            return false;
        // Shared strings must be read before the sheet, since readSheet replaces "s" cell values
        // with entries of m_shared.
        readWorkbook();
        readSharedStrings();
        readStyles();
        readSheet();
        return true;
    }

    // Every entry's bytes by path inside the package, public so a test can read parts this class
    // does not parse.
    QHash<QString, QByteArray> parts;
    // The name attribute of the first <sheet> in workbook.xml; empty if there is none.
    QString sheetName;
    QMap<int, QMap<int, Cell>> rows; // row (1-based) → column (1-based) → cell
    QMap<int, double> columnWidths;   // column (1-based)
    QMap<int, double> rowHeights;     // row (1-based), where set
    // cellXfs entries in file order, so a cell's style number indexes straight into this list.
    QList<Style> styles;

    // Null when the row or the column holds no cell; the pointer stays valid only while rows is
    // unchanged.
    const Cell *cell(int row, int column) const
    {
        const auto r = rows.constFind(row);
        if (r == rows.constEnd())
            return nullptr;
        const auto c = r->constFind(column);
        return c == r->constEnd() ? nullptr : &*c;
    }
    // A missing cell and a style index beyond styles both give a default Style.
    Style styleOf(int row, int column) const
    {
        const Cell *c = cell(row, column);
        return c ? styles.value(c->style) : Style{};
    }
    // The titles of row 2 from column B on.
    QStringList titles() const
    {
        QStringList t;
        // Takes every cell of row 2 in column order, so the list starts at column B only when A2
        // has no cell.
        for (const Cell &c : rows.value(2))
            t << c.text;
        return t;
    }
    // A column's width as the spreadsheet shows it, in characters of its
    // default font (7 pixels and 5 of padding): the file stores the padding.
    double shownWidth(int column) const
    {
        const double stored = columnWidths.value(column);
        const double pixels = std::round(stored * 7);
        // The stored width is turned into whole pixels and back into characters. Example: stored
        // 10.7109375 × 7 = 74.98, rounded to 75 pixels, then (75 − 5) / 7 = 10. Widths up to 12
        // pixels have no padding taken off: 7 pixels give 7/12. A column without a width gives 0.
        return pixels <= 12 ? pixels / 12 : (pixels - 5) / 7;
    }
    // The highest row number holding a cell, taken from the ordered map; 0 for an empty sheet.
    int lastRow() const { return rows.isEmpty() ? 0 : rows.lastKey(); }

    // Reads the leading letters as base 26 with A = 1: "AB7" gives 1 × 26 + 2 = 28. It stops at
    // the first non-letter, and a reference with no letters gives 0. Only upper-case letters give
    // these values.
    static int columnOf(QStringView ref)
    {
        int column = 0;
        for (QChar ch : ref) {
            if (!ch.isLetter())
                break;
            column = column * 26 + (ch.unicode() - u'A' + 1);
        }
        return column;
    }
    // Skips the letters and parses the rest: "AB7" gives 7; a tail that is not a number gives 0
    // through toInt.
    static int rowOf(QStringView ref)
    {
        int i = 0;
        while (i < ref.size() && ref[i].isLetter())
            ++i;
        return ref.mid(i).toInt();
    }

private:
    // Shared strings in <si> order; an "s" cell's value is an index into this list.
    QList<QString> m_shared;

    // Stops at the first <sheet> element, so later sheets leave sheetName unchanged.
    void readWorkbook()
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/workbook.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"sheet") {
                sheetName = x.attributes().value(QLatin1String("name")).toString();
                return;
            }
        }
    }

    // Each <si> becomes exactly one entry, its <t> runs joined, so indices stay aligned with the
    // file even for rich-text items.
    void readSharedStrings()
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/sharedStrings.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si")
                m_shared << readText(x, u"si");
        }
    }

    // Concatenates every <t> until the closing element named end, so several runs join into one
    // string; the document's end also stops it.
    static QString readText(QXmlStreamReader &x, QStringView end)
    {
        QString text;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"t")
                text += x.readElementText();
            else if (x.isEndElement() && x.name() == end)
                break;
        }
        return text;
    }

    void readStyles()
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/styles.xml")));
        // Built-in format ids that a cellXfs entry may use without declaring them; numFmt elements
        // in the file add to or replace these.
        QHash<int, QString> formats{{0, QStringLiteral("General")}, {3, QStringLiteral("#,##0")},
                                    {4, QStringLiteral("#,##0.00")}, {49, QStringLiteral("@")}};
        struct Font
        {
            QString name;
            bool bold = false;
            double size = 0;
        };
        QList<Font> fonts;
        QList<QString> fills;
        QList<QString> borders;
        // The latest collection element seen; children are assigned by it, so for example xf
        // elements under cellStyleXfs add no style. End tags do not reset it.
        QString section;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            const auto n = x.name();
            const auto at = x.attributes();
            if (n == u"numFmt")
                formats.insert(at.value(QLatin1String("numFmtId")).toInt(), at.value(QLatin1String("formatCode")).toString());
            else if (n == u"fonts" || n == u"fills" || n == u"borders" || n == u"cellXfs" || n == u"cellStyleXfs")
                section = n.toString();
            else if (section == u"fonts" && n == u"font")
                fonts.append(Font());
            else if (section == u"fonts" && n == u"b")
                fonts.last().bold = true;
            else if (section == u"fonts" && n == u"sz")
                fonts.last().size = at.value(QLatin1String("val")).toDouble();
            else if (section == u"fonts" && n == u"name")
                fonts.last().name = at.value(QLatin1String("val")).toString();
            else if (section == u"fills" && n == u"fill")
                fills.append(QString());
            else if (section == u"fills" && n == u"fgColor")
                fills.last() = at.value(QLatin1String("rgb")).toString();
            else if (section == u"borders" && n == u"border")
                borders.append(QString());
            else if (section == u"borders" && n == u"bottom")
                borders.last() = at.value(QLatin1String("style")).toString();
            else if (section == u"cellXfs" && n == u"xf") {
                // Each cellXfs xf becomes one Style whose font, fill, border and format ids are
                // resolved at this point, against the entries parsed so far.
                Style s;
                s.numberFormat = formats.value(at.value(QLatin1String("numFmtId")).toInt());
                const Font f = fonts.value(at.value(QLatin1String("fontId")).toInt());
                s.fontName = f.name;
                s.bold = f.bold;
                s.fontSize = f.size;
                s.fill = fills.value(at.value(QLatin1String("fillId")).toInt());
                s.bottomBorder = borders.value(at.value(QLatin1String("borderId")).toInt());
                styles << s;
            } else if (section == u"cellXfs" && n == u"alignment") {
                // An <alignment> belongs to the xf just appended, so it updates the last style.
                styles.last().horizontal = at.value(QLatin1String("horizontal")).toString();
                styles.last().vertical = at.value(QLatin1String("vertical")).toString();
            }
        }
    }

    void readSheet()
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/worksheets/sheet1.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            const auto at = x.attributes();
            // A <col> range applies one width to each column in it: min 2, max 4, width 12 sets
            // columns 2, 3 and 4.
            if (x.name() == u"col") {
                for (int c = at.value(QLatin1String("min")).toInt(); c <= at.value(QLatin1String("max")).toInt(); ++c)
                    columnWidths.insert(c, at.value(QLatin1String("width")).toDouble());
            } else if (x.name() == u"row") {
                // Only rows with an explicit ht are recorded, so rows of default height are absent
                // from rowHeights.
                if (at.hasAttribute(QLatin1String("ht")))
                    rowHeights.insert(at.value(QLatin1String("r")).toInt(), at.value(QLatin1String("ht")).toDouble());
            } else if (x.name() == u"c") {
                const QString ref = at.value(QLatin1String("r")).toString();
                Cell c;
                // A cell without a t attribute is a number, the format's default.
                c.type = at.hasAttribute(QLatin1String("t")) ? at.value(QLatin1String("t")).toString() : QStringLiteral("n");
                c.style = at.value(QLatin1String("s")).toInt();
                // Reads the cell's children up to its own end tag: <v> holds the number or the
                // shared index, and <t> holds inline text, with several runs joined.
                while (!x.atEnd()) {
                    x.readNext();
                    if (x.isStartElement() && x.name() == u"v")
                        c.text = x.readElementText();
                    else if (x.isStartElement() && x.name() == u"t")
                        c.text += x.readElementText();
                    else if (x.isEndElement() && x.name() == u"c")
                        break;
                }
                // For shared strings the value read is an index, replaced here by its text; an
                // index outside m_shared gives an empty string.
                if (c.type == u"s")
                    c.text = m_shared.value(c.text.toInt());
                // A later cell with the same reference replaces an earlier one.
                rows[rowOf(ref)].insert(columnOf(ref), c);
            }
        }
    }
};

} // namespace kasolka::testing
