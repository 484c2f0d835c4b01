#include "stock/ui/stockwindow.h"

#include "data/tdataeet.h"
#include "print/ui/reportpreview.h"
#include "reports/stockreport.h"

namespace kasolka::stock {

// Reads the cards with a table object of its own: the card list keeps its
// current card and order.
void StockWindow::printReport(int kind, bool preview)
{
    if (kind < 0 || kind > int(reports::StockReportKind::Inventory))
        return;
    const auto reportKind = reports::StockReportKind(kind);
    const reports::StockReport report(*m_data.TableSkladEET, reportKind, m_data.Settings.Firma);
    print::ShowReport(this, report.report(), reports::StockReport::title(reportKind), preview);
}

} // namespace kasolka::stock
