#pragma once

#include "data/pickerrecords.h"
#include "stock/stockimport.h"

#include <QDialog>

#include <functional>

class QAction;
class QComboBox;
class QHeaderView;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolBar;

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::widgets {
class SearchEdit;
class TableGrid;
}

namespace kasolka::stock {

class MovementModel;

// The stock window "Sklad" over the data module's shared tables SkladEET
// and PrijemEET: the stock cards with their sort order and incremental
// search, the movements of a card, the goods receipts (also by a bar code
// read into the tool bar), and the import of cards from a file. Cards are
// edited in StockCardDialog, receipts in GoodsReceiptDialog.
//
// Manage mode only maintains the stock. In pick mode "Použít" (the default
// button) and Enter or a double click in the card list close the window
// with Accepted on the current card.
//
// Creating the window reads the sort order "RazeniSklad" of the company;
// when the company's key cannot be opened it throws core::Error and the
// window is not to be shown. Closing stores the sort order, the window's
// placement and the column layouts. Every handler shows its own errors.
// GUI thread only.
class StockWindow : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Manage, Pick };
    static constexpr const char *kSortValue = "RazeniSklad";

    StockWindow(data::TDataEET &data, Mode mode, QWidget *parent = nullptr);
    ~StockWindow() override;

    Mode mode() const { return m_mode; }

    QMenuBar *MainMenu = nullptr;
    QMenu *mnuZaznam = nullptr;
    QMenu *mnuAkce = nullptr;
    QMenu *mnuTisky = nullptr;
    QMenu *mnuNahledy = nullptr;
    QMenu *PopupSklad = nullptr;
    QMenu *PopupPrijem = nullptr;
    QToolBar *ToolBar = nullptr;
    QComboBox *cbRazeni = nullptr;
    widgets::SearchEdit *edHledat = nullptr;
    QLineEdit *edEAN = nullptr;
    QPushButton *btnPouzit = nullptr;
    QPushButton *btnZavrit = nullptr;
    QTabWidget *PageControl = nullptr;
    QWidget *tsSklad = nullptr;
    QWidget *tsPohyb = nullptr;
    QWidget *tsPrijem = nullptr;
    widgets::TableGrid *GridSklad = nullptr;
    QTableView *GridPohyb = nullptr;
    widgets::TableGrid *GridPrijem = nullptr;
    MovementModel *Pohyb = nullptr;

    QAction *actNovy = nullptr;
    QAction *actEdit = nullptr;
    QAction *actZrus = nullptr;
    QAction *acrExportXLS = nullptr;
    QAction *actPrijem = nullptr;
    QAction *actOpravPrijem = nullptr;
    QAction *actDeletePrijem = nullptr;
    QAction *actImport = nullptr;
    QAction *actAktualizace = nullptr;
    // The reports of the menu "Tisky", printed and previewed.
    QList<QAction *> miTisky;
    QList<QAction *> miNahledy;

    // The file choice of the import; by default the open-file dialog
    // ("*.CSV"). Returns an empty name when cancelled.
    std::function<QString()> chooseImportFile;

    static QStringList sortTags();

    // Cards.
    void newCard();
    void editCard();
    void deleteCard();
    // "Použít": closes with Accepted when there is a current card.
    void choose();
    QString findCard(const QString &typed);

    // Receipts.
    void newReceipt();
    void editReceipt();
    void deleteReceipt();
    // Enter in the bar-code edit: a receipt for the card with that code.
    void receiveByBarCode();

    // Fills the movement list for the current card when the movement page
    // is shown, empties it otherwise.
    void refreshMovements();

    // "Import do skladu ze souboru" and "Aktualizace stavů na skladě ze souboru".
    void importFromFile(StockImport::Mode mode);
    // The stock reports in the order of miTisky (the card overview, below
    // minimum, up to maximum, inventory), printed or previewed.
    void printReport(int kind, bool preview);
    // acrExportXLS: the stock cards as a spreadsheet.
    void exportCards();

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createPages();
    void connectSignals();
    void restoreLayout();
    void saveLayout();
    void applySort(int index);
    void onCardActivated();
    void step(int delta);
    void runCardDialog();
    void runReceiptDialog();
    QString askImportFile();

    data::TDataEET &m_data;
    Mode m_mode;
    bool m_closed = false;
    int m_movementCard = 0; // the card the movement list belongs to
};

// Shows the stock window in pick mode: true when a card was chosen, with
// the card in `rec`; otherwise false, `rec` untouched. Uses the data module
// DataEET. Throws core::Error when the window cannot open.
bool PickFromStock(QWidget *parent, data::tSkladRec &rec);

// Shows the stock window in manage mode. Throws core::Error when the window
// cannot open.
void ManageStock(QWidget *parent);

} // namespace kasolka::stock
