#include "mainwindow.h"

#include "app/batch.h"
#include "core/error.h"
#include "data/tdataeet.h"
#include "eet/sendsale.h"

#include <QCoreApplication>

#include <cstdio>

namespace kasolka::app {

void MainWindow::OdeslatPrikazRadek()
{
    Batch batch(BatchInput, BatchOutput);
    // Sent whatever SendingSuspended says: the batch's caller asked for it.
    const QString result = batch.run(m_data, [](data::TDataEET &data) {
        eet::SendSaleOptions options;
        return eet::SendSale(data, options);
    });
    // The caller's log shows what the output file says, unless all went well.
    if (!result.isEmpty() && result != u"0;")
        std::fprintf(stderr, "%s\n", result.toUtf8().constData());
}

void MainWindow::runBatch()
{
    BatchInput = m_batch.input;
    BatchOutput = m_batch.output;
    // Let the window show itself fully before the batch blocks it.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    // The caller of a batch reads its error on standard error.
    try {
        OdeslatPrikazRadek();
    } catch (const core::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        ExitCode = -1;
    } catch (...) {
        std::fprintf(stderr, "%s\n", "Dávkové odeslání skončilo neočekávanou chybou.");
        ExitCode = -1;
    }
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace kasolka::app
