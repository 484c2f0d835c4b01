#pragma once

#include "print/report/report.h"
#include "print/report/rows.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace kasolka::reports {

// The page frame the sales overview and the stock reports share: A4 with
// 10 mm margins, on every page a header 22 mm high with the title, the
// company, "Tisk dne:" and "Strana:", a line, the column headings and a
// second line; detail lines 4.2 mm high in 8 pt.

// A column of a list report: its heading and the field it shows, left-
// aligned at `edge` or right-aligned at it (heading, values and sums
// alike, unless the heading has a left edge of its own).
struct Column
{
    QString heading;
    QString field;
    double edge = 0;
    bool right = false;
    print::report::Format format = print::report::Format::Plain;
    double headingLeft = -1; // ≥ 0: the heading left-aligned here
    // > 0: the value wraps within this width, so a long one never
    // overprints the next column (the line grows).
    double wrapWidth = 0;
    bool summed = false;
};

struct Frame
{
    QString title;
    bool landscape = false;
    double labelX = 0; // "Tisk dne:" and "Strana:"; their values 17 mm further right
    std::vector<Column> columns;

    double width() const { return landscape ? 277 : 190; }
};

// The master row of a framed report: "Firma" (the company line) and
// "PrintedAt".
print::report::MapRows frameValues(const QString &firma, const QDateTime &printedAt);

// The report's paper and the page header band.
void declareFrame(print::report::Report &report, const Frame &frame);
// The detail band of the columns over `rows`.
print::report::Band detailBand(const Frame &frame, const print::report::Rows &rows);
// The amount format of the reports: "###,##0.00".
inline constexpr auto kAmount = print::report::Format::Amount;

} // namespace kasolka::reports
