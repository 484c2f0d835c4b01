/*
 * Builds the sales overview report over its own copy of the sales table: the same definition,
 * index and filter, opened afresh. A VAT payer gets landscape columns with a base and VAT per
 * rate, and a non-payer gets portrait columns with wrapped text. Detail values are read through
 * Rows, which blanks near-zero amounts, and a summary band sums each summed column.
 */
#include "reports/salesoverviewreport.h"

#include "reports/pageframe.h"

#include <cmath>

namespace kasolka::reports {

using namespace print::report;

namespace {

// An amount this small prints as a blank cell.
constexpr double kZero = 0.00001;

// A left-aligned column. A non-zero `wrap` boxes its values to that width.
Column text(const char *heading, const char *field, double left, Format format = Format::Plain, double wrap = 0)
{
    Column c{QString::fromUtf8(heading), QString::fromLatin1(field), left};
    c.format = format;
    c.wrapWidth = wrap;
    return c;
}

Column amount(const char *heading, const char *field, double right)
{
    // Right-aligned at `right`, in the amount format, and summed in the CELKEM line.
    Column c{QString::fromUtf8(heading), QString::fromLatin1(field), right, true, kAmount};
    c.summed = true;
    return c;
}

Frame payerFrame()
{
    Frame f{SalesOverviewReport::title(), true, 222.2, {}};
    f.columns = {
        text("Datum", "Datum", 2.1, Format::DateTime),
        text("Doklad", "Cislo", 33.9),
        amount("Tržba zákl", "Zaklad1", 63),
        amount("DPH zákl", "DPH1", 79),
        amount("Tržba sn1", "Zaklad2", 95),
        amount("DPH sn1", "DPH2", 111),
        amount("Tržba sn2", "Zaklad3", 126.6),
        amount("DPH sn2", "DPH3", 142.8),
        amount("Osvob.", "Osvobozeno", 158.2),
        amount("Cest.sl.", "CestSluzba", 175.5),
        amount("Použ.z.1", "PouzZbozi1", 190.8),
        amount("Použ.z.2", "PouzZbozi2", 207.8),
        amount("Použ.z.3", "PouzZbozi3", 222.6),
        amount("K čerpání", "KNaslCerpani", 238.8),
        amount("Čerpání", "NaslCerpani", 255.7),
        amount("Celkem", "Celkem", 274.8),
    };
    return f;
}

// The text and the document number wrap before the next column: the text
// ends where the widest total (99 999 999,99) would begin.
Frame nonPayerFrame()
{
    Frame f{SalesOverviewReport::title(), false, 133.3, {}};
    f.columns = {
        text("Datum", "Datum", 2.1, Format::DateTime),
        text("Doklad", "Cislo", 33.9, Format::Plain, 16.4),
        text("Text", "Text", 50.8, Format::Plain, 76),
        amount("Tržba", "Celkem", 147.5),
        amount("K čerpání", "KNaslCerpani", 168.6),
        amount("Čerpání", "NaslCerpani", 187.7),
    };
    return f;
}

} // namespace

SalesOverviewReport::Rows::Rows(const data::Table &table, QSet<QString> blankZero)
    : m_rows(table), m_blankZero(std::move(blankZero))
{
}

QVariant SalesOverviewReport::Rows::value(int row, const QString &field) const
{
    QVariant v = m_rows.value(row, field);
    // Only the listed fields are blanked. A value within 0.00001 of zero, such as -0.000004,
    // prints as an empty cell.
    if (m_blankZero.contains(field) && std::fabs(v.toDouble()) <= kZero)
        return QVariant();
    return v;
}

SalesOverviewReport::SalesOverviewReport(const data::Table &sales, const QString &firma, bool platceDPH,
                                         const QDateTime &printedAt)
    : m_platceDPH(platceDPH)
    , m_table(sales.connection(), sales.def())
{
    // The index, filter and filtered flag are copied so that the report lists the rows the
    // caller's table selects, in its order.
    m_table.setIndexName(sales.indexName());
    m_table.setFilter(sales.filter(), sales.filterValues(), sales.filterText());
    m_table.setFiltered(sales.filtered());
    m_table.open();

    const Frame frame = platceDPH ? payerFrame() : nonPayerFrame();
    QSet<QString> blankZero;
    for (const Column &c : frame.columns) {
        // Celkem is left out, so it prints even when it is zero.
        if (c.format == kAmount && c.field != QLatin1String("Celkem"))
            blankZero.insert(c.field);
    }
    m_rows = std::make_unique<Rows>(m_table, blankZero);
    m_master = frameValues(firma, printedAt);
    // The report points at m_master and at the Rows behind m_rows, so it is usable only while this
    // object lives.
    m_report.master = &m_master;
    m_report.printedAt = printedAt;
    declareFrame(m_report, frame);

    Band detail = detailBand(frame, *m_rows);
    if (platceDPH) {
        Band textLine;
        textLine.kind = Band::Kind::Once;
        // For a payer, each sale's text gets a 7 pt line of its own under its detail line, boxed
        // to the frame's width so that it wraps. printIf drops the line when the text is empty.
        textLine.elements.push_back(Field(QStringLiteral("Text")).sized(7).box(2.1, 0, frame.width() - 2.1));
        const Rows *rows = m_rows.get();
        textLine.printIf = [rows](int row) { return !rows->value(row, QStringLiteral("Text")).toString().isEmpty(); };
        detail.attached.push_back(std::move(textLine));
    }
    m_report.bands.push_back(std::move(detail));

    Band summary;
    summary.kind = Band::Kind::Once;
    summary.height = 5.3;
    // A rule across the width, then CELKEM and, 1.1 mm below the rule, each summed column's total
    // right-aligned at its edge.
    summary.elements.push_back(Line(0, 0, frame.width()));
    summary.elements.push_back(Text(QStringLiteral("CELKEM")).bold(8).at(2.1, 1.1));
    for (const Column &c : frame.columns) {
        if (c.summed)
            summary.elements.push_back(Sum(c.field).bold(8).rightAt(c.edge, 1.1));
    }
    m_report.bands.push_back(std::move(summary));
}

} // namespace kasolka::reports
