#pragma once

#include "data/databaselocation.h"

#include <QSqlError>
#include <QString>
#include <QVariantList>

class QSqlDriver;

namespace kasolka::data {

// The connection to a company on a PostgreSQL server, begun on a thread of
// its own while the program builds its window. Before its first statement
// such a company costs the loading of the server's client library and a
// server process of its own (some ten milliseconds, more than a SQLite
// company's whole opening); begun early, Connection::connectTo finds it
// made and takes it over.
//
// Everything here is called from the main thread. At most one connection
// is pending; take() and discard() wait for its thread.
class EarlyConnection
{
public:
    // What take() hands over: an open driver (owned by the caller from
    // then on, living in the main thread), or the error of the attempt, or
    // nothing when no attempt was made for that folder and location. A
    // driver handed over has run the settings.
    struct Taken
    {
        QSqlDriver *driver = nullptr;
        bool attempted = false;
        QSqlError error;
    };

    // Begins connecting to `where` (a PostgreSQL location, its password
    // set when the program keeps one) for the company in `companyFolder`
    // and runs `settings` on it (the dialect's connection statements);
    // then `warmUp` with its values, whose rows are dropped: the opening's
    // first read, which in a new server process costs more than the rest
    // of the opening for loading the catalog. A connection begun before is
    // dropped. Nothing for SQLite.
    static void begin(const QString &companyFolder, const DatabaseLocation &where, const QStringList &settings,
                      const QString &warmUp = {}, const QVariantList &warmUpValues = {});
    // The connection begun for exactly this folder and location. One begun
    // for anything else is dropped, and the caller connects as ever.
    static Taken take(const QString &companyFolder, const DatabaseLocation &where);
    // Drops a connection begun and not taken.
    static void discard();
};

} // namespace kasolka::data
