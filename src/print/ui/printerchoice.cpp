#include "print/ui/printerchoice.h"

#include "print/printersettings.h"
#include "widgets/messageboxes.h"

#include <QPrintDialog>
#include <QPrinter>

namespace kasolka::print {

namespace {

// Shown instead of a dialog when the system has no printer to choose.
const QString kNoPrinter = QStringLiteral("Není nainstalována žádná tiskárna, tiskárnu nelze vybrat.");
const QString kChooseAtStart = QStringLiteral("Nyní vyberte tiskárnu, na kterou se budou tisknout paragony.");

bool modeHasChoice(int tiskarna)
{
    return tiskarna >= 0 && tiskarna <= 3;
}

// The receipt printer's dialog; pages with the page range, without it
// only the printer and copies. The file output is not offered: a receipt
// goes to a printer (the preview saves it as PDF).
bool runDialog(QWidget *parent, QPrinter &printer, bool pages)
{
    QPrintDialog dialog(&printer, parent);
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintShowPageSize;
    if (pages) {
        options |= QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection;
        dialog.setMinMax(1, 9999);
        if (printer.printRange() == QPrinter::PageRange)
            dialog.setPrintRange(QAbstractPrintDialog::PageRange);
    }
    dialog.setOptions(options);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

bool Choose(QWidget *parent, tLumoPrinterSettings &settings)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!settings.prepareChoice(printer))
        return false;
    if (!runDialog(parent, printer, true))
        return false;
    settings.takeChoice(printer, true);
    return true;
}

bool SetupPrinter(QWidget *parent, tLumoPrinterSettings &settings)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!settings.prepareChoice(printer))
        return false;
    // Qt's dialog moves its printer as the cashier picks one in the list,
    // OK or not; Cancel leaves the printer the dialog opened on (the
    // default one when the chosen printer is gone).
    QPrinter opened(QPrinter::HighResolution);
    settings.prepareChoice(opened);
    const bool ok = runDialog(parent, printer, false);
    settings.takeChoice(ok ? printer : opened, false);
    return ok;
}

bool ChooseReceiptPrinter(QWidget *parent, tLumoPrinterSettings &settings, int tiskarna, bool &vybratTiskarnu)
{
    if (!modeHasChoice(tiskarna))
        return false;
    if (!tLumoPrinterSettings::printerAvailable()) {
        widgets::MessageBoxes::information(parent, kNoPrinter);
        return false;
    }
    if (tiskarna == 1)
        return SetupPrinter(parent, settings);
    const bool ok = Choose(parent, settings);
    vybratTiskarnu = true;
    return ok;
}

void AskForReceiptPrinterAtStart(QWidget *parent, tLumoPrinterSettings &settings, int tiskarna, bool &vybratTiskarnu)
{
    if (!modeHasChoice(tiskarna))
        return;
    if (tLumoPrinterSettings::printerAvailable())
        widgets::MessageBoxes::message(parent, kChooseAtStart);
    ChooseReceiptPrinter(parent, settings, tiskarna, vybratTiskarnu);
}

} // namespace kasolka::print
