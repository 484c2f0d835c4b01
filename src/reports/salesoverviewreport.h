#pragma once

#include "core/czechtime.h"
#include "data/table.h"
#include "print/report/report.h"
#include "print/report/rows.h"
#include "reports/tablerows.h"

#include <QDateTime>
#include <QSet>

namespace kasolka::reports {

// "Přehled tržeb": the sales the main list shows, one line a sale, with
// sums at the end. A VAT payer's overview is a landscape page with every
// amount column of the sale (the sale's text, when it has one, on a line
// of its own in 7 pt); a non-payer's a portrait page with the total and
// the two drawing columns. Zero amounts print blank, `Celkem` always; the
// sums ("CELKEM") run over every amount column, `Celkem` included, exact
// in core::Money.
//
// The report reads a table object of its own with the list's filter (its
// condition and bound values, never the filter's text read again), its
// filter switch and its index tag, so it lists the same sales in the same
// order and never moves the list. The rows are read page by page while
// the report is printed. The list's table must be open; errors of reading
// are core::Error.
class SalesOverviewReport
{
public:
    SalesOverviewReport(const data::Table &sales, const QString &firma, bool platceDPH,
                        const QDateTime &printedAt = core::pragueNow());
    SalesOverviewReport(const SalesOverviewReport &) = delete;
    SalesOverviewReport &operator=(const SalesOverviewReport &) = delete;

    const print::report::Report &report() const { return m_report; }
    bool landscape() const { return m_platceDPH; }
    static QString title() { return QStringLiteral("Přehled tržeb"); }

private:
    // The sales with the amounts that print blank when they are zero.
    class Rows : public print::report::Rows
    {
    public:
        Rows(const data::Table &table, QSet<QString> blankZero);
        int count() const override { return m_rows.count(); }
        QVariant value(int row, const QString &field) const override;

    private:
        TableRows m_rows;
        QSet<QString> m_blankZero;
    };

    bool m_platceDPH;
    data::Table m_table;
    std::unique_ptr<Rows> m_rows;
    print::report::MapRows m_master;
    print::report::Report m_report;
};

} // namespace kasolka::reports
