/*
 * Builds the sales list on the generic data grid. The constructor passes it the fixed column list,
 * hooks the model so that each row's text colour comes from SaleColors, and applies the default
 * layout. applyDefaultLayout restores the column order, then sizes every column and hides those in
 * hiddenColumns. A chosen row only emits editRequested.
 */
#include "salesgrid.h"

#include "app/salecolors.h"
#include "app/unselectedcolordelegate.h"

#include <QHeaderView>

#include <algorithm>

namespace kasolka::app {

SalesGrid::SalesGrid(data::Table *sales, QWidget *parent)
    : DataGrid(sales, salesColumns(), parent)
{
    setObjectName(QStringLiteral("Grid"));
    // Answers only the foreground role; for other roles, and for sales with no colour, it returns
    // an empty QVariant.
    salesModel()->roleHook = [](const data::Row &row, const QString &, int role) -> QVariant {
        if (role != Qt::ForegroundRole)
            return QVariant();
        const QColor colour = SaleColors::foreground(row);
        return colour.isValid() ? QVariant(colour) : QVariant();
    };
    // The delegate applies the row colours only to cells that are not selected.
    setItemDelegate(new UnselectedColorDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Titles as high as the header's font needs, accents and descenders
    // included; never lower than the rows.
    horizontalHeader()->setMinimumHeight(kRowHeight);
    applyDefaultLayout();
}

QList<data::TableModel::Column> SalesGrid::salesColumns()
{
    static const char *const names[] = {
        "Cislo",      "Datum",        "Text",        "DatumOdeslani", "Celkem",       "Zaklad1",    "DPH1",
        "Zaklad2",    "DPH2",         "Zaklad3",     "DPH3",          "CestSluzba",   "Osvobozeno", "PouzZbozi1",
        "PouzZbozi2", "PouzZbozi3",   "KNaslCerpani", "NaslCerpani",  "BKP",          "FIK",        "ZjednRezim",
        "DatumPrijeti", "DatumOdmitnuti", "CenaSDPH", "PrvniZaslani", "Pokladna",
    };
    QStringList columns;
    for (const char *name : names)
        columns << QString::fromLatin1(name);
    // The order of the names here is the order of the columns in the model.
    return columnsNamed(columns);
}

QStringList SalesGrid::hiddenColumns()
{
    return {QStringLiteral("DatumOdeslani"), QStringLiteral("BKP"),          QStringLiteral("FIK"),
            QStringLiteral("ZjednRezim"),    QStringLiteral("DatumPrijeti"), QStringLiteral("DatumOdmitnuti"),
            QStringLiteral("PrvniZaslani")};
}

void SalesGrid::applyDefaultLayout()
{
    restoreColumnOrder();
    const QStringList hidden = hiddenColumns();
    // A date and time column fits "dd.mm.yyyy hh:mm:ss" in the list's font.
    const int dateWidth = fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16;
    const QList<data::TableModel::Column> &columns = salesModel()->columns();
    for (int i = 0; i < columns.size(); ++i) {
        const QString &name = columns[i].name;
        // Shown while it is sized, so that its title is measured.
        setColumnHidden(i, false);
        // Every column starting with "Datum" gets the date width; all others except Text get 100.
        if (name == QLatin1String("Text"))
            setDefaultColumnWidth(i, kTextWidth);
        else if (name.startsWith(QLatin1String("Datum")))
            setDefaultColumnWidth(i, std::max(dateWidth, 100));
        else
            setDefaultColumnWidth(i, 100);
        // Hidden only after sizing, so that hidden columns also get their default width.
        setColumnHidden(i, hidden.contains(name));
    }
}

void SalesGrid::rowChosen(const QModelIndex &)
{
    emit editRequested();
}

} // namespace kasolka::app
