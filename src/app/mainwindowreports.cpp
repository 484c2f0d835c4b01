#include "mainwindow.h"

#include "data/tdataeet.h"
#include "print/ui/reportpreview.h"
#include "reports/salesoverviewreport.h"

namespace kasolka::app {

namespace {

// The overview reads the list's sales with a table object of its own: the
// list keeps its current sale. The layout follows "PlatceDPH" as it is now.
void showSalesOverview(QWidget *parent, data::TDataEET &data, bool preview)
{
    const reports::SalesOverviewReport overview(*data.TableEET, data.Settings.Firma, data.Settings.PlatceDPH);
    print::ShowReport(parent, overview.report(), reports::SalesOverviewReport::title(), preview);
}

} // namespace

void MainWindow::printSalesOverview()
{
    showSalesOverview(this, m_data, false);
}

void MainWindow::previewSalesOverview()
{
    showSalesOverview(this, m_data, true);
}

} // namespace kasolka::app
