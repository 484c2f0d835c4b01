/*
 * Implements BulkStatement in two ways, chosen by prepare() and prepareInsert(). SqliteStatement
 * drives the SQLite C API on the connection's own handle, while QueryStatement wraps a
 * forward-only QSqlQuery for other engines. Both keep the row given by exec() in m_row as
 * QVariants. During forEachRow the SQLite one reads columns straight from the stepped statement
 * (m_inRows), whereas the Qt one copies each row into m_row before the callback. Bind indexes
 * start at 0 and are shifted to SQLite's numbering from 1. Every failure goes through fail(),
 * which throws core::Error.
 */
#include "data/bulkstatement.h"

#include "core/error.h"
#include "data/connection.h"
#include "data/databaseerror.h"
#include "data/sqlitehandle.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QVector>

#include <sqlite3.h>

namespace kasolka::data {

namespace {

// A blank engine text becomes a generic Czech message, so the thrown error never has an empty
// text.
[[noreturn]] void fail(const QString &text)
{
    throw core::Error(text.trimmed().isEmpty() ? QStringLiteral("Chyba databáze.") : text.trimmed());
}

class QueryStatement final : public BulkStatement
{
public:
    QueryStatement(QSqlDatabase &db, const QString &sql)
        : m_query(db)
    {
        // Forward-only means the query does not cache rows it has passed; neither exec() nor
        // forEachRow reads backwards.
        m_query.setForwardOnly(true);
        if (!m_query.prepare(sql))
            fail(m_query.lastError().text());
    }

    void bind(int index, const QVariant &value) override { m_query.bindValue(index, value); }
    void bindText(int index, QStringView text) override
    {
        // A null view becomes a null QString, so it binds as NULL rather than as an empty text.
        m_query.bindValue(index, text.isNull() ? QString() : text.toString());
    }
    void bindReal(int index, double value) override { m_query.bindValue(index, value); }
    void bindUtf8(int index, QByteArrayView text) override
    {
        m_query.bindValue(index, text.isNull() ? QString() : QString::fromUtf8(text));
    }

    bool exec() override
    {
        if (!m_query.exec())
            fail(m_query.lastError().text());
        // Only the first row is copied. finish() then releases the rest of the result, and a
        // statement that is not a SELECT returns false.
        const bool hasRow = m_query.isSelect() && m_query.next();
        m_row.clear();
        if (hasRow) {
            for (int i = 0; i < m_query.record().count(); ++i)
                m_row << m_query.value(i);
        }
        m_query.finish();
        return hasRow;
    }

    QVariant value(int column) const override { return m_row.value(column); }

    void forEachRow(const std::function<void()> &row) override
    {
        if (!m_query.exec())
            fail(m_query.lastError().text());
        const int columns = m_query.record().count();
        while (m_query.next()) {
            m_row.clear();
            for (int i = 0; i < columns; ++i)
                m_row << m_query.value(i);
            row();
        }
        // next() returns false both at the end and on an error; lastError tells the two apart.
        if (m_query.lastError().isValid())
            fail(m_query.lastError().text());
        m_query.finish();
        m_row.clear();
    }

    QByteArrayView utf8(int column) const override
    {
        const QVariant value = m_row.value(column);
        if (value.isNull())
            return QByteArrayView();
        // The bytes are kept in m_read, so the returned view stays valid after the call until the
        // next utf8().
        m_read = value.toString().toUtf8();
        return m_read;
    }
    qint64 integer(int column) const override { return m_row.value(column).toLongLong(); }

private:
    QSqlQuery m_query;
    QVariantList m_row;
    mutable QByteArray m_read;
};

class SqliteStatement final : public BulkStatement
{
public:
    // `insert`: exec() gives the new row's key.
    SqliteStatement(sqlite3 *db, const QString &sql, bool insert)
        : m_db(db)
        , m_insert(insert)
    {
        // The length is given in bytes, as sqlite3_prepare16_v3 takes it. PERSISTENT tells the
        // engine that the statement will be reused many times.
        if (sqlite3_prepare16_v3(m_db, sql.utf16(), int(sql.size() * sizeof(char16_t)), SQLITE_PREPARE_PERSISTENT,
                                 &m_stmt, nullptr)
            != SQLITE_OK)
            fail(errorText());
        // There is one buffer per parameter, so a text bound to one place stays alive until that
        // same place is bound again.
        m_texts.resize(sqlite3_bind_parameter_count(m_stmt));
        m_utf8.resize(m_texts.size());
    }

    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    void bind(int index, const QVariant &value) override
    {
        const int rc = bindSqliteValue(m_stmt, index + 1, value, m_texts[index]);
        if (rc != SQLITE_OK)
            fail(errorText());
    }

