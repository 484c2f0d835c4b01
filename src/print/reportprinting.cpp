/*
 * Prints a report on a high-resolution QPrinter set up from the printer settings and named by the
 * title; ReportEngine::print lays it out and paints it.
 */
#include "print/reportprinting.h"

#include "core/error.h"
#include "print/printersettings.h"
#include "print/report/reportengine.h"

#include <QPrinter>

namespace kasolka::print {

QString noPrinterForReportText()
{
    return QStringLiteral("Není nainstalována žádná tiskárna, sestavu nelze vytisknout.");
}

void PrintReport(const report::Report &report, const tLumoPrinterSettings &settings, const QString &title)
{
    // Throws before any printer is created when the system has none.
    if (!tLumoPrinterSettings::printerAvailable())
        throw core::Error(noPrinterForReportText());
    QPrinter printer(QPrinter::HighResolution);
    settings.applyTo(printer, tLumoPrinterSettings::Pages::Chosen);
    printer.setDocName(title);
    report::ReportEngine(report).print(printer);
}

} // namespace kasolka::print
