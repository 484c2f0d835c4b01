#include "mainwindow.h"

#include "data/tdataeet.h"
#include "reports/ui/spreadsheetexportdialog.h"

namespace kasolka::app {

namespace {

// The fields of the sales left out of the sheet: the key, the marks of
// sending and the messages sent and received.
class tMujExportCallback
{
public:
    static bool filter(const data::Table &, const data::ColumnDef &field)
    {
        static const QStringList leftOut{QStringLiteral("IdPokladnaEET"), QStringLiteral("PrvniZaslani"),
                                         QStringLiteral("CenaSDPH"), QStringLiteral("XML"), QStringLiteral("XMLResp")};
        return !leftOut.contains(field.name, Qt::CaseInsensitive);
    }
};

} // namespace

void MainWindow::exportSales()
{
    reports::SpreadsheetExportDialog::exportTable(this, *m_data.TableEET, QStringLiteral("Přehled tržeb"),
                                                  &tMujExportCallback::filter);
}

} // namespace kasolka::app
