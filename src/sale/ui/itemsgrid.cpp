#include "sale/ui/itemsgrid.h"

#include <QHeaderView>

namespace kasolka::sale {

ItemsGrid::ItemsGrid(data::Table *items, QWidget *parent)
    : DataGrid(items, columnsNamed(columnNames()), parent)
{
    setObjectName(QStringLiteral("Grid"));
    // Rows as high as the window's font needs.
    setRowHeight(fontMetrics().height() + 6);
    applyDefaultLayout();
}

QStringList ItemsGrid::columnNames()
{
    return {QStringLiteral("Cislo"), QStringLiteral("Text"), QStringLiteral("Typ"), QStringLiteral("Mnozstvi"),
            QStringLiteral("MJ"),    QStringLiteral("CenaJedn"), QStringLiteral("Cena")};
}

void ItemsGrid::applyDefaultLayout()
{
    restoreColumnOrder();
    const QStringList names = columnNames();
    const int digit = fontMetrics().horizontalAdvance(u'0');
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        // All columns fit the window's width, the total price last.
        int chars = 10;
        if (name == QLatin1String("Cislo"))
            chars = 8;
        else if (name == QLatin1String("Text"))
            chars = 26;
        else if (name == QLatin1String("Typ"))
            chars = 17;
        else if (name == QLatin1String("MJ"))
            chars = 4;
        setDefaultColumnWidth(i, chars * digit + 16);
    }
}

void ItemsGrid::rowChosen(const QModelIndex &)
{
    emit editRequested();
}

int ItemsGrid::followColumn() const
{
    // No column of the items is hidden: the current cell's, else the first
    // in model order.
    return currentIndex().isValid() ? currentIndex().column() : 0;
}

} // namespace kasolka::sale
