#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

namespace kasolka::print::report {

// The rows a band prints: how many there are and the value of a named
// field of one of them. A report reads its data only through this, so a
// report runs over a sale's items, a stock list or a query alike.
class Rows
{
public:
    virtual ~Rows() = default;
    virtual int count() const = 0;
    // The value of the field in the row (0 to count() − 1); an unknown
    // field gives an invalid QVariant, which prints as nothing.
    virtual QVariant value(int row, const QString &field) const = 0;
};

// Rows kept as a list of field maps: for values prepared before printing.
class MapRows : public Rows
{
public:
    using Row = QHash<QString, QVariant>;

    MapRows() = default;
    explicit MapRows(QList<Row> rows) : m_rows(std::move(rows)) {}

    void append(Row row) { m_rows.append(std::move(row)); }
    Row &operator[](int row) { return m_rows[row]; }

    int count() const override { return int(m_rows.size()); }
    QVariant value(int row, const QString &field) const override
    {
        return row >= 0 && row < m_rows.size() ? m_rows[row].value(field) : QVariant();
    }

private:
    QList<Row> m_rows;
};

} // namespace kasolka::print::report
