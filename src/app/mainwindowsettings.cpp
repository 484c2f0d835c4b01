#include "mainwindow.h"

#include "widgets/messageboxes.h"

namespace kasolka::app {

void MainWindow::openSettings()
{
    widgets::MessageBoxes::notAvailable(this);
}

} // namespace kasolka::app
