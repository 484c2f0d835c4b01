#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace kasolka::data {

class Connection;

// The sqlite3 handle of the connection when it is an open SQLite database,
// otherwise nullptr. The bulk writers and the connection's kept statements
// use it, for what Qt's driver does not offer or does slowly; Qt's plugin
// is linked against the same system libsqlite3 as this library, so the
// handle is valid for the calls made here.
sqlite3 *sqliteHandle(Connection &connection);
// The same for a database opened without a Connection.
sqlite3 *sqliteHandle(const QSqlDatabase &db);

// Binds `value` to the statement's place (from 1) the way Qt's SQLite
// driver does, so a row stores the same whichever path wrote it: NULL for
// a null QVariant and for null or invalid strings, bytes, dates and times;
// whole numbers and booleans as integers, doubles as reals, bytes as a
// blob, a QDateTime as ISO text with milliseconds, a QTime as
// hh:mm:ss.zzz, anything else as its text. Text is bound from `kept`
// without a copy: the caller keeps it until the place is bound again.
// Returns the engine's result code.
int bindSqliteValue(sqlite3_stmt *stmt, int place, const QVariant &value, QString &kept);

} // namespace kasolka::data
