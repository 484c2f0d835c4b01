#include "data/bulkstatement.h"

#include "core/error.h"
#include "data/connection.h"
#include "data/databaseerror.h"
#include "data/sqlitehandle.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>

#include <sqlite3.h>

namespace kasolka::data {

namespace {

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
        m_query.setForwardOnly(true);
        if (!m_query.prepare(sql))
            fail(m_query.lastError().text());
    }

    void bind(int index, const QVariant &value) override { m_query.bindValue(index, value); }
    void bindText(int index, QStringView text) override
    {
        m_query.bindValue(index, text.isNull() ? QString() : text.toString());
    }
    void bindReal(int index, double value) override { m_query.bindValue(index, value); }

    bool exec() override
    {
        if (!m_query.exec())
            fail(m_query.lastError().text());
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

private:
    QSqlQuery m_query;
    QVariantList m_row;
};

class SqliteStatement final : public BulkStatement
{
public:
    // `insert`: exec() gives the new row's key.
    SqliteStatement(sqlite3 *db, const QString &sql, bool insert)
        : m_db(db)
        , m_insert(insert)
    {
        if (sqlite3_prepare16_v3(m_db, sql.utf16(), int(sql.size() * sizeof(char16_t)), SQLITE_PREPARE_PERSISTENT,
                                 &m_stmt, nullptr)
            != SQLITE_OK)
            fail(errorText());
        m_texts.resize(sqlite3_bind_parameter_count(m_stmt));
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
        const int rc = text.isNull() ? sqlite3_bind_null(m_stmt, index + 1)
                                     : sqlite3_bind_text16(m_stmt, index + 1, text.utf16(),
                                                           int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            fail(errorText());
    }

    void bindReal(int index, double value) override
    {
        if (sqlite3_bind_double(m_stmt, index + 1, value) != SQLITE_OK)
            fail(errorText());
    }

    bool exec() override
    {
        m_row.clear();
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(m_stmt); ++i)
                m_row << columnValue(i);
        }
        // Resetting at once ends the statement's read of the database.
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(errorText());
        if (m_insert) {
            m_row.clear();
            m_row.append(QVariant(qint64(sqlite3_last_insert_rowid(m_db))));
            return true;
        }
        return rc == SQLITE_ROW;
    }

    QVariant value(int column) const override { return m_row.value(column); }

private:
    QString errorText() const
    {
        return databaseErrorText(QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(m_db))),
                                 sqlite3_extended_errcode(m_db));
    }

    QVariant columnValue(int i) const
    {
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
    QVector<QString> m_texts;
    QVariantList m_row;
};

} // namespace

std::unique_ptr<BulkStatement> BulkStatement::prepare(Connection &connection, const QString &sql)
{
    if (!connection.isConnected())
        throw core::Error(QStringLiteral("Databáze není otevřena."));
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
    return std::make_unique<QueryStatement>(connection.database(),
                                            sql + QStringLiteral(" RETURNING ") + connection.dialect().quote(keyColumn));
}

} // namespace kasolka::data
