#include "data/bulktransaction.h"

#include "core/error.h"
#include "data/sqlitehandle.h"

#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>

namespace kasolka::data {

namespace {

// In KiB, as SQLite takes a negative cache size; memory is taken only as
// far as the transaction needs it.
constexpr int kBulkCacheKib = 256 * 1024;

QList<TagDef> indexesOf(const TableDef &table)
{
    return table.tags + table.lookupIndexes;
}

// True when the index orders by a column in Czech (SqlDialect::sortKey),
// whose every comparison costs many times one of bytes.
bool czechOrdered(const TableDef &table, const TagDef &index)
{
    return std::any_of(index.columns.cbegin(), index.columns.cend(), [&table](const QString &column) {
        const int i = table.columnIndex(column);
        return i >= 0 && table.columns[i].czechOrder;
    });
}

// True when the table's only triggers are those of its row counter.
bool onlyCounterTriggers(Connection &connection, const TableDef &table)
{
    const QStringList counter = connection.dialect().rowCounterTriggers(table);
    QSqlQuery q = connection.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?"),
                                  {table.name});
    while (q.next()) {
        if (!counter.contains(q.value(0).toString(), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

bool setTriggers(sqlite3 *db, bool on)
{
    int now = -1;
    return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, on ? 1 : 0, &now) == SQLITE_OK && now == (on ? 1 : 0);
}

} // namespace

BulkTransaction::BulkTransaction(Connection &connection, const TableDef &table)
    : m_connection(connection)
    , m_table(table)
    , m_transaction(connection)
{
    const SqlDialect &dialect = connection.dialect();
    try {
        if (sqlite3 *db = sqliteHandle(connection)) {
            QSqlQuery q = connection.exec(QStringLiteral("PRAGMA cache_size"));
            if (q.next())
                m_oldCacheSize = q.value(0);
            connection.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kBulkCacheKib));
            QSqlQuery checkpoint = connection.exec(QStringLiteral("PRAGMA wal_autocheckpoint"));
            if (checkpoint.next())
                m_oldAutoCheckpoint = checkpoint.value(0);
            checkpoint.finish();
            connection.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            if (!dialect.rowCounterTriggers(table).isEmpty() && onlyCounterTriggers(connection, table))
                m_triggersOff = setTriggers(db, false);
        }
        QSqlQuery any = connection.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(dialect.quote(table.name)));
        m_startedEmpty = !any.next();
        if (m_startedEmpty)
            dropIndexes();
    } catch (...) {
        restore();
        throw;
    }
}

qint64 BulkTransaction::countRows(qint64 atMost)
{
    QSqlQuery q = m_connection.exec(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1 LIMIT ?) AS counted")
                                        .arg(m_connection.dialect().quote(m_table.name)),
                                    {atMost});
    return q.next() ? q.value(0).toLongLong() : 0;
}

void BulkTransaction::dropIndexes()
{
    // On a server a dropped index locks the whole table until the commit:
    // every other till's look-up of a card would wait for the import.
    if (!sqliteHandle(m_connection))
        return;
    const SqlDialect &dialect = m_connection.dialect();
    for (const TagDef &index : indexesOf(m_table)) {
        if (std::any_of(m_droppedIndexes.cbegin(), m_droppedIndexes.cend(),
                        [&index](const TagDef &dropped) { return dropped.name == index.name; }))
            continue;
        // Built again, such an index would compare every row the table
        // held, not just the new ones, in the costly order: it takes the
        // new rows one by one.
        if (!m_startedEmpty && czechOrdered(m_table, index))
            continue;
        try {
            Transaction dropOne(m_connection);
            m_connection.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(dialect.quote(dialect.indexName(m_table, index))));
            dropOne.commit();
            m_droppedIndexes << index;
        } catch (const core::Error &) {
            // SQLite refuses while a statement of the connection is
            // reading (an open query). The index stays and takes the rows
            // one by one, which is only slower.
        }
    }
}

BulkTransaction::~BulkTransaction()
{
    restore();
}

void BulkTransaction::restore()
{
    if (m_triggersOff) {
        if (sqlite3 *db = sqliteHandle(m_connection))
            setTriggers(db, true);
        m_triggersOff = false;
    }
    if (m_oldCacheSize.isValid() && m_connection.isConnected()) {
        QSqlQuery q(m_connection.database());
        q.exec(QStringLiteral("PRAGMA cache_size = %1").arg(m_oldCacheSize.toLongLong()));
        m_oldCacheSize = QVariant();
    }
    if (m_oldAutoCheckpoint.isValid() && m_connection.isConnected()) {
        QSqlQuery q(m_connection.database());
        q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(m_oldAutoCheckpoint.toLongLong()));
        m_oldAutoCheckpoint = QVariant();
    }
}

void BulkTransaction::commit()
{
    const SqlDialect &dialect = m_connection.dialect();
    for (const TagDef &index : std::as_const(m_droppedIndexes))
        m_connection.exec(dialect.createIndex(m_table, index));
    m_droppedIndexes.clear();
    if (m_triggersOff && m_inserted != 0) {
        m_connection.exec(QStringLiteral("UPDATE %1 SET \"Pocet\" = \"Pocet\" + ? WHERE \"Tabulka\" = ?")
                              .arg(dialect.quote(QString::fromLatin1(SqlDialect::kRowCounterTable))),
                          {m_inserted, m_table.name});
        m_inserted = 0;
    }
    m_transaction.commit();
    restore();
}

} // namespace kasolka::data
