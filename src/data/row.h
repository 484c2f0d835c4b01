#pragma once

#include "core/money.h"
#include "data/schema.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

namespace kasolka::data {

// The values of one row of a table: its stored columns in stored order and
// its calculated columns. A null QVariant is an empty column. Reading an
// unknown column throws core::Error.
class Row
{
public:
    Row() = default;
    Row(const TableDef *def, const QList<ColumnDef> *calculated);

    const TableDef &def() const { return *m_def; }

    QVariant value(const QString &column) const;
    bool isNull(const QString &column) const;
    QString asString(const QString &column) const;
    int asInteger(const QString &column) const;
    double asFloat(const QString &column) const;
    bool asBoolean(const QString &column) const;
    QDateTime asDateTime(const QString &column) const; // invalid for an empty date
    // Throws core::Error for an amount the money type cannot hold.
    core::Money asMoney(const QString &column) const;
    QVariant key() const { return values.isEmpty() ? QVariant() : values[0]; }

    // Sets a calculated column; stored columns are set through the table.
    void setCalculated(const QString &column, const QVariant &value);

    // The column's value as a list shows it, by its display format:
    // "###,##0.00" amounts, "dd.mm.yyyy hh:mm:ss" times, "yes;no" texts of
    // a boolean ("Ano;Ne" when none is given). Throws only for an unknown
    // column: an amount beyond the money type shows as its number.
    QString displayText(const QString &column) const;

    QVector<QVariant> values;
    QVector<QVariant> calc;

private:
    const QVariant &raw(const QString &column) const;
    const ColumnDef &column(const QString &name) const;
    int calculatedIndex(const QString &name) const; // -1 when missing; case-insensitive

    const TableDef *m_def = nullptr;
    const QList<ColumnDef> *m_calcDefs = nullptr;
};

} // namespace kasolka::data
