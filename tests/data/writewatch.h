#pragma once

#include "data/connection.h"

#include <QSqlQuery>
#include <QString>

namespace kasolka::testing {

// Tells whether anything was committed to a company's database since it
// was made: a second connection, whose PRAGMA data_version moves only when
// another connection commits a change (on PostgreSQL: the next transaction
// id, which only a transaction that writes takes). Its connection also
// reads what is stored, past the cursors of the connection under test.
class WriteWatch
{
public:
    explicit WriteWatch(const QString &folder)
        : observer(QStringLiteral("observer%1").arg(++s_count))
    {
        observer.connectTo(folder);
        m_start = version();
    }

    bool written() { return version() != m_start; }

    data::Connection observer;

private:
    qint64 version()
    {
        const bool sqlite = observer.dialect().driverName() == QLatin1String("QSQLITE");
        QSqlQuery q = observer.exec(sqlite ? QStringLiteral("PRAGMA data_version")
                                           : QStringLiteral("SELECT pg_snapshot_xmax(pg_current_snapshot())::text::bigint"));
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    static inline int s_count = 0;
    qint64 m_start = -1;
};

} // namespace kasolka::testing
