#pragma once

#include "core/czechtime.h"
#include "data/table.h"
#include "print/report/report.h"
#include "print/report/rows.h"
#include "reports/tablerows.h"

#include <QDateTime>

#include <memory>

namespace kasolka::reports {

// The stock reports of the stock window's menu "Tisky", in its order: the
// card overview with the five selling prices, and the shared layout in
// its three kinds, the cards below their minimum, the cards below their
// maximum with what is missing to it, and the inventory (every card, the
// counted quantity and its difference to the stock).
enum class StockReportKind { CardOverview, BelowMinimum, UpToMaximum, Inventory };

// One stock report over a table object of its own on SkladEET, in the
// order the cards were stored. The card overview copies the filter of the
// stock window's card table (nothing filters it today); the kinds of the
// shared layout select with their own condition. Quantities are compared
// and their differences (`RozdilMin` = `NaSkl` − `MinMnoz`, `RozdilMax` =
// `MaxMnoz` − `NaSkl`, `RozdilInv` = `Inventura` − `NaSkl`) computed at six
// decimals (data/stockreportconditions.h), never in binary floating
// point. A report is printed even when no card qualifies. The cards'
// table must be open; errors of reading are core::Error.
class StockReport
{
public:
    StockReport(const data::Table &cards, StockReportKind kind, const QString &firma,
                const QDateTime &printedAt = core::pragueNow());
    StockReport(const StockReport &) = delete;
    StockReport &operator=(const StockReport &) = delete;

    const print::report::Report &report() const { return m_report; }
    static QString title(StockReportKind kind);

private:
    data::Table m_table;
    std::unique_ptr<TableRows> m_rows;
    print::report::MapRows m_master;
    print::report::Report m_report;
};

} // namespace kasolka::reports
