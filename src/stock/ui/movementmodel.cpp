/*
 * Presents a list of StockMovement records as a read-only table of five columns. setRows replaces
 * the whole list under a model reset. data() formats each field for display, with quantity and
 * price right-aligned. Header titles come from columnTitles(), whose order must match the Column
 * enum.
 */
#include "stock/ui/movementmodel.h"

#include "core/money.h"

namespace kasolka::stock {

namespace {

// The order matches columnTitles(), and ColumnCount is the number of columns.
enum Column { Datum, Operace, Mnozstvi, MJ, Cena, ColumnCount };

} // namespace

MovementModel::MovementModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void MovementModel::setRows(QList<data::StockMovement> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QStringList MovementModel::columnTitles()
{
    return {QStringLiteral("Datum"), QStringLiteral("Operace"), QStringLiteral("Množství"), QStringLiteral("MJ"),
            QStringLiteral("Cena")};
}

int MovementModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MovementModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString MovementModel::dateText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    // A time of exactly midnight counts as no time, so a receipt stored with a date only does not
    // show 00:00:00.
    if (value.time() == QTime(0, 0))
        return value.toString(QStringLiteral("d.M.yyyy"));
    return value.toString(QStringLiteral("d.M.yyyy h:mm:ss"));
}

QVariant MovementModel::data(const QModelIndex &index, int role) const
{
    // A row at or past the end of the list gives an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const data::StockMovement &m = m_rows[index.row()];
    const bool number = index.column() == Mnozstvi || index.column() == Cena;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case Datum:
        return dateText(m.Datum);
    case Operace:
        return m.Operace;
    case Mnozstvi:
        return core::Money::formatDouble(m.Mnozstvi);
    case MJ:
        return m.MJ;
    case Cena:
        return core::Money::formatDouble(m.Cena);
    default:
        return QVariant();
    }
}

QVariant MovementModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers in the range 0 to ColumnCount-1 come from columnTitles();
    // every other request goes to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return columnTitles()[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace kasolka::stock
