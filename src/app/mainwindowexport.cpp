#include "mainwindow.h"

#include "widgets/messageboxes.h"

namespace kasolka::app {

void MainWindow::exportSales()
{
    widgets::MessageBoxes::notAvailable(this);
}

} // namespace kasolka::app
