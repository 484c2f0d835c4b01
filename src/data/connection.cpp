#include "connection.h"

#include "core/error.h"
#include "core/paths.h"

#include <QDir>
#include <QSqlError>

namespace kasolka::data {

namespace {

[[noreturn]] void fail(const QSqlError &error, const QString &sql = {})
{
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Chyba databáze.");
    Q_UNUSED(sql);
    throw core::Error(text);
}

// Statements kept prepared per connection. The tables and rules run a few
// dozen texts; the rest (list pages at an offset, savepoints) come and go.
constexpr qsizetype kMaxPrepared = 128;

} // namespace

Connection::Connection(const QString &connectionName)
    : m_name(connectionName)
    , m_dialect(SqlDialect::forDriver(QStringLiteral("QSQLITE")))
{
}

Connection::~Connection()
{
    disconnect();
}

void Connection::connectTo(const QString &companyFolder)
{
    disconnect();
    QString folder = QDir::cleanPath(companyFolder);
    if (!QDir(folder).exists())
        throw core::Error(QStringLiteral("Složka databáze „%1“ neexistuje.").arg(QDir::toNativeSeparators(folder)));

    m_db = QSqlDatabase::addDatabase(m_dialect->driverName(), m_name);
    m_db.setDatabaseName(core::Paths::join(folder, QString::fromLatin1(kFileName)));
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        disconnect();
        fail(error);
    }
    for (const QString &statement : m_dialect->connectStatements())
        exec(statement);
    m_path = folder.endsWith(u'/') ? folder : folder + u'/';
}

void Connection::disconnect()
{
    m_prepared.clear();
    if (m_db.isValid()) {
        while (m_depth > 0)
            rollback();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    m_path.clear();
}

bool Connection::isConnected() const
{
    return m_db.isValid() && m_db.isOpen();
}

QSqlQuery Connection::exec(const QString &sql, const QVariantList &values)
{
    if (!isConnected())
        throw core::Error(QStringLiteral("Databáze není otevřena."));
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(q.lastError(), sql);
    run(q, sql, values);
    return q;
}

void Connection::run(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        fail(q.lastError(), sql);
}

std::shared_ptr<Connection::Prepared> Connection::acquire(const QString &sql)
{
    if (!isConnected())
        throw core::Error(QStringLiteral("Databáze není otevřena."));
    const auto found = m_prepared.constFind(sql);
    if (found != m_prepared.cend() && !found.value()->busy) {
        found.value()->busy = true;
        return found.value();
    }
    auto p = std::make_shared<Prepared>();
    p->query = QSqlQuery(m_db);
    p->query.setForwardOnly(true);
    if (!p->query.prepare(sql))
        fail(p->query.lastError(), sql);
    p->busy = true;
    if (found == m_prepared.cend()) {
        if (m_prepared.size() >= kMaxPrepared)
            m_prepared.removeIf([](const auto &entry) { return !entry.value()->busy; });
        if (m_prepared.size() < kMaxPrepared)
            m_prepared.insert(sql, p);
    }
    return p;
}

void Connection::begin()
{
    if (m_depth == 0)
        CachedQuery statement(*this, m_dialect->beginStatement());
    else
        exec(QStringLiteral("SAVEPOINT sp%1").arg(m_depth));
    ++m_depth;
}

void Connection::commit()
{
    Q_ASSERT(m_depth > 0);
    if (m_depth == 1)
        CachedQuery statement(*this, QStringLiteral("COMMIT"));
    else
        exec(QStringLiteral("RELEASE SAVEPOINT sp%1").arg(m_depth - 1));
    --m_depth;
}

void Connection::rollback()
{
    Q_ASSERT(m_depth > 0);
    --m_depth;
    QSqlQuery q(m_db);
    if (m_depth == 0) {
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT sp%1").arg(m_depth));
        q.exec(QStringLiteral("RELEASE SAVEPOINT sp%1").arg(m_depth));
    }
}

CachedQuery::CachedQuery(Connection &connection, const QString &sql, const QVariantList &values)
    : m_prepared(connection.acquire(sql))
{
    try {
        connection.run(m_prepared->query, sql, values);
    } catch (...) {
        m_prepared->query.finish();
        m_prepared->busy = false;
        throw;
    }
}

CachedQuery::~CachedQuery()
{
    m_prepared->query.finish();
    m_prepared->busy = false;
}

Transaction::Transaction(Connection &connection)
    : m_connection(connection)
{
    m_connection.begin();
}

Transaction::~Transaction()
{
    if (!m_done)
        m_connection.rollback();
}

void Transaction::commit()
{
    m_connection.commit();
    m_done = true;
}

} // namespace kasolka::data
