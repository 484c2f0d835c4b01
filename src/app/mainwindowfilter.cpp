#include "mainwindow.h"

#include "widgets/messageboxes.h"

namespace kasolka::app {

void MainWindow::setSalesFilter()
{
    widgets::MessageBoxes::notAvailable(this);
}

void MainWindow::clearSalesFilter()
{
    widgets::MessageBoxes::notAvailable(this);
}

} // namespace kasolka::app
