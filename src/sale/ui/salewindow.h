#pragma once

#include "data/pickerrecords.h"
#include "sale/saleentry.h"
#include "sale/ui/salepickers.h"

#include <QDialog>
#include <QHash>

#include <array>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QToolButton;

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::widgets {
class ColumnEdit;
}

namespace kasolka::sale {

class ItemsGrid;
class KeypadEdit;

// "Záznam o tržbě": one sale of the data module's sales table, entered or
// looked at. The current sale row is edited in place; its items are listed
// below the tabs and stored one by one as they are entered. Tabs:
// "Zadání" (the keypad, the VAT rate buttons, the price-list and stock
// picks), "Tržba" (the amounts by VAT rate), "Další údaje" (the EET
// messages). OK and send-and-print (F9) compute the VAT and store the
// sale; "Storno" drops its unstored changes.
//
// The window is thin: its state and what it does to the sale live in
// SaleEntry and the item operations; it shows them and asks the
// questions. Every handler shows its own errors. Modal, one use: create
// it, open the sale (entry().open()), exec(), read sendAndPrintResult().
class SaleWindow : public QDialog
{
    Q_OBJECT

public:
    // The dialog's result: how it was closed.
    enum Closed { Cancelled = QDialog::Rejected, Confirmed = QDialog::Accepted, SentAndPrinted = 2 };

    // Runs the creation steps: the first-sale hint when there is no sale
    // yet, the "Zadání" tab by "Zadani", the bar-code field by "EAN", the
    // rate button by "DPHButton", the captions by SendingSuspended and the
    // rates. The sale row is not touched.
    SaleWindow(data::TDataEET &dm, const SalePickers &pickers, QWidget *parent = nullptr);
    // Keeps the pressed rate button in "DPHButton" and the window's layout.
    ~SaleWindow() override;

    SaleEntry &entry() { return m_entry; }

    // After closing: the sale was confirmed with send-and-print and its
    // total is not zero, so it is to be registered and printed.
    bool sendAndPrintResult() const { return m_sendAndPrint; }

    // The operations of the keypad and of the item picks.
    void KeypadInput(QChar key);
    void AddStockItem(const data::tSkladRec &card);
    void FindByEAN(const QString &code);

    // The edit bound to a column of the sale (the "Tržba" tab, the
    // "Zadání" fields and SerCisloCert); nullptr for others.
    widgets::ColumnEdit *edit(const QString &column) const { return m_edits.value(column); }

    void done(int result) override;

    QAction *actNovy = nullptr;
    QAction *actZrus = nullptr;
    QAction *actEdit = nullptr;
    QAction *actCenik = nullptr;
    QAction *actSklad = nullptr;
    QAction *actDPH = nullptr;
    QAction *actOdeslatTisk = nullptr;
    QAction *actZadani = nullptr;
    std::array<QAction *, 10> actDigit{}; // act0 … act9
    QAction *actPoint = nullptr;
    QAction *actMinus = nullptr;
    QAction *actC = nullptr;
    QAction *actCE = nullptr;
    QAction *actE = nullptr;

    QMenuBar *MainMenu = nullptr;
    QTabWidget *PageControl = nullptr;
    QWidget *tsZadani = nullptr;
    QWidget *tsTrzba = nullptr;
    QWidget *tsDalsi = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnStorno = nullptr;
    QLabel *lbEAN = nullptr;
    QLineEdit *edEAN = nullptr;
    ItemsGrid *Grid = nullptr;

    // "Zadání"
    KeypadEdit *edDisplay = nullptr;
    QPushButton *btnOdeslatTiskZadani = nullptr;
    QPushButton *btnCenikZadani = nullptr;
    QPushButton *btnSkladZadani = nullptr;
    std::array<QPushButton *, 4> btnSazba{}; // the three rates, then "0%"
    std::array<QLabel *, 4> lbSazba{};
    std::array<widgets::ColumnEdit *, 4> edSazba{}; // Zaklad1 … Zaklad3, Osvobozeno
    widgets::ColumnEdit *edCelkemZadani = nullptr;
    QComboBox *cbProdCena = nullptr;

    // "Tržba"
    QDateEdit *edDatum = nullptr;
    QTimeEdit *edCas = nullptr;
    QPushButton *btnDPH = nullptr;
    QPushButton *btnCenik = nullptr;
    QPushButton *btnOdeslatTisk = nullptr;
    QLabel *lbTestFIK = nullptr;

    // "Další údaje"
    QPlainTextEdit *memXML = nullptr;
    QPlainTextEdit *memXMLResp = nullptr;
    QCheckBox *chkOvereno = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Building (salewindowpages.cpp).
    void createActions();
    void createMenu();
    QWidget *createZadani();
    QWidget *createTrzba();
    QWidget *createDalsi();
    widgets::ColumnEdit *addEdit(const QString &column, int kind, QWidget *parent);
    QLabel *addLabel(const QString &column, const QString &text, QWidget *parent);
    void bindButton(QPushButton *button, QAction *action);
    void loadSale();

    // Opening, showing, closing (salewindow.cpp).
    void applyCreation();
    void applyShowing();
    void setEditable(bool editable);
    void updateAmountEdits();
    // Adding the first item replaces the amounts of a sale without items:
    // asks first; false keeps them and adds nothing.
    bool mayReplaceAmounts();
    // An amount typed since the last Enter goes into the sale before it is
    // closed; false (with the message) when it waits for a rate.
    bool addTypedAmount();
    void onTabChanged();
    void switchZadani();
    bool zadaniActive() const;
    bool trzbaActive() const;
    void leaveFocusedEdit();
    void vatStep(bool force);
    void onOk();
    void onSendAndPrint();
    void finish(Closed how);
    void storeDatum();

    // Keypad and items (salewindowitems.cpp).
    void showKeypad();
    void pressRate(int index);
    void keypadEnter();
    void newItem();
    void editItem();
    void deleteItem();
    void pickFromPriceList();
    void pickFromStock();
    void showAfterItem(const QString &typ);

    data::TDataEET &m_dm;
    SalePickers m_pickers;
    SaleEntry m_entry;
    QHash<QString, widgets::ColumnEdit *> m_edits;
    QHash<QString, QLabel *> m_labels;
    bool m_sendAndPrint = false;
    bool m_shownOnce = false;
};

// A VAT payer's keypad amount waits for its rate.
inline constexpr QStringView kChooseRate = u"Vyberte sazbu DPH, do které částka patří, a stiskněte Enter znovu.";

// The only way into the sale entry window: creates it, appends a new sale
// (`isNew`) or puts the current one into edit, shows the window modally
// and stores or drops the sale by the way it was closed. True when the
// sale was confirmed with send-and-print and its total is not zero: the
// caller registers and prints it.
bool EditSale(QWidget *parent, data::TDataEET &dm, bool isNew, const SalePickers &pickers = {});

} // namespace kasolka::sale
