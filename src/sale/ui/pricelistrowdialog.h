#pragma once

#include "widgets/rowdialog.h"

class QComboBox;
class QLineEdit;

namespace kasolka::widgets {
class NumberEdit;
}

namespace kasolka::sale {

// The row dialog of the price list, captioned "Ceník": "Číslo", "Text",
// "Cena", "MJ" and "Typ" (the VAT classes offered to a payer or to a
// non-payer, other text may be typed) of the row CenikEET is appending or
// editing. See RowDialog for OK and Storno.
class PriceListRowDialog : public widgets::RowDialog
{
    Q_OBJECT

public:
    PriceListRowDialog(data::Table &table, bool platceDPH, QWidget *parent = nullptr);

    QLineEdit *edCislo = nullptr;
    QLineEdit *edText = nullptr;
    widgets::NumberEdit *edCena = nullptr;
    QLineEdit *edMJ = nullptr;
    QComboBox *cbTyp = nullptr;

protected:
    void store() override;
};

} // namespace kasolka::sale
