#pragma once

#include "data/stockqueries.h"

#include <QAbstractTableModel>

namespace kasolka::stock {

// The movements of one stock card as a list: "Datum", "Operace",
// "Množství", "MJ", "Cena". A card has few movements, so they are held
// whole. Read-only.
class MovementModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit MovementModel(QObject *parent = nullptr);

    void setRows(QList<data::StockMovement> rows);
    const QList<data::StockMovement> &rows() const { return m_rows; }

    static QStringList columnTitles();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A date as the lists show it: the time only when it has one.
    static QString dateText(const QDateTime &value);

private:
    QList<data::StockMovement> m_rows;
};

} // namespace kasolka::stock
