/*
 * Shows a sale's receipt in Qt's print preview, with an added button that writes the same layout
 * to a PDF file. PreviewReceipt picks one page size, A4 for layout 1 or a custom page the size of
 * the receipt paper otherwise, and passes it to savePdf so the preview and the file use the same
 * page. Both paths draw through PrintReceiptLayout and report its core::Error in the error box.
 */
#include "print/ui/receiptpreview.h"

#include "core/error.h"
#include "print/receiptlayouts.h"
#include "widgets/messageboxes.h"

#include <QAction>
#include <QFileDialog>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

namespace kasolka::print {

namespace {

void savePdf(QWidget *parent, const ReceiptSale &sale, int tiskarna, const QPageSize &pageSize)
{
    // An empty document number gives the suggested name uctenka-0.pdf.
    const QString suggested = QStringLiteral("uctenka-%1.pdf").arg(sale.cislo.isEmpty() ? QStringLiteral("0") : sale.cislo);
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Uložit účtenku jako PDF"), suggested,
                                                      QStringLiteral("PDF (*.pdf)"));
    // Cancel in the file dialog gives an empty path, and nothing is written.
    if (path.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(pageSize);
    try {
        PrintReceiptLayout(sale, tiskarna, printer);
    } catch (const core::Error &e) {
        widgets::MessageBoxes::error(parent, e.message());
    }
}

} // namespace

void PreviewReceipt(QWidget *parent, const ReceiptSale &sale, int tiskarna)
{
    // A sale with id 0, or a mode for which ReceiptLayoutOfMode gives 0, opens no window.
    if (sale.id == 0 || ReceiptLayoutOfMode(tiskarna) == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Layouts 2 and 3 on their receipt paper: the page is as long as the receipt.
    const QSizeF paper = ReceiptPaperSize(sale, tiskarna, printer);
    const QPageSize pageSize = ReceiptLayoutOfMode(tiskarna) == 1
                                   ? QPageSize(QPageSize::A4)
                                   : QPageSize(QSizeF(paper.width(), paper.height()), QPageSize::Millimeter,
                                               QStringLiteral("Účtenka"), QPageSize::ExactMatch);
    printer.setPageSize(pageSize);

    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Náhled účtenky"));
    QString failure;
    // The preview calls this on each repaint. An error is stored rather than shown here, and only
    // the last message appears, once the window has closed.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *target) {
        try {
            PrintReceiptLayout(sale, tiskarna, *target);
        } catch (const core::Error &e) {
            failure = e.message();
        }
    });
    // The button goes on the first QToolBar child of the dialog. If none is found, the preview
    // opens without it.
    if (QToolBar *toolBar = dialog.findChild<QToolBar *>()) {
        toolBar->addSeparator();
        QAction *save = toolBar->addAction(QStringLiteral("Uložit jako PDF…"));
        save->setToolTip(QStringLiteral("Uložit účtenku jako soubor PDF"));
        // Capturing by reference holds because the dialog and its actions are gone before this
        // function returns.
        QObject::connect(save, &QAction::triggered, &dialog, [&] { savePdf(&dialog, sale, tiskarna, pageSize); });
    }
    dialog.exec();
    if (!failure.isEmpty())
        widgets::MessageBoxes::error(parent, failure);
}

} // namespace kasolka::print
