#include "mainwindow.h"

#include "widgets/messageboxes.h"

namespace kasolka::app {

void MainWindow::printSalesOverview()
{
    widgets::MessageBoxes::notAvailable(this);
}

void MainWindow::previewSalesOverview()
{
    widgets::MessageBoxes::notAvailable(this);
}

} // namespace kasolka::app
