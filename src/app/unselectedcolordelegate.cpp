/*
 * Replaces a selected cell's text brush with the highlight text brush in every palette group, so
 * the model's foreground colour never shows on a selection.
 */
#include "unselectedcolordelegate.h"

namespace kasolka::app {

void UnselectedColorDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Unselected cells keep the brush the base class took from the model.
    if (!(option->state & QStyle::State_Selected))
        return;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        option->palette.setBrush(group, QPalette::Text, option->palette.brush(group, QPalette::HighlightedText));
}

} // namespace kasolka::app
