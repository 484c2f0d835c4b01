#pragma once

struct sqlite3;

namespace kasolka::data {

class Connection;

// The sqlite3 handle of the connection when it is an open SQLite database,
// otherwise nullptr. The bulk writers and the connection's kept statements
// use it, for what Qt's driver does not offer or does slowly; Qt's plugin
// is linked against the same system libsqlite3 as this library, so the
// handle is valid for the calls made here.
sqlite3 *sqliteHandle(Connection &connection);

} // namespace kasolka::data
