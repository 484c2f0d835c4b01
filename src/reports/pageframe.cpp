/*
 * Builds the parts the framed list reports share: the single master row with the company and the
 * print time, the paper with its page header band, and a detail band with one field per column.
 * Headings and values take their positions from the same Column edge, so each heading lines up
 * with its values.
 */
#include "reports/pageframe.h"

namespace kasolka::reports {

using namespace print::report;

MapRows frameValues(const QString &firma, const QDateTime &printedAt)
{
    MapRows rows;
    rows.append({{QStringLiteral("Firma"), firma}, {QStringLiteral("PrintedAt"), printedAt}});
    return rows;
}

void declareFrame(Report &report, const Frame &frame)
{
    // Landscape swaps A4's 210 × 297 mm. frame.width() is the paper width less the two 10 mm
    // margins: 277 or 190.
    report.page.paper = frame.landscape ? QSizeF(297, 210) : QSizeF(210, 297);
    report.page.margins = QMarginsF(10, 10, 10, 10);

    Band header;
    header.kind = Band::Kind::PageHeader;
    header.height = 22;
    auto add = [&](const Element &e) { header.elements.push_back(e); };
    add(Text(frame.title).at(4.2, 2.1).bold(12));
    add(Field(QStringLiteral("Firma")).at(4.2, 8.5).bold(11));
    add(Text(QStringLiteral("Tisk dne:")).sized(10).at(frame.labelX, 2.1));
    add(Field(QStringLiteral("PrintedAt"), Format::DateTime).sized(10).at(frame.labelX + 17, 2.1));
    add(Text(QStringLiteral("Strana:")).sized(10).at(frame.labelX, 6.3));
    add(System(Element::Source::PageNumber).sized(10).at(frame.labelX + 17, 6.3));
    add(Line(0, 14.8, frame.width()));
    for (const Column &c : frame.columns) {
        const Element h = Text(c.heading).bold(8);
        // A heading with its own left edge ignores right alignment. Otherwise it is aligned like
        // the column's values.
        if (c.headingLeft >= 0)
            add(h.at(c.headingLeft, 16.9));
        else
            add(c.right ? h.rightAt(c.edge, 16.9) : h.at(c.edge, 16.9));
    }
    add(Line(0, 20.4, frame.width()));
    report.bands.push_back(std::move(header));
}

Band detailBand(const Frame &frame, const Rows &rows)
{
    Band detail;
    detail.kind = Band::Kind::Detail;
    detail.height = 4.2;
    // The band keeps only a pointer, so `rows` must outlive the report.
    detail.rows = &rows;
    for (const Column &c : frame.columns) {
        const Element v = Field(c.field, c.format);
        if (c.right)
            detail.elements.push_back(v.rightAt(c.edge, 0));
        else if (c.wrapWidth > 0)
            detail.elements.push_back(v.box(c.edge, 0, c.wrapWidth));
        else
            detail.elements.push_back(v.at(c.edge, 0));
    }
    return detail;
}

} // namespace kasolka::reports
