#pragma once

#include "widgets/rowdialog.h"

#include <array>

class QComboBox;
class QLineEdit;

namespace kasolka::widgets {
class NumberEdit;
}

namespace kasolka::stock {

// The stock card dialog "Skladová položka" for the card SkladEET is
// appending or editing: number, name, stock, unit, VAT class (the classes
// offered to a payer or to a non-payer, other text may be typed), minimum,
// maximum, stocktaking, five selling prices and the bar code. Empty numbers
// store 0. While the bar code has the focus, "OK" is not the default
// button, so the Enter a bar-code reader sends after the code does not
// close the dialog. See widgets::RowDialog for OK and Storno.
class StockCardDialog : public widgets::RowDialog
{
    Q_OBJECT

public:
    StockCardDialog(data::Table &cards, bool platceDPH, QWidget *parent = nullptr);

    QLineEdit *edCislo = nullptr;
    QLineEdit *edNazev = nullptr;
    widgets::NumberEdit *edNaSkl = nullptr;
    QLineEdit *edMJ = nullptr;
    QComboBox *cbTyp = nullptr;
    widgets::NumberEdit *edMinMnoz = nullptr;
    widgets::NumberEdit *edMaxMnoz = nullptr;
    widgets::NumberEdit *edInventura = nullptr;
    std::array<widgets::NumberEdit *, 5> edProdCena{};
    QLineEdit *edEAN = nullptr;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void store() override;
};

} // namespace kasolka::stock
