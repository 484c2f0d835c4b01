#pragma once

#include "print/receiptsale.h"

class QWidget;

namespace kasolka::print {

// Shows the sale's receipt in the layout of the print mode (0, 2, 3) in
// Qt's print preview window (zoom, print) with a button that saves it as a
// PDF file. Layouts 2 and 3 are shown on a receipt-sized page. Modal;
// errors of printing and saving are shown in the error box.
void PreviewReceipt(QWidget *parent, const ReceiptSale &sale, int tiskarna);

} // namespace kasolka::print
