#pragma once

#include "print/report/report.h"

#include <QString>

namespace kasolka::print {

class tLumoPrinterSettings;

// The Czech text of a report that cannot be printed for want of a printer.
QString noPrinterForReportText();

// Prints a report (the sales overview, a stock report) on the printer of
// `settings`: its printer, copies, paper source and the pages chosen in
// the print dialog, as a job named `title`. Throws core::Error with a
// Czech text when the system has no printer (noPrinterForReportText), the
// chosen one is gone, or the printer refuses the job; a report that was
// not printed never passes for printed.
void PrintReport(const report::Report &report, const tLumoPrinterSettings &settings, const QString &title);

} // namespace kasolka::print
