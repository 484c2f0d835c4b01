/*
 * Picks the receipt's output from the mode number. Mode 1 goes out as ESC/POS bytes when a target
 * is set, otherwise as text on a QPrinter set up by tLumoPrinterSettings. Modes 0, 2 and 3 print a
 * graphic layout on a QPrinter.
 */
#include "print/printbymode.h"

#include "core/error.h"
#include "print/escpos.h"
#include "print/printersettings.h"
#include "print/receiptlayouts.h"
#include "print/textreceipt.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace kasolka::print {

void PrintByMode(const ReceiptSale &sale, int tiskarna, const tLumoPrinterSettings &printer,
                 const QString &escPosTarget)
{
    if (sale.id == 0)
        return;
    switch (tiskarna) {
    case 1: {
        if (!escPosTarget.trimmed().isEmpty()) {
            // The copy count comes from the printer settings even though the bytes bypass them.
            // applyTo below throws when no printer is usable.
            SendEscPos(EscPosReceipt(TextReceiptLines(sale), printer.copies()), escPosTarget.trimmed());
            return;
        }
        QPrinter device(QPrinter::HighResolution);
        printer.applyTo(device);
        PrintTextReceipt(sale, device);
        return;
    }
    case 0:
    case 2:
    case 3: {
        QPrinter device(QPrinter::HighResolution);
        if (sale.vybratTiskarnu) {
            printer.applyTo(device);
        } else {
            // The system's default printer, one copy.
            const QPrinterInfo standard = QPrinterInfo::defaultPrinter();
            // If printers are installed but none is marked default, the QPrinter keeps its own
            // printer name instead of failing.
            if (standard.isNull() && QPrinterInfo::availablePrinterNames().isEmpty())
                throw core::Error(tLumoPrinterSettings::noPrinterText());
            if (!standard.isNull())
                device.setPrinterName(standard.printerName());
            device.setCopyCount(1);
        }
        PrintReceiptLayout(sale, tiskarna, device);
        return;
    }
    default:
        return;
    }
}

bool CanPrintByMode(int tiskarna, const QString &escPosTarget)
{
    // Only mode 1 can bypass installed printers. Every other mode, including those that print
    // nothing, needs a printer installed.
    if (tiskarna == 1 && !escPosTarget.trimmed().isEmpty())
        return true;
    return tLumoPrinterSettings::printerAvailable();
}

} // namespace kasolka::print
