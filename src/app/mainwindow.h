#pragma once

#include "app/commandline.h"
#include "data/databaselocation.h"

#include <QMainWindow>

class QAction;
class QComboBox;
class QMenu;
class QToolBar;

#include <memory>

namespace kasolka::data {
class TDataEET;
}
namespace kasolka::print {
class tLumoPrinterSettings;
}
namespace kasolka::update {
class NewsPresenter;
}

namespace kasolka::app {

class InstanceManager;
class SalesGrid;

// The main window: the sales of the current company in the list `Grid`,
// the sort box `cbRazeni`, the company box `ComboFirma`, the menus, the
// toolbar and the actions. Closing it ends the program.
//
// Creating it reads the current company, loads its settings, lists the
// companies and opens the company's tables; an error there throws
// core::Error and ends the start. Every action's handler shows its own
// errors in the error box. GUI thread only; `mainWindow` points at it.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize kSize{1002, 675};

    // `instances` may be null (tests); otherwise the window registers its
    // bring-to-front call there and unregisters when destroyed.
    MainWindow(data::TDataEET &dataModule, InstanceManager *instances, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The actions, by their names. Hidden ones are in no menu or toolbar
    // that shows them, but their shortcuts work.
    QAction *actNovy = nullptr;
    QAction *actZrus = nullptr;
    QAction *actEdit = nullptr;
    QAction *actFiltr = nullptr;
    QAction *actZrusFiltr = nullptr;
    QAction *actOznacVse = nullptr;
    QAction *actToXLS = nullptr;
    QAction *actKonec = nullptr;
    QAction *actOdeslat = nullptr;
    QAction *actHromadneOdeslani = nullptr;
    QAction *actOvereni = nullptr;
    QAction *actNastaveni = nullptr;
    QAction *actCenik = nullptr;
    QAction *actSklad = nullptr;
    QAction *actUlozeniDat = nullptr;
    QAction *actObnovaDat = nullptr;
    QAction *actReindex = nullptr;
    QAction *actPrevodPostgreSQL = nullptr;
    QAction *actZalozFirmu = nullptr;
    QAction *actZrusFirmu = nullptr;
    QAction *actNovinky = nullptr;
    QAction *actStazeni = nullptr;
    QAction *actOdeslatTisk = nullptr;
    QAction *actTisk = nullptr;
    QAction *actPreview = nullptr;
    QAction *actSetPrinter = nullptr;
    QAction *actHelp = nullptr;
    QAction *actAbout = nullptr;

    // Menu entries of "Tisky" without an action of their own: the sales
    // overview printed and previewed.
    QAction *miPrehledTrzeb = nullptr;
    QAction *miNahledPrehledTrzeb = nullptr;

    QMenu *mnuZaznam = nullptr;
    QMenu *mnuAkce = nullptr;
    QMenu *mnuTisky = nullptr;
    QMenu *mnuNapoveda = nullptr;
    QMenu *PopupMenu = nullptr; // the list's context menu
    QToolBar *ToolBar = nullptr;
    QComboBox *cbRazeni = nullptr;
    QComboBox *ComboFirma = nullptr;
    SalesGrid *Grid = nullptr;

    // The program's help page in the program folder.
    QString HelpFile;

    data::TDataEET &dataModule() const { return m_data; }

    // The sort box's entries: caption and the index tag each selects.
    static QList<QPair<QString, QString>> sortOrders();

    // A new sale, then sending and printing; editing the current sale.
    void newSaleSequence();
    void editSaleSequence();
    // actOdeslatTisk: the current sale registered with EET (unless
    // SendingSuspended: the company has no certificate to send with) and
    // printed by the print mode "Tiskarna". An error of the sending ends it
    // without printing.
    void sendAndPrintSale();
    // actOdeslat (F10): the current sale sent, waiting for the answer even
    // in simplified mode. actHromadneOdeslani: the marked sales, as marked
    // when it starts, in the list's order, with progress and a stop after
    // the current sale. actOvereni: the current sale in the verification
    // mode; nothing is stored.
    void sendSale();
    void sendMarkedSales();
    void verifySending();
    // actTisk: the current sale's receipt by the print mode; actPreview:
    // on screen (the page layout of a normal printer for modes 0 and 1);
    // actSetPrinter: the receipt printer for this run.
    void printSale();
    void previewSale();
    void setReceiptPrinter();

    // The receipt printer chosen for this run.
    print::tLumoPrinterSettings &receiptPrinter() { return *m_printer; }

    // actZrus, actOdeslat, actOdeslatTisk and actZrusFiltr follow the
    // current sale; actPreview follows "Tiskarna".
    void applySaleActionStates();
    void updatePreviewAction();

    // Deletes the current sale after asking.
    void deleteSale();

    // The companies: ComboFirma's entries.
    QStringList companies() const;
    void switchCompany(const QString &name);
    void createCompany();
    void deleteCompany();

    void showHelp();
    void showAbout();

    // actNastaveni: the company's settings dialog; OK stores and reloads them.
    void openSettings();
    // actFiltr / actZrusFiltr: the sales list narrowed by the filter dialog.
    void setSalesFilter();
    void clearSalesFilter();
    // actUlozeniDat, actObnovaDat, actReindex: the company's data kept safe.
    void backupData();
    void restoreData();
    void reindexData();
    // actPrevodPostgreSQL: asks where to, then convertCompany().
    void convertToPostgreSQL();
public:
    // Moves the open company to the PostgreSQL database `target` (after
    // the cashier's Yes) with progress, and opens it there; on any failure
    // the company opens again on SQLite as it was.
    void convertCompany(const data::DatabaseLocation &target);
private:
    // At exit: the once-a-day backup when the company's settings ask for it.
    void backupAtExit();
    // "Přehled tržeb" of the listed sales, printed or previewed.
    void printSalesOverview();
    void previewSalesOverview();
    // actToXLS: the sales list as a spreadsheet.
    void exportSales();
    // The news from the maker's server: checkNews(false) when the window is
    // first shown (not in a batch), checkNews(true) for actNovinky. The
    // check runs in the background; see update::NewsPresenter.
    void checkNews(bool manual);
    // actStazeni: "Stažení nové verze"; when the new version's installer
    // started, the program ends (actKonec) so that it can be replaced.
    void downloadNewVersion();

    // Restores the window from the task bar and brings it to the front.
    void bringToFront();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void create();
    void createActions();
    void createMenus();
    void createToolBar();
    void connectActions();
    void keepShortcutWhileHidden(QAction *action);
    void fillCompanyBox();
    void selectCompanyEntry();
    void openCompany(const QString &name);
    // The company to open at start: the current one, or when its folder is
    // missing the first in the company box (saying so), or "DATA" made
    // after asking when there is none. Throws core::Error when the
    // cashier declines.
    QString startingCompany();
    // A VAT payer's company with other rates than those in force today is
    // asked, once a day, to take today's; Yes writes and reloads them.
    void offerTodaysVatRates();
    QWidget *boxOwner();
    void restoreLayout();
    void saveLayout();
    void onSortChosen(int index);
    // The sale window marks a sale printed only while a receipt can come
    // out: a printer is installed (or the ESC/POS printer is set).
    void updatePrintingAvailable();
    // After a restore or reindex opened the company again: the list by
    // date on the newest sale, the actions following it.
    void showReopenedCompany();

    data::TDataEET &m_data;
    InstanceManager *m_instances;
    bool m_shown = false;
    std::unique_ptr<print::tLumoPrinterSettings> m_printer;
    update::NewsPresenter *m_news = nullptr;
};

// The single main window, set while it exists.
extern MainWindow *mainWindow;

} // namespace kasolka::app
