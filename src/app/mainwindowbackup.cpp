#include "mainwindow.h"

#include "widgets/messageboxes.h"

namespace kasolka::app {

void MainWindow::backupData()
{
    widgets::MessageBoxes::notAvailable(this);
}

void MainWindow::restoreData()
{
    widgets::MessageBoxes::notAvailable(this);
}

void MainWindow::reindexData()
{
    widgets::MessageBoxes::notAvailable(this);
}

void MainWindow::backupAtExit()
{
}

} // namespace kasolka::app
