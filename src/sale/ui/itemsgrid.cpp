#include "sale/ui/itemsgrid.h"

#include "data/row.h"

#include <QHeaderView>
#include <QLocale>

namespace kasolka::sale {

ItemsGrid::ItemsGrid(data::Table *items, QWidget *parent)
    : DataGrid(items, columnsNamed(columnNames()), parent)
{
    setObjectName(QStringLiteral("Grid"));
    // Quantities in the Czech form, as the item dialog shows them.
    itemsModel()->roleHook = [](const data::Row &row, const QString &column, int role) -> QVariant {
        if (role != Qt::DisplayRole || column != QLatin1String("Mnozstvi") || row.isNull(column))
            return QVariant();
        QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
        czech.setNumberOptions(QLocale::OmitGroupSeparator);
        return czech.toString(row.asFloat(column), 'g', 15);
    };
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
        setColumnWidth(i, chars * digit + 16);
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
