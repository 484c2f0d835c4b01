#pragma once

#include "print/receiptsale.h"
#include "print/report/report.h"
#include "print/report/rows.h"

#include <QSizeF>

class QPagedPaintDevice;
class QPaintDevice;
class QPrinter;

namespace kasolka::print {

// The page layouts of a receipt: layout 1 for a page printer (A4), layout
// 2 for an 80 mm and layout 3 for a 58 mm graphic receipt printer, chosen
// by the print mode "Tiskarna" 0, 2 and 3. Layouts 2 and 3 are laid out on
// A4 with the receipt printer's left margin "LevyOkraj"; on paper narrower
// than A4 (a roll) the page ends where the receipt ends.

// The layout (1–3) of a print mode, 0 for a mode that prints no layout.
int ReceiptLayoutOfMode(int tiskarna);

// The VAT text an item prints in a layout: the class of the first letter
// of `typ` with the rate of the sale's period, "BEZ DPH" and the drawing
// classes for a non-payer, nothing for an empty or unknown class. Layout 1
// prints a payer's `typ` as stored.
QString ReceiptItemVatText(const ReceiptSale &sale, const QString &typ, int layout);

// A receipt prepared for printing in one layout: the values it prints and
// the report declared over them. Not copyable (the report refers to its
// rows).
class ReceiptReport
{
public:
    // paperWidth: the roll's width in mm, 0 for A4.
    ReceiptReport(const ReceiptSale &sale, int layout, double paperWidth = 0);
    ReceiptReport(const ReceiptReport &) = delete;
    ReceiptReport &operator=(const ReceiptReport &) = delete;

    const report::Report &report() const { return m_report; }
    const report::MapRows &values() const { return m_master; }
    const report::MapRows &items() const { return m_items; }

private:
    void prepare(const ReceiptSale &sale);
    void declareLayout1();
    void declareLayout2();
    void declareLayout3();

    int m_layout;
    report::MapRows m_master;
    report::MapRows m_items;
    report::Report m_report;
    // Band conditions of the sale.
    bool m_pkpBand = false;
    bool m_eetBand = false;
    bool m_textBand = false;
    bool m_vatBand = false;
    bool m_printDicLabel = true;
};

// The receipt printer's paper for layouts 2 and 3 (80 and 58 mm wide, wider
// when "LevyOkraj" needs it) as long as the sale's receipt; A4 for layout 1.
QSizeF ReceiptPaperSize(const ReceiptSale &sale, int tiskarna, const QPaintDevice &device);

// Prints the sale in the layout of the print mode on the device as it is
// set up (printer, copies); the device's paper width decides between A4
// and a roll. A sale with id 0 or a mode without a layout prints nothing.
// Throws core::Error when the device cannot be printed on.
void PrintReceiptLayout(const ReceiptSale &sale, int tiskarna, QPagedPaintDevice &device);
void PrintReceiptLayout(const ReceiptSale &sale, int tiskarna, QPrinter &printer);

} // namespace kasolka::print
