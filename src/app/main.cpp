#include "app/startup.h"
#include "core/error.h"
#include "data/tdataeet.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

using namespace kasolka;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kasolka"));

    try {
        app::Startup::ensureDataRoot();
        data::TDataEET dataModule;
        app::Startup::openCompany(dataModule, app::Startup::currentCompany());

        QMainWindow window;
        window.setWindowTitle(app::Startup::mainCaption());
        window.resize(1002, 675);
        auto *label = new QLabel(&window);
        label->setAlignment(Qt::AlignCenter);
        label->setText(QStringLiteral("Firma %1: %2 tržeb")
                           .arg(dataModule.Settings.DataBase)
                           .arg(dataModule.TableEET->recordCount()));
        window.setCentralWidget(label);
        window.show();
        return app.exec();
    } catch (const core::Error &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Kasolka"), e.message());
        return 1;
    }
}
