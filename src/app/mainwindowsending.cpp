// The main window's sending to EET: send, send and print, the marked
// sales, the verification.
#include "mainwindow.h"

#include "data/tablemodel.h"
#include "data/tdataeet.h"
#include "eet/bulksending.h"
#include "eet/sendsale.h"
#include "salesgrid.h"
#include "widgets/messageboxes.h"

#include <QItemSelectionModel>
#include <QProgressDialog>

#include <algorithm>

namespace kasolka::app {

namespace {

eet::SendSaleOptions interactiveSending(QWidget *parent, bool verification, bool bulk)
{
    eet::SendSaleOptions options;
    options.verification = verification;
    options.bulk = bulk;
    options.interactive = true;
    options.show = [parent](eet::MessageKind kind, const QString &text) {
        if (kind == eet::MessageKind::Error)
            widgets::MessageBoxes::error(parent, text);
        else
            widgets::MessageBoxes::message(parent, text);
    };
    return options;
}

} // namespace

void MainWindow::sendAndPrintSale()
{
    if (!m_data.SendingSuspended)
        eet::SendSale(m_data, interactiveSending(this, false, false));
    printSale();
}

void MainWindow::sendSale()
{
    // The cashier asks for this sale to go now: it waits for the answer in
    // simplified mode too, as bulk sending does.
    eet::SendSale(m_data, interactiveSending(this, false, true));
}

void MainWindow::verifySending()
{
    eet::SendSale(m_data, interactiveSending(this, true, false));
}

void MainWindow::sendMarkedSales()
{
    if (!widgets::MessageBoxes::question(this, QStringLiteral("Funkce odešle označené tržby, mám pokračovat?")))
        return;

    // The marks as they stand now, by key: the list re-reads as the sales
    // are written, and its positions move with them.
    QList<int> positions;
    for (const QModelIndex &index : Grid->selectionModel()->selectedRows())
        positions.append(index.row());
    std::sort(positions.begin(), positions.end());
    QVariantList keys;
    for (const int position : std::as_const(positions)) {
        if (const data::Row *row = Grid->salesModel()->rowAt(position))
            keys.append(row->key());
    }

    if (!keys.isEmpty()) {
        QProgressDialog progress(this);
        progress.setWindowTitle(QStringLiteral("Odesílání tržeb"));
        progress.setCancelButtonText(QStringLiteral("Zastavit"));
        progress.setRange(0, int(keys.size()));
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setWindowModality(Qt::WindowModal);
        eet::BulkSending bulk(m_data, keys, interactiveSending(this, false, true));
        connect(&progress, &QProgressDialog::canceled, &progress, [&bulk] { bulk.stop(); });
        bulk.onSale = [&progress](qsizetype number, qsizetype count) {
            progress.setLabelText(QStringLiteral("Odesílám %1 z %2").arg(number).arg(count));
            progress.setValue(int(number - 1));
        };
        bulk.run();
        progress.setValue(int(keys.size()));
    }
    widgets::MessageBoxes::message(this, QStringLiteral("Odesílání skončilo."));
}

} // namespace kasolka::app
