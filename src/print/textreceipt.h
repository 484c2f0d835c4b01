#pragma once

#include "print/receiptsale.h"

#include <QStringList>

class QPrinter;

// The text receipt: the sale as lines of fixed-pitch text, for receipt
// printers that print lines (print mode 1), drawn on a QPrinter or sent as
// ESC/POS bytes (escpos.h).
namespace kasolka::print {

// The width of the receipt in characters: rules, and the company's name,
// address and footer wrapped to it.
inline constexpr int kTextReceiptWidth = 42;

// The lines of the receipt, top to bottom; an empty line keeps its place.
// A sale with id 0 gives no lines.
//
// Header: the document title and number, date, company name and address
// (wrapped at kTextReceiptWidth), DIČ and EET mode, establishment and till,
// BKP, FIK, the sale's text (wrapped at 40, at least three lines), a rule.
// Then two lines per item: text, quantity and unit; unit price, line total
// and the VAT class text. An item text longer than its column wraps onto
// lines of its own below the first, in the same column; a quantity wider
// than its 8 places takes the room from the text column. Numbers are never
// cut. Then the total, for a VAT payer without "RekapDPH" a line per rate
// with its base and VAT, the PKP of a sale without FIK, and the footer text.
QStringList TextReceiptLines(const ReceiptSale &sale);

// Prints the lines on `printer`: a fixed-pitch font (DejaVu Sans Mono, 10 pt
// or smaller so that the longest line fits the page's width), one line per
// line height (the height of the font × 1.1), the first line of every page
// one line height below its top. Copies are the printer's own (QPrinter's
// copy count). A sale with id 0 prints nothing.
// Throws core::Error when the printer cannot be opened or refuses a page.
void PrintTextReceipt(const ReceiptSale &sale, QPrinter &printer);

} // namespace kasolka::print
