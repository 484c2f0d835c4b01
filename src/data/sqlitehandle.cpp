/*
 * Reaches the raw sqlite3 handle behind a Qt database and binds Qt values to SQLite statements the
 * way Qt's SQLite driver does. The Connection overload checks only that the connection is open and
 * then hands its QSqlDatabase to the second overload. That overload checks the driver name and the
 * type name of the driver's handle before reading the pointer out of it. bindSqliteValue first
 * asks boundAsNull whether the value goes in as NULL, then binds numbers and blobs directly and
 * sends every text form through the caller's `kept` string.
 */
#include "data/sqlitehandle.h"

#include "data/connection.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QTime>
#include <QUuid>

#include <sqlite3.h>

namespace kasolka::data {

sqlite3 *sqliteHandle(Connection &connection)
{
    if (!connection.isConnected())
        return nullptr;
    return sqliteHandle(connection.database());
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    // Both the plugin name and an existing driver are required; any other engine yields nullptr,
    // and callers are left to use Qt's own path.
    if (db.driverName() != QLatin1String("QSQLITE") || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Only a handle variant whose type name matches is read as a pointer; any other type yields
    // nullptr instead of reinterpreting its bytes.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // constData points at the stored sqlite3 pointer, so one dereference gives the handle.
    return *static_cast<sqlite3 *const *>(handle.constData());
}

namespace {

// The values Qt's drivers bind as NULL: besides a null QVariant, the null
// or invalid forms of strings, bytes, dates and times.
bool boundAsNull(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->isNull();
    case QMetaType::QDateTime:
        // A QDateTime or QTime counts as NULL when it is invalid, not only when it is null.
        return !static_cast<const QDateTime *>(value.constData())->isValid();
    case QMetaType::QDate:
        return static_cast<const QDate *>(value.constData())->isNull();
    case QMetaType::QTime:
        return !static_cast<const QTime *>(value.constData())->isValid();
    case QMetaType::QUuid:
        return static_cast<const QUuid *>(value.constData())->isNull();
    // Numbers, booleans and all other types go in as values unless the QVariant itself is null.
    default:
        return false;
    }
}

} // namespace

int bindSqliteValue(sqlite3_stmt *stmt, int place, const QVariant &value, QString &kept)
{
    if (boundAsNull(value))
        return sqlite3_bind_null(stmt, place);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const auto *bytes = static_cast<const QByteArray *>(value.constData());
        // SQLITE_TRANSIENT has SQLite copy the bytes during the call, so the blob need not outlive
        // it, unlike the text bound below.
        return sqlite3_bind_blob(stmt, place, bytes->constData(), int(bytes->size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        // A boolean goes in as 1 or 0.
        return sqlite3_bind_int(stmt, place, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, place, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        // UInt shares the 64-bit call because values above the int range do not fit
        // sqlite3_bind_int; 4000000000 stays positive.
        return sqlite3_bind_int64(stmt, place, value.toLongLong());
    case QMetaType::QString:
        kept = *static_cast<const QString *>(value.constData());
        break;
    case QMetaType::QDateTime:
        kept = value.toDateTime().toString(Qt::ISODateWithMs);
        break;
    case QMetaType::QTime:
        kept = value.toTime().toString(u"hh:mm:ss.zzz");
        break;
    default:
        kept = value.toString();
        break;
    }
    // SQLITE_STATIC keeps a pointer into `kept` without copying it. The length is in bytes, two
    // per UTF-16 unit: "abc" gives 6. Changing `kept` before the statement runs changes what it
    // reads.
    return sqlite3_bind_text16(stmt, place, kept.utf16(), int(kept.size() * sizeof(char16_t)), SQLITE_STATIC);
}

} // namespace kasolka::data
