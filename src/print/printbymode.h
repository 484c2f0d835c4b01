#pragma once

#include "print/receiptsale.h"

namespace kasolka::print {

class tLumoPrinterSettings;

// Prints a sale's receipt by the print mode "Tiskarna": 0 the page receipt
// for a normal printer, 1 the text receipt, 2 and 3 the receipts of the
// 80 mm and 58 mm graphic receipt printers; any other mode prints nothing.
// The text receipt always prints on the receipt printer of `printer`, or
// goes as ESC/POS bytes to `escPosTarget` when that is set; the page
// receipts use the receipt printer only while "VybratTiskarnu" holds, the
// system's default printer otherwise. A sale with id 0 prints nothing.
// Throws core::Error with a Czech text when there is no printer to print
// on, the chosen one is gone or printing fails: a receipt that was not
// printed never passes for printed.
void PrintByMode(const ReceiptSale &sale, int tiskarna, const tLumoPrinterSettings &printer,
                 const QString &escPosTarget);

// A receipt of this mode can be printed now: a printer is installed, or
// the text receipt goes straight to an ESC/POS printer.
bool CanPrintByMode(int tiskarna, const QString &escPosTarget);

} // namespace kasolka::print
