#include "mainwindow.h"

#include "app/settingsdialog.h"
#include "widgets/application.h"

namespace kasolka::app {

void MainWindow::openSettings()
{
    widgets::Application::guard([this] {
        SettingsDialog dialog(m_data, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The settings are in force at once.
        updatePreviewAction();
        updatePrintingAvailable();
    }, this);
}

} // namespace kasolka::app
