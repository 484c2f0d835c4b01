#pragma once

#include "data/salesfilter.h"

#include <QDialog>

class QLineEdit;

namespace kasolka::widgets {
class DateField;
}

namespace kasolka::sale {

// "Filtr": the period, the document numbers and the text that narrow the
// sales list. It opens empty; OK checks the dates and gives the filter.
class SalesFilterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SalesFilterDialog(QWidget *parent = nullptr);

    data::SalesFilter filter() const;

    widgets::DateField *edTrzbaOd = nullptr;
    widgets::DateField *edTrzbaDo = nullptr;
    QLineEdit *edDokladOd = nullptr;
    QLineEdit *edDokladDo = nullptr;
    QLineEdit *edText = nullptr;

    void accept() override;
};

// Shows the dialog; true on OK with the filter built from it in *filter.
bool EditSalesFilter(QWidget *parent, data::SalesFilter *filter);

} // namespace kasolka::sale
