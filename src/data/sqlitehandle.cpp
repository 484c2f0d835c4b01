#include "data/sqlitehandle.h"

#include "data/connection.h"

#include <QSqlDriver>

namespace kasolka::data {

sqlite3 *sqliteHandle(Connection &connection)
{
    if (!connection.isConnected())
        return nullptr;
    QSqlDatabase &db = connection.database();
    if (db.driverName() != QLatin1String("QSQLITE") || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

} // namespace kasolka::data
