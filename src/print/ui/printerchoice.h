#pragma once

class QWidget;

namespace kasolka::print {

class tLumoPrinterSettings;

// The print dialog (Qt's, in Czech) on the receipt printer settings: the
// printer, copies and a page range from 1 to 9999, preset from `settings`.
// On OK the settings take the dialog's printer, its paper source, copies
// and pages (all pages or a selection: 0 and 0); on Cancel they stay.
// Returns whether OK was pressed. On a system without printers shows
// nothing and returns false.
bool Choose(QWidget *parent, tLumoPrinterSettings &settings);

// The printer setup of the text receipt printer: the print dialog with
// the printer and copies. Afterwards the settings take the dialog's
// printer and copies, also after Cancel: then the ones it was opened with,
// which is the system's default printer when the chosen one is gone. Returns whether OK was pressed; on a system without
// printers shows nothing and returns false.
bool SetupPrinter(QWidget *parent, tLumoPrinterSettings &settings);

// "Nastavení paragonové tiskárny" by the print mode "Tiskarna": 0, 2 and
// 3 Choose, after which vybratTiskarnu is true for the rest of the run (the
// page layouts then print with these settings); 1 SetupPrinter; any other
// mode does nothing. On a system without printers (modes 0–3) the message
// that there is none instead of a dialog. Returns whether a dialog was
// confirmed.
bool ChooseReceiptPrinter(QWidget *parent, tLumoPrinterSettings &settings, int tiskarna, bool &vybratTiskarnu);

// The question at start when "VybratTiskarnu" is set: the message "Nyní
// vyberte tiskárnu, na kterou se budou tisknout paragony.", then the
// choice of ChooseReceiptPrinter. Nothing for a mode without a choice; on
// a system without printers only the message that there is none.
void AskForReceiptPrinterAtStart(QWidget *parent, tLumoPrinterSettings &settings, int tiskarna, bool &vybratTiskarnu);

} // namespace kasolka::print
