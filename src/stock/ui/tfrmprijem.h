#pragma once

#include "sale/ui/rowdialog.h"

class QDateEdit;

namespace kasolka::sale {
class NumberEdit;
}

namespace kasolka::stock {

// The goods receipt dialog "Příjem na sklad": "Datum", "Množství" (the
// focus at opening) and "Cena" of the receipt PrijemEET is appending or
// editing. Empty numbers store 0. See sale::RowDialog for OK and Storno;
// the stock of the card follows through the receipt rules.
class TfrmPrijem : public sale::RowDialog
{
    Q_OBJECT

public:
    explicit TfrmPrijem(data::Table &receipts, QWidget *parent = nullptr);

    QDateEdit *edDatum = nullptr;
    sale::NumberEdit *edMnozstvi = nullptr;
    sale::NumberEdit *edCena = nullptr;

protected:
    void store() override;
    void showEvent(QShowEvent *event) override;
};

} // namespace kasolka::stock
