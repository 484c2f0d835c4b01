#pragma once

#include "print/report/rows.h"

#include <QDateTime>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

namespace kasolka::print::report {

// A banded report declared as data: bands in print order, each with the
// texts, fields and lines it shows at positions in millimetres (x from the
// left edge of the printable area, y from the top of the band).
// ReportEngine lays it out on pages and paints it.

struct Font
{
    double pointSize = 8;
    bool bold = false;
};

enum class Align { Left, Right, Center };

// How a field's value is written (Czech conventions, whatever the system's
// regional settings).
enum class Format {
    Plain,    // the value's text; a number in the shortest Czech notation
    Amount,   // "###,##0.00": 1 234,50
    DateTime, // 31.12.2022 14:05:09
    Date,     // 31.12.2022
    Time,     // 14:05:09
};

// One thing a band shows: a text (a literal, a field of the band's row, a
// sum, system data) or a horizontal line.
struct Element
{
    enum class Kind { Text, Line };
    enum class Source {
        Literal,    // text
        Field,      // the field `text` of the band's row
        Sum,        // the sum of the field `text` over the detail rows printed so far
        PageNumber, // from 1
        PageCount,
        PrintDate, // the report's printedAt
        PrintTime,
    };

    Kind kind = Kind::Text;
    Source source = Source::Literal;
    QString text;
    Format format = Format::Plain;
    // Left: x is the left edge; Right: x is the right edge (of the box when
    // width is set, else of the text); Center: centred over width from x.
    double x = 0;
    double y = 0;
    double width = 0;  // a line's length; a text's box width (0: as wide as the text)
    double height = 0; // a text box's least height; the box grows with its lines
    Align align = Align::Left;
    // Word-wrapped within width (a word longer than the box is broken, never
    // cut); the band grows, and what lies below the box moves down with it.
    bool wrap = false;
    Font font;

    // Declaration helpers: Text("Celkem:").at(0.8, 2.1).bold(10)
    Element at(double ax, double ay) const;
    Element rightAt(double right, double ay) const;
    Element centred(double ax, double ay, double w) const;
    Element box(double ax, double ay, double w, double h = 0) const; // word-wrapped
    Element bold(double pointSize) const;
    Element sized(double pointSize) const; // regular weight
    Element withFormat(Format f) const;
};

Element Text(const QString &text);
Element Field(const QString &name, Format format = Format::Plain);
Element Sum(const QString &name, Format format = Format::Amount);
Element System(Element::Source source);
Element Line(double x, double y, double length);

struct Band
{
    enum class Kind {
        PageHeader, // at the top of every page, with its attached bands
        Once,       // once, on the master row
        Detail,     // once for every row of `rows`
    };

    Kind kind = Kind::Once;
    double height = 0; // the least height; the band grows with its contents
    std::vector<Element> elements;
    // Whether the band prints (for a detail band: for the given row; −1 is
    // the empty row). Null: always. A band that does not print still lets
    // its attached bands print.
    std::function<bool(int row)> printIf;
    const Rows *rows = nullptr; // Detail: the rows it runs over
    bool printWhenEmpty = false; // Detail without rows: once with empty values
    // Printed right below this band (below each row of a detail band).
    std::vector<Band> attached;
};

struct PageSetup
{
    QSizeF paper{210, 297};            // mm
    QMarginsF margins{10, 10, 10, 10}; // mm: left, top, right, bottom
    // The paper is a roll: the page ends where the report ends (as one
    // page, up to the longest page a PDF can carry).
    bool roll = false;
};

struct Report
{
    PageSetup page;
    std::vector<Band> bands;
    const Rows *master = nullptr; // row 0 is what the Once bands print
    QDateTime printedAt;          // for PrintDate and PrintTime; invalid: now
};

} // namespace kasolka::print::report
