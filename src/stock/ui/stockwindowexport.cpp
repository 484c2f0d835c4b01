#include "stock/ui/stockwindow.h"

#include "data/tdataeet.h"
#include "reports/ui/spreadsheetexportdialog.h"

namespace kasolka::stock {

namespace {

// The stock cards go to the sheet without their key.
class tMujExportCallback
{
public:
    static bool filter(const data::Table &, const data::ColumnDef &field)
    {
        return field.name.compare(QLatin1String("IdSkladEET"), Qt::CaseInsensitive) != 0;
    }
};

} // namespace

void StockWindow::exportCards()
{
    reports::SpreadsheetExportDialog::exportTable(this, *m_data.TableSkladEET, QStringLiteral("Sklad"),
                                                  &tMujExportCallback::filter);
}

} // namespace kasolka::stock
