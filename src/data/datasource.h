#pragma once

#include "data/table.h"

#include <QObject>
#include <QPointer>

namespace kasolka::data {

// What the windows bind to: a named handle on a table object that passes
// on its data-change and state-change events.
class DataSource : public QObject
{
    Q_OBJECT

public:
    explicit DataSource(Table *table, QObject *parent = nullptr)
        : QObject(parent), m_table(table)
    {
        connect(table, &Table::dataChanged, this, &DataSource::dataChanged);
        connect(table, &Table::stateChanged, this, &DataSource::stateChanged);
        connect(table, &Table::contentsChanged, this, &DataSource::contentsChanged);
    }

    Table *dataSet() const { return m_table; }

signals:
    void dataChanged();
    void stateChanged(kasolka::data::DatasetState state);
    void contentsChanged();

private:
    QPointer<Table> m_table;
};

} // namespace kasolka::data
