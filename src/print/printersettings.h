#pragma once

#include <QPrinter>
#include <QString>

namespace kasolka::print {

// The receipt printer chosen for the current run of the program: which
// printer, how many copies, which paper source and which pages. Nothing of
// it is stored on disk; every start begins from the system's default
// printer. The text receipt always prints with it, the page layouts while
// "VybratTiskarnu" is set.
//
// The printer is kept by its name: its position in the system's list moves
// when a queue is added or removed, the name does not. A printer removed
// since it was chosen is reported when a receipt is printed, never
// replaced silently by another one.
//
// The printer list is the one Qt reports (QPrinterInfo; under CUPS the
// server CUPS_SERVER names). No widgets: the dialogs that change these
// values live in print/ui (printerchoice.h).
class tLumoPrinterSettings
{
public:
    // Which pages a printer is configured for: a receipt always prints all
    // of its pages (a page range typed once for a report must not make a
    // later one-page receipt print nothing); a report may print the pages
    // chosen in the dialog.
    enum class Pages { All, Chosen };

    // Refreshed from the system's default printer.
    tLumoPrinterSettings();

    // True when the system has at least one printer now.
    static bool printerAvailable();
    // The chosen printer's position in the system's printer list now; −1
    // when there is none or it is no longer there.
    int printerIndex() const;
    // The chosen printer's name; empty when the system had no printer.
    const QString &printerName() const { return m_printerName; }
    void setPrinterName(const QString &name) { m_printerName = name; }

    int copies() const { return m_copies; }
    // Fewer than one copy is one copy.
    void setCopies(int copies);

    // The paper source numbered as the report layouts number it (below);
    // 0 is the printer's first or only source.
    int outputBin() const { return m_outputBin; }
    void setOutputBin(int bin) { m_outputBin = bin; }

    // The page range chosen in the print dialog; 0 and 0: all pages.
    int firstPage() const { return m_firstPage; }
    int lastPage() const { return m_lastPage; }
    void setPageRange(int first, int last);

    // The system's default printer (the first one when none is marked as
    // default) becomes the chosen one, with its default paper source.
    // Copies and pages stay. On a system without printers the name becomes
    // empty and the index −1.
    void refresh();

    // Configures `printer` to print on the chosen printer: the printer,
    // copies, the paper source (QPrinter::setPaperSource; Qt's CUPS support
    // keeps it but lets the queue's own default slot feed), and all pages
    // (Pages::Chosen: the page range kept). A printer that prints to a file
    // is turned back to the printer. Throws core::Error with a Czech text
    // when the system has no printer, or when the chosen printer is no
    // longer there (naming it). With no printer chosen yet (there was none
    // at start), the system's default printer now is used.
    void applyTo(QPrinter &printer, Pages pages = Pages::All) const;

    // For the print dialogs: `printer` set to the chosen printer, copies
    // and page range; when that printer is gone, the system's default one,
    // so the dialog opens on a printer that exists. False (printer left
    // alone) when the system has no printer.
    bool prepareChoice(QPrinter &printer) const;
    // Takes over what a print dialog chose on `printer`: its name, copies,
    // paper source and, with withPages, its page range (all pages or a
    // selection: 0 and 0).
    void takeChoice(const QPrinter &printer, bool withPages);

    // The paper sources in the report layouts' numbering, position by
    // position: the first and only source, the upper (the same), lower,
    // middle, manual, envelope, envelope by hand, automatic, tractor,
    // small format, large format, large capacity, cassette (twice). A
    // source not in the list is bin 0.
    static int binOfSource(QPrinter::PaperSource source);
    // The source of a bin; bins outside the list are the first source.
    static QPrinter::PaperSource sourceOfBin(int bin);

    // The Czech texts of a printer that cannot be used.
    static QString noPrinterText();
    static QString printerGoneText(const QString &name);

private:
    // The printer to print on now; throws as applyTo says.
    QString printerToUse() const;

    QString m_printerName;
    int m_copies = 1;
    int m_outputBin = 0;
    int m_firstPage = 0;
    int m_lastPage = 0;
};

} // namespace kasolka::print
