#pragma once

#include "print/report/report.h"

#include <QString>

class QWidget;

namespace kasolka::print {

// The print path of the reports (the sales overview, the stock reports).
//
// Preview: a window that shows the report one page at a time, laid out
// when it is shown (the first page of a report of a million rows shows at
// once; the pages before a page are laid out again, never kept), with
// "Tisk…" to print it. Print: the print dialog on printer settings of this
// print alone (the system's default printer; the receipt printer stays as
// chosen): printer, copies, paper source, page range; Cancel prints
// nothing. Without a printer the message that there is none. Errors of
// printing are shown in the error box. Modal; the report and its rows must
// outlive the call, which releases everything it made on every path.
void ShowReport(QWidget *parent, const report::Report &report, const QString &title, bool preview);

} // namespace kasolka::print
