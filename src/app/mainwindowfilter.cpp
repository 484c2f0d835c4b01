/*
 * Sets and clears the sales table's filter from the main window. Both do nothing while the table
 * is closed, and both refresh the sale actions afterwards because the rows shown change.
 */
#include "mainwindow.h"

#include "data/salesfilter.h"
#include "data/tdataeet.h"
#include "sale/ui/salesfilterdialog.h"

namespace kasolka::app {

void MainWindow::setSalesFilter()
{
    data::Table *sales = m_data.TableEET;
    if (!sales->isOpen())
        return;
    data::SalesFilter filter;
    if (!sale::EditSalesFilter(this, &filter))
        return;
    filter.applyTo(*sales);
    applySaleActionStates();
}

void MainWindow::clearSalesFilter()
{
    data::Table *sales = m_data.TableEET;
    if (!sales->isOpen())
        return;
    data::clearSalesFilter(*sales);
    applySaleActionStates();
}

} // namespace kasolka::app
