/*
 * Keeps the receipt printer choice: printer name, copies, paper bin as a report-layout position,
 * and page range. refresh reads the system's default printer and its starting paper source.
 * applyTo writes the stored choice onto a QPrinter and throws when no usable printer exists.
 * prepareChoice fills a QPrinter before the user edits it, and takeChoice reads the result back.
 */
#include "print/printersettings.h"

#include "core/error.h"

#include <QPrinterInfo>

#include <array>

namespace kasolka::print {

namespace {

// The report layouts' paper source numbers, by position. Qt numbers its
// sources as the Windows bins less one, but the cassette is its own value.
constexpr std::array<QPrinter::PaperSource, 14> kBins{
    QPrinter::OnlyOne,       QPrinter::OnlyOne,       QPrinter::Lower,         QPrinter::Middle,
    QPrinter::Manual,        QPrinter::Envelope,      QPrinter::EnvelopeManual, QPrinter::Auto,
    QPrinter::Tractor,       QPrinter::SmallFormat,   QPrinter::LargeFormat,   QPrinter::LargeCapacity,
    QPrinter::Cassette,      QPrinter::Cassette,
};

// The system's default printer, else the first; empty without printers.
QString systemPrinter()
{
    const QString name = QPrinterInfo::defaultPrinterName();
    if (!name.isEmpty())
        return name;
    const QStringList names = QPrinterInfo::availablePrinterNames();
    return names.isEmpty() ? QString() : names.first();
}

} // namespace

tLumoPrinterSettings::tLumoPrinterSettings()
{
    refresh();
}

bool tLumoPrinterSettings::printerAvailable()
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

int tLumoPrinterSettings::printerIndex() const
{
    if (m_printerName.isEmpty())
        return -1;
    // indexOf also gives -1 when the stored printer is no longer installed, which is how
    // prepareChoice notices a removed printer.
    return int(QPrinterInfo::availablePrinterNames().indexOf(m_printerName));
}

void tLumoPrinterSettings::setCopies(int copies)
{
    m_copies = std::max(copies, 1);
}

void tLumoPrinterSettings::setPageRange(int first, int last)
{
    m_firstPage = std::max(first, 0);
    // Negative values clamp to 0, and a first page of 0 means applyTo prints all pages.
    m_lastPage = std::max(last, 0);
}

void tLumoPrinterSettings::refresh()
{
    m_printerName = systemPrinter();
    // With no printers the name is emptied, but the previous bin is kept.
    if (m_printerName.isEmpty())
        return;
    // The source a new print job of this printer starts with.
    const QPrinter printer(QPrinterInfo::printerInfo(m_printerName));
    m_outputBin = binOfSource(printer.paperSource());
}

QString tLumoPrinterSettings::printerToUse() const
{
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (names.isEmpty())
        throw core::Error(noPrinterText());
    if (m_printerName.isEmpty())
        return systemPrinter();
    if (!names.contains(m_printerName))
        throw core::Error(printerGoneText(m_printerName));
    return m_printerName;
}

void tLumoPrinterSettings::applyTo(QPrinter &printer, Pages pages) const
{
    const QString name = printerToUse();
    // Clearing the file name and forcing native format stops a QPrinter set for file output from
    // writing to that file instead of the printer.
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(name);
    printer.setCopyCount(m_copies);
    printer.setPaperSource(sourceOfBin(m_outputBin));
    // Example: first 3 and last 0 print pages 3 to 9999. First 5 and last 2 print only page 5,
    // since the end is raised to the start.
    if (pages == Pages::Chosen && m_firstPage > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        // A range without its last page runs to the end.
        printer.setFromTo(m_firstPage, m_lastPage > 0 ? std::max(m_firstPage, m_lastPage) : 9999);
    } else {
        printer.setPrintRange(QPrinter::AllPages);
        printer.setFromTo(0, 0);
    }
}

bool tLumoPrinterSettings::prepareChoice(QPrinter &printer) const
{
    if (!printerAvailable())
        return false;
    if (printerIndex() >= 0) {
        applyTo(printer, Pages::Chosen);
        return true;
    }
    // The chosen printer is gone: the dialog opens on the default one.
    tLumoPrinterSettings fallback = *this;
    // The copy keeps copies, bin and page range and replaces only the printer name; the stored
    // settings stay unchanged.
    fallback.m_printerName = systemPrinter();
    fallback.applyTo(printer, Pages::Chosen);
    return true;
}

void tLumoPrinterSettings::takeChoice(const QPrinter &printer, bool withPages)
{
    // An empty printer name keeps the earlier printer and bin, but copies are still read and
    // clamped to at least 1.
    if (!printer.printerName().isEmpty()) {
        m_printerName = printer.printerName();
        m_outputBin = binOfSource(printer.paperSource());
    }
    setCopies(printer.copyCount());
    if (!withPages)
        return;
    if (printer.printRange() == QPrinter::PageRange)
        setPageRange(printer.fromPage(), printer.toPage());
    else
        setPageRange(0, 0);
}

int tLumoPrinterSettings::binOfSource(QPrinter::PaperSource source)
{
    for (size_t i = 0; i < kBins.size(); ++i) {
        // The first match wins, so duplicated sources map to the lower position: OnlyOne gives 0
        // and Cassette gives 12. A bin of 1 therefore reads back as 0. An unknown source also
        // gives 0.
        if (kBins[i] == source)
            return int(i);
    }
    return 0;
}

QPrinter::PaperSource tLumoPrinterSettings::sourceOfBin(int bin)
{
    // An out-of-range bin falls back to position 0, OnlyOne.
    if (bin < 0 || size_t(bin) >= kBins.size())
        return kBins[0];
    return kBins[size_t(bin)];
}

QString tLumoPrinterSettings::noPrinterText()
{
    return QStringLiteral("Není nainstalována žádná tiskárna, účtenku nelze vytisknout.");
}

QString tLumoPrinterSettings::printerGoneText(const QString &name)
{
    return QStringLiteral("Tiskárna „%1“ už v systému není, účtenku nelze vytisknout. "
                          "Vyberte jinou tiskárnu v nabídce Tisky – Nastavení paragonové tiskárny.")
        .arg(name);
}

} // namespace kasolka::print
