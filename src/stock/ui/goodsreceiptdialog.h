#pragma once

#include "widgets/rowdialog.h"

class QDateEdit;
class QLabel;

namespace kasolka::widgets {
class NumberEdit;
}

namespace kasolka::stock {

// The goods receipt dialog "Příjem na sklad": the number and name of the
// card received (read-only, as the receipt keeps them), then "Datum",
// "Množství" (the focus at opening) and "Cena" of the receipt PrijemEET is
// appending or editing. Empty numbers store 0. See widgets::RowDialog for
// OK and Storno; the stock of the card follows through the receipt rules.
class GoodsReceiptDialog : public widgets::RowDialog
{
    Q_OBJECT

public:
    explicit GoodsReceiptDialog(data::Table &receipts, QWidget *parent = nullptr);

    QLabel *lbCislo = nullptr;
    QLabel *lbNazev = nullptr;
    QDateEdit *edDatum = nullptr;
    widgets::NumberEdit *edMnozstvi = nullptr;
    widgets::NumberEdit *edCena = nullptr;

protected:
    void store() override;
    void showEvent(QShowEvent *event) override;
};

} // namespace kasolka::stock
