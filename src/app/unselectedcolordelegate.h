#pragma once

#include <QStyledItemDelegate>

namespace kasolka::app {

// Draws a cell's own text colour (the model's ForegroundRole) only while
// the cell is not selected; a selected cell takes the highlight text
// colour whatever the style would do.
class UnselectedColorDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Public for tests: the option a cell is drawn with.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace kasolka::app
