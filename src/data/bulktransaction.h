#pragma once

#include "data/connection.h"
#include "data/schema.h"

#include <QVariant>

namespace kasolka::data {

// One transaction in which a writer stores many rows into one table (the
// stock import): it begins on construction, commit() ends it, and the
// destructor rolls back what was not committed, like Transaction. While it
// lives the table is loaded the fast way, and commit() puts everything
// right again before committing, so what is committed is exactly what the
// row-by-row way would have stored:
// - A table empty at the start loses its indexes (tags and look-up
//   indexes) until commit() builds them again over all the rows at once,
//   instead of changing them row by row (an index SQLite will not drop,
//   because a query of the connection is open, is kept and changed row by
//   row). startedEmpty() tells the writer that no row it did not store
//   itself can match its look-ups. A writer that stores many rows into a
//   table holding few beside them has them dropped too (dropIndexes()).
//   Only on SQLite: on a server a dropped index would lock the table for
//   every other till until the commit.
// - On SQLite the table's triggers do not run when they are only the row
//   counter's (SqlDialect::rowCounterTriggers): each would make every
//   insert keep a statement journal. The writer reports the rows it
//   inserted and commit() moves the counter once. The triggers are off for
//   the whole connection: nothing else may write through it meanwhile.
// - On SQLite the page cache is made large enough for the pages the
//   transaction changes, so they are not pushed out to the log and written
//   there again and again.
// - On SQLite the commit does not copy the log into the database file
//   (the automatic checkpoint is off while the transaction lives): the
//   committed rows are safe in the log, and the next commit of any
//   connection, or the closing of the last one, copies them as the engine
//   always does. The writer's user does not wait for the file to be
//   written a second time.
// Failures throw core::Error with the engine's text.
class BulkTransaction
{
public:
    BulkTransaction(Connection &connection, const TableDef &table);
    ~BulkTransaction();
    BulkTransaction(const BulkTransaction &) = delete;
    BulkTransaction &operator=(const BulkTransaction &) = delete;

    bool startedEmpty() const { return m_startedEmpty; }

    // The table's rows, counted up to `atMost` (what it reads is bounded
    // by that, not by the size of the table).
    qint64 countRows(qint64 atMost);

    // Drops the indexes now, as for a table empty at the start, for a
    // writer about to store so many rows into a table that holds rows
    // already that building the indexes again at commit() costs less than
    // changing them row by row. Its look-ups then go without indexes. An
    // index in the Czech order (ColumnDef::czechOrder) stays: built again
    // it would compare all the rows in that costly order, kept it compares
    // only the new ones.
    void dropIndexes();

    // Tell it of every row inserted.
    void rowsInserted(qint64 count) { m_inserted += count; }

    void commit();

private:
    void restore();

    Connection &m_connection;
    const TableDef &m_table;
    Transaction m_transaction;
    bool m_startedEmpty = false;
    QList<TagDef> m_droppedIndexes;
    bool m_triggersOff = false;
    QVariant m_oldCacheSize;
    QVariant m_oldAutoCheckpoint;
    qint64 m_inserted = 0;
};

} // namespace kasolka::data
