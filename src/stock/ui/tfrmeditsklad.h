#pragma once

#include "sale/ui/rowdialog.h"

#include <array>

class QComboBox;
class QLineEdit;

namespace kasolka::sale {
class NumberEdit;
}

namespace kasolka::stock {

// The stock card dialog "Skladová položka" for the card SkladEET is
// appending or editing: number, name, stock, unit, VAT class (the classes
// offered to a payer or to a non-payer, other text may be typed), minimum,
// maximum, stocktaking, five selling prices and the bar code. Empty numbers
// store 0. While the bar code has the focus, "OK" is not the default
// button, so the Enter a bar-code reader sends after the code does not
// close the dialog. See sale::RowDialog for OK and Storno.
class TFrmEditSklad : public sale::RowDialog
{
    Q_OBJECT

public:
    TFrmEditSklad(data::Table &cards, bool platceDPH, QWidget *parent = nullptr);

    QLineEdit *edCislo = nullptr;
    QLineEdit *edNazev = nullptr;
    sale::NumberEdit *edNaSkl = nullptr;
    QLineEdit *edMJ = nullptr;
    QComboBox *cbTyp = nullptr;
    sale::NumberEdit *edMinMnoz = nullptr;
    sale::NumberEdit *edMaxMnoz = nullptr;
    sale::NumberEdit *edInventura = nullptr;
    std::array<sale::NumberEdit *, 5> edProdCena{};
    QLineEdit *edEAN = nullptr;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void store() override;
};

} // namespace kasolka::stock