    void bindText(int index, QStringView text) override
    {
        int rc = SQLITE_OK;
        if (text.isNull()) {
            rc = sqlite3_bind_null(m_stmt, index + 1);
        } else {
            // The engine keeps its texts in UTF-8: converted here once, by
            // Qt's converter, the value needs neither the engine's
            // conversion nor a copy of its own. The buffer stays bound
            // until the parameter is bound again.
            QByteArray &buffer = m_utf8[index];
            // requiredSpace gives the worst case; the actual length comes from the pointer that
            // appendToBuffer returns.
            buffer.resize(m_encoder.requiredSpace(text.size()));
            const char *end = m_encoder.appendToBuffer(buffer.data(), text);
            rc = sqlite3_bind_text(m_stmt, index + 1, buffer.constData(), int(end - buffer.constData()), SQLITE_STATIC);
        }
        if (rc != SQLITE_OK)
            fail(errorText());
    }

    void bindReal(int index, double value) override
    {
        if (sqlite3_bind_double(m_stmt, index + 1, value) != SQLITE_OK)
            fail(errorText());
    }

    void bindUtf8(int index, QByteArrayView text) override
    {
        // With SQLITE_STATIC the engine does not copy the bytes, which is why the caller must keep
        // them unchanged.
        const int rc = text.isNull() ? sqlite3_bind_null(m_stmt, index + 1)
                                     : sqlite3_bind_text(m_stmt, index + 1, text.data(), int(text.size()), SQLITE_STATIC);
        if (rc != SQLITE_OK)
            fail(errorText());
    }

    bool exec() override
    {
        m_row.clear();
        const int rc = sqlite3_step(m_stmt);
        // The columns are converted before the reset below, because the row's values are no longer
        // readable once the statement is reset.
        if (rc == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(m_stmt); ++i)
                m_row << columnValue(i);
        }
        // Resetting at once ends the statement's read of the database.
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(errorText());
        // For an insert the result is always true and value(0) is the new rowid, whatever row the
        // statement itself gave.
        if (m_insert) {
            m_row.clear();
            m_row.append(QVariant(qint64(sqlite3_last_insert_rowid(m_db))));
            return true;
        }
        return rc == SQLITE_ROW;
    }

    // Inside forEachRow the column comes from the engine's current row; otherwise it comes from
    // the copy that exec() kept.
    QVariant value(int column) const override { return m_inRows ? columnValue(column) : m_row.value(column); }

    void forEachRow(const std::function<void()> &row) override
    {
        // The columns are read straight from the engine's row, not
        // copied into m_row first.
        struct Reset
        {
            SqliteStatement *statement;
            ~Reset()
            {
                statement->m_inRows = false;
                sqlite3_reset(statement->m_stmt);
            }
        } reset{this};
        m_row.clear();
        m_inRows = true;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW)
            row();
        // The loop stops on DONE or on any error code; only DONE is a normal end.
        if (rc != SQLITE_DONE)
            fail(errorText());
    }

    QByteArrayView utf8(int column) const override
    {
        if (!m_inRows) {
            const QVariant value = m_row.value(column);
            if (value.isNull())
                return QByteArrayView();
            m_read = value.toString().toUtf8();
            return m_read;
        }
        // The pointer is valid only until the next step or reset, which matches the interface's
        // rule for utf8().
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return text ? QByteArrayView(text, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
    }

    qint64 integer(int column) const override
    {
        return m_inRows ? sqlite3_column_int64(m_stmt, column) : m_row.value(column).toLongLong();
    }

private:
    QString errorText() const
    {
        return databaseErrorText(QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(m_db))),
                                 sqlite3_extended_errcode(m_db));
    }

    QVariant columnValue(int i) const
    {
        // The Qt type follows the storage class of the value. Text and blobs both end up as a
        // QString read in UTF-16.
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_stmt, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, i));
        case SQLITE_NULL:
            return QVariant();
        default:
            return QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_text16(m_stmt, i)),
                                      sqlite3_column_bytes16(m_stmt, i) / qsizetype(sizeof(char16_t)));
        }
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_insert = false;
    bool m_inRows = false;
    QVector<QString> m_texts;
    QVector<QByteArray> m_utf8;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QVariantList m_row;
    mutable QByteArray m_read;
};

} // namespace

std::unique_ptr<BulkStatement> BulkStatement::prepare(Connection &connection, const QString &sql)
{
    if (!connection.isConnected())
        throw core::Error(QStringLiteral("Databáze není otevřena."));
    // A connection that exposes a SQLite handle gets the direct implementation; other engines fall
    // back to QSqlQuery.
    if (sqlite3 *db = sqliteHandle(connection))
        return std::make_unique<SqliteStatement>(db, sql, false);
    return std::make_unique<QueryStatement>(connection.database(), sql);
}

std::unique_ptr<BulkStatement> BulkStatement::prepareInsert(Connection &connection, const QString &sql,
                                                            const QString &keyColumn)
{
    if (!connection.isConnected())
        throw core::Error(QStringLiteral("Databáze není otevřena."));
    // SQLite collects the rows of a RETURNING clause in a table of their
    // own before giving them back; the last rowid costs nothing.
    if (sqlite3 *db = sqliteHandle(connection))
        return std::make_unique<SqliteStatement>(db, sql, true);
    // Other engines return the key through RETURNING on the quoted key column, and value(0) then
    // reads it from the single row returned.
    return std::make_unique<QueryStatement>(connection.database(),
                                            sql + QStringLiteral(" RETURNING ") + connection.dialect().quote(keyColumn));
}

} // namespace kasolka::data
