#include "stock/ui/stockwindow.h"

#include "widgets/messageboxes.h"

namespace kasolka::stock {

void StockWindow::printReport(int kind, bool preview)
{
    Q_UNUSED(kind);
    Q_UNUSED(preview);
    widgets::MessageBoxes::notAvailable(this);
}

void StockWindow::exportCards()
{
    widgets::MessageBoxes::notAvailable(this);
}

} // namespace kasolka::stock
