#pragma once

#include <QString>

class QSqlError;

namespace kasolka::data {

// What a failed database operation tells the cashier. Where the cause lies
// outside the program (a full or failing disk, a damaged file, a file in
// use or read-only) it is a Czech sentence saying what happened and what
// to do, followed by the engine's own text in brackets for whoever looks
// into it; any other error keeps the engine's text as it is.
// `sqliteCode` is SQLite's result code (primary or extended), 0 when the
// error is not SQLite's.
QString databaseErrorText(const QString &engineText, int sqliteCode);

// The engine's own words of an error reported through Qt's SQL drivers:
// its database text, without the driver's sentence that QSqlError::text()
// appends ("Unable to execute statement" or its translation); the
// driver's sentence only when the engine said nothing.
QString engineText(const QSqlError &error);

// What a failed operation on a PostgreSQL server tells the cashier: a
// Czech sentence for a lost or refused connection, another till holding
// the rows (a lock, a serialization failure or a deadlock the server broke)
// and a full disk, then the server's text in brackets.
QString postgresErrorText(const QSqlError &error);

// The PostgreSQL server refused a log-in for want of the right password.
bool isPasswordProblem(const QSqlError &error);

// databaseErrorText for an error reported through Qt's SQLite driver, whose
// native error code is SQLite's result code.
QString sqliteErrorText(const QSqlError &error);

} // namespace kasolka::data
