#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::widgets {
class ColumnEdit;
}

namespace kasolka::sale {

// "Položka pokladny": one item of the sale, the current row of the items
// table, edited in place: number, text, VAT class, quantity, unit, unit
// price and total price. Leaving the quantity or the unit price prices the
// item (ItemPrice); the total price may then be typed over. OK is enabled
// only while the sale has no BKP. Closing with OK asks before an item of a
// stock card takes more than the card holds. The dialog never posts or
// cancels the row: EditSaleItem and EditPickedItem do.
class ItemDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ItemDialog(data::TDataEET &dm, QWidget *parent = nullptr);

    // The field that has the focus when the dialog opens.
    void startOn(QWidget *field);

    // The item's quantity when the dialog was first shown.
    double openingQuantity() const { return m_openingQuantity; }

    // OK: leaves the field being edited (so the price follows it), then the
    // stock question; "Ne" keeps the dialog open.
    void accept() override;

    widgets::ColumnEdit *edCislo = nullptr;
    widgets::ColumnEdit *edText = nullptr;
    QComboBox *cbTyp = nullptr;
    widgets::ColumnEdit *edMnozstvi = nullptr;
    widgets::ColumnEdit *edMJ = nullptr;
    widgets::ColumnEdit *edCenaJedn = nullptr;
    widgets::ColumnEdit *edCena = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnStorno = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadTyp();
    void storeTyp(int index);

    data::TDataEET &m_dm;
    double m_openingQuantity = 0;
    bool m_shown = false;
    QWidget *m_start = nullptr;
};

// Enters one item of the current sale in the item dialog: posts the sale
// first (a new sale gets its id and number), then appends a new item or
// edits the current one. OK stores the item and then the sale; any other
// close drops the item's unstored changes. True when closed with OK. When
// storing fails the error is shown and the dialog opens again with what
// was typed.
bool EditSaleItem(QWidget *parent, data::TDataEET &dm, bool isNew);

// The item dialog, opened on the quantity, for the item a pick has just
// added: appended and not stored (the price list) or stored (a stock
// card). OK stores it; cancel drops an appended item or leaves a stored
// one as it was stored.
bool EditPickedItem(QWidget *parent, data::TDataEET &dm);

} // namespace kasolka::sale
