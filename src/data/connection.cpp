#include "connection.h"

#include "core/error.h"
#include "core/paths.h"
#include "data/czechorder.h"
#include "data/databaseerror.h"
#include "data/databaselocation.h"
#include "data/earlyconnection.h"
#include "data/sqlitehandle.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

namespace kasolka::data {

namespace {

// `sqlite`: the error comes from SQLite, whose result code is the error's
// native code.
[[noreturn]] void fail(const QSqlError &error, bool sqlite)
{
    throw core::Error(sqlite ? sqliteErrorText(error) : postgresErrorText(error));
}

// Statements kept prepared per connection. The tables and rules run a few
// dozen texts; the rest (list pages at an offset, savepoints) come and go.
constexpr qsizetype kMaxPrepared = 128;

// Texts from the engine taken as they are (a leading byte order mark
// included), as the driver takes them.
QString sqliteText(const void *utf16, int bytes)
{
    return QString(static_cast<const QChar *>(utf16), bytes / qsizetype(sizeof(QChar)));
}

QString sqliteText(const void *utf16)
{
    return QString(static_cast<const QChar *>(utf16));
}

} // namespace

Connection::Prepared::~Prepared()
{
    finalize();
}

void Connection::Prepared::finalize()
{
    if (owner)
        owner->m_statements.remove(this);
    owner = nullptr;
    sqlite3_finalize(stmt);
    stmt = nullptr;
    step = Step::Done;
}

// Ends the holder's run: the statement gives up its read of the database
// (a statement left on a row would keep the transaction from committing).
void Connection::Prepared::release()
{
    if (stmt) {
        sqlite3_reset(stmt);
        step = Step::Done;
    } else {
        query.finish();
    }
    busy = false;
}

// Worded as Qt's driver words its failures, which the rest of the program
// and its users know: the engine's message, then what failed.
void Connection::failSqlite(const char *description) const
{
    fail(QSqlError(QCoreApplication::translate("QSQLiteResult", description),
                   sqliteText(sqlite3_errmsg16(m_sqlite)), QSqlError::StatementError,
                   QString::number(sqlite3_extended_errcode(m_sqlite))),
         true);
}

// Qt's PostgreSQL driver reads a forward-only result row by row from the
// server, and the connection then runs nothing else until it is read to
// the end; the program reads one result inside another (a page of a list
// while a rule reads its row), so there results come whole. Lists and
// reports go through tables, which read pages and single rows.
bool Connection::forwardOnly() const
{
    return usesSqlite();
}

bool Connection::usesSqlite() const
{
    return m_dialect->driverName() == QLatin1String("QSQLITE");
}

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
    const QString folder = QDir::cleanPath(companyFolder);
    if (!QDir(folder).exists())
        throw core::Error(QStringLiteral("Složka databáze „%1“ neexistuje.").arg(QDir::toNativeSeparators(folder)));
    connectTo(folder, DatabaseLocation::read(folder));
}

void Connection::connectTo(const QString &companyFolder, const DatabaseLocation &where)
{
    disconnect();
    QString folder = QDir::cleanPath(companyFolder);
    if (!QDir(folder).exists())
        throw core::Error(QStringLiteral("Složka databáze „%1“ neexistuje.").arg(QDir::toNativeSeparators(folder)));

    m_dialect = SqlDialect::forDriver(where.isPostgreSQL() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"));
    // A server connection the program's start began on a thread of its own.
    const EarlyConnection::Taken early = where.isPostgreSQL() ? EarlyConnection::take(folder, where) : EarlyConnection::Taken{};
    if (where.isPostgreSQL()) {
        // Open already when it was begun early; the values below are those
        // a reconnection opens with.
        m_db = early.driver ? QSqlDatabase::addDatabase(early.driver, m_name)
                            : QSqlDatabase::addDatabase(m_dialect->driverName(), m_name);
        if (!m_db.isValid()) {
            disconnect();
            throw core::Error(QStringLiteral("Ovladač databáze PostgreSQL pro Qt není nainstalován "
                                             "(balíček libqt6sql6-psql)."));
        }
        m_db.setHostName(where.host);
        if (where.port > 0)
            m_db.setPort(where.port);
        m_db.setDatabaseName(where.database);
        m_db.setUserName(where.user);
        if (!where.password.isEmpty())
            m_db.setPassword(where.password);
        m_db.setConnectOptions(where.connectOptions());
    } else {
        m_db = QSqlDatabase::addDatabase(m_dialect->driverName(), m_name);
        m_db.setDatabaseName(core::Paths::join(folder, QString::fromLatin1(kFileName)));
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
    if (early.attempted && !early.driver) {
        // Its attempt failed: not a second wait for the same server.
        connectFailed(early.error, where);
    }
    if (!m_db.isOpen() && !m_db.open())
        connectFailed(m_db.lastError(), where);
    m_sqlite = sqliteHandle(*this);
    // Before anything reads or writes a table kept in Czech order.
    if (m_sqlite && addCzechCollation(m_sqlite) != SQLITE_OK) {
        disconnect();
        throw core::Error(QStringLiteral("Databázi nelze otevřít: chybí české řazení textů."));
    }
    if (!early.driver) {
        for (const QString &statement : m_dialect->connectStatements())
            exec(statement);
    }
    m_path = folder.endsWith(u'/') ? folder : folder + u'/';
    m_where = where;
    listenForOtherChanges();
}

// A connection that did not open: the password asked for when that is
// what the server wants, the error otherwise.
void Connection::connectFailed(const QSqlError &error, const DatabaseLocation &where)
{
    disconnect();
    if (where.isPostgreSQL() && isPasswordProblem(error)) {
        const bool refused = !where.password.isEmpty() || error.nativeErrorCode().trimmed() == u"28P01"
                             || error.text().contains(QLatin1String("password authentication failed"));
        const QString who = where.user.isEmpty() ? QString() : QStringLiteral(" uživatele „%1“").arg(where.user);
        throw DatabasePasswordNeeded(refused ? QStringLiteral("Databáze %1 nepřijala heslo%2.").arg(where.describe(), who)
                                             : QStringLiteral("Databáze %1 chce heslo%2.").arg(where.describe(), who),
                                     refused);
    }
    fail(error, usesSqlite());
}

void Connection::setOnOtherChange(std::function<void(const QString &table)> handler)
{
    m_onOtherChange = std::move(handler);
    listenForOtherChanges();
}

void Connection::listenForOtherChanges()
{
    if (!m_onOtherChange || !isConnected()) {
        m_otherChangePoll.reset();
        return;
    }
    if (m_sqlite) {
        m_dataVersion = -1;
        pollOtherChanges();
        if (!m_otherChangePoll) {
            m_otherChangePoll = std::make_unique<QTimer>();
            m_otherChangePoll->setInterval(kOtherChangePollMs);
            QObject::connect(m_otherChangePoll.get(), &QTimer::timeout, [this] { pollOtherChanges(); });
        }
        m_otherChangePoll->start();
        return;
    }
    m_otherChangePoll.reset();
    QSqlDriver *driver = m_db.driver();
    if (!driver)
        return;
    const QString channel = QString::fromLatin1(SqlDialect::kChangeChannel);
    if (!driver->subscribedToNotifications().contains(channel))
        driver->subscribeToNotification(channel);
    if (m_listening != driver) {
        stopListening();
        m_listening = driver;
        m_listeners << QObject::connect(
            driver, &QSqlDriver::notification, driver,
            [this](const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload) {
                if (name == QLatin1String(SqlDialect::kChangeChannel) && source == QSqlDriver::OtherSource && m_onOtherChange)
                    m_onOtherChange(payload.toString().toLower());
            });
        m_listeners << QObject::connect(driver, &QObject::destroyed, driver, [this] {
            m_listening = nullptr;
            m_listeners.clear();
        });
    }
}

void Connection::stopListening()
{
    for (const QMetaObject::Connection &c : std::as_const(m_listeners))
        QObject::disconnect(c);
    m_listeners.clear();
    m_listening = nullptr;
}

void Connection::pollOtherChanges()
{
    if (!m_sqlite || m_depth > 0 || !m_onOtherChange)
        return;
    qint64 version = -1;
    try {
        CachedQuery q(*this, QStringLiteral("PRAGMA data_version"));
        if (q.next())
            version = q.value(0).toLongLong();
    } catch (const core::Error &) {
        return;
    }
    const bool changed = m_dataVersion >= 0 && version != m_dataVersion;
    m_dataVersion = version;
    if (changed)
        m_onOtherChange(QString());
}

void Connection::disconnect()
{
    stopListening();
    m_otherChangePoll.reset();
    m_prepared.clear();
    // Statements still held (an open Query) end here: the handle cannot
    // close under them. Their holders then see no rows.
    const QList<Prepared *> held = m_statements.values();
    for (Prepared *p : held)
        p->finalize();
    // The count goes on past every earlier connection's: a row known under
    // one is never taken as known under the next.
    if (m_sqlite)
        m_changeBase += sqlite3_total_changes64(m_sqlite) + 1;
    m_sqlite = nullptr;
    if (m_db.isValid()) {
        while (m_depth > 0)
            rollback();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    m_path.clear();
    m_where = DatabaseLocation();
}

bool Connection::reconnect()
{
    m_prepared.clear();
    const QList<Prepared *> held = m_statements.values();
    for (Prepared *p : held)
        p->finalize();
    m_db.close();
    if (!m_db.open())
        return false;
    for (const QString &statement : m_dialect->connectStatements())
        exec(statement);
    // Notices sent while the server was away are lost: anything may have
    // changed.
    listenForOtherChanges();
    if (m_onOtherChange && m_listening) {
        auto handler = m_onOtherChange;
        QTimer::singleShot(0, m_listening, [handler] { handler(QString()); });
    }
    return true;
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
    q.setForwardOnly(forwardOnly());
    // PostgreSQL prepares only queries and data changes: a statement like
    // SET or SAVEPOINT, which has no values, runs as it is.
    if (values.isEmpty() && !m_sqlite) {
        if (!q.exec(sql))
            fail(q.lastError(), false);
        return q;
    }
    if (!q.prepare(sql))
        fail(q.lastError(), usesSqlite());
    run(q, values);
    return q;
}

void Connection::run(QSqlQuery &q, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        fail(q.lastError(), usesSqlite());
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
    if (m_sqlite) {
        const void *tail = nullptr;
        const int rc = sqlite3_prepare16_v3(m_sqlite, sql.utf16(), int((sql.size() + 1) * sizeof(char16_t)),
                                            SQLITE_PREPARE_PERSISTENT, &p->stmt, &tail);
        if (rc != SQLITE_OK)
            failSqlite("Unable to execute statement");
        p->owner = this;
        m_statements.insert(p.get());
        if (tail && !sqliteText(tail).trimmed().isEmpty())
            failSqlite("Unable to execute multiple statements at a time");
        p->texts.resize(sqlite3_bind_parameter_count(p->stmt));
    } else {
        p->query = QSqlQuery(m_db);
        p->query.setForwardOnly(forwardOnly());
        if (!p->query.prepare(sql))
            fail(p->query.lastError(), usesSqlite());
    }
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
    if (m_depth == 0) {
        if (m_sqlite) {
            CachedQuery statement(*this, m_dialect->beginStatement());
        } else {
            // A server that restarted or a network that dropped ends the
            // connection: every change starts by trying it afresh, so the
            // cashier's next try works once the server is back.
            try {
                exec(m_dialect->beginStatement());
            } catch (const core::Error &) {
                if (!reconnect())
                    throw;
                exec(m_dialect->beginStatement());
            }
        }
        m_changesAtBegin = changeCount();
    } else
        exec(QStringLiteral("SAVEPOINT sp%1").arg(m_depth));
    ++m_depth;
}

void Connection::commit()
{
    Q_ASSERT(m_depth > 0);
    if (m_depth == 1 && m_sqlite)
        CachedQuery statement(*this, QStringLiteral("COMMIT"));
    else if (m_depth == 1)
        exec(QStringLiteral("COMMIT"));
    else
        exec(QStringLiteral("RELEASE SAVEPOINT sp%1").arg(m_depth - 1));
    --m_depth;
    if (m_depth == 0) {
        m_undo.clear();
        QList<Undo> work;
        work.swap(m_afterCommit);
        for (const Undo &w : std::as_const(work))
            w.work();
    } else {
        // A released level's work now belongs to the level around it.
        for (Undo &u : m_undo)
            u.depth = std::min(u.depth, m_depth);
        for (Undo &u : m_afterCommit)
            u.depth = std::min(u.depth, m_depth);
    }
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
    m_afterCommit.removeIf([this](const Undo &w) { return w.depth > m_depth; });
    // Newest first, so a row changed twice ends as it was before both.
    while (!m_undo.isEmpty() && m_undo.constLast().depth > m_depth) {
        const std::function<void()> work = m_undo.takeLast().work;
        try {
            work();
        } catch (...) {
        }
    }
}

void Connection::onRollback(std::function<void()> undo)
{
    if (m_depth > 0)
        m_undo.append({m_depth, std::move(undo)});
}

void Connection::onCommit(std::function<void()> work)
{
    if (m_depth > 0)
        m_afterCommit.append({m_depth, std::move(work)});
    else
        work();
}

qint64 Connection::changeCount() const
{
    return m_sqlite ? m_changeBase + qint64(sqlite3_total_changes64(m_sqlite)) : -1;
}

void Connection::run(Prepared &p, const QVariantList &values)
{
    sqlite3_stmt *stmt = p.stmt;
    if (values.size() != p.texts.size()) {
        fail(QSqlError(QCoreApplication::translate("QSQLiteResult", "Parameter count mismatch"), QString(),
                       QSqlError::StatementError),
             true);
    }
    for (int i = 0; i < values.size(); ++i) {
        const int rc = bindSqliteValue(stmt, i + 1, values[i], p.texts[i]);
        if (rc != SQLITE_OK)
            failSqlite("Unable to bind parameters");
    }
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        p.step = Prepared::Step::First;
        return;
    }
    p.step = Prepared::Step::Done;
    if (rc == SQLITE_DONE) {
        sqlite3_reset(stmt);
        return;
    }
    failStep(stmt, rc);
}

void Connection::failStep(sqlite3_stmt *stmt, int rc) const
{
    // As the driver: the generic codes take their message from the reset.
    if (rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT) {
        sqlite3_reset(stmt);
        failSqlite("Unable to fetch row");
    }
    const QString message = sqliteText(sqlite3_errmsg16(m_sqlite));
    const int code = sqlite3_extended_errcode(m_sqlite);
    sqlite3_reset(stmt);
    fail(QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"), message,
                   QSqlError::StatementError, QString::number(code)),
         true);
}

CachedQuery::CachedQuery(Connection &connection, const QString &sql, const QVariantList &values)
    : m_connection(connection)
    , m_prepared(connection.acquire(sql))
{
    try {
        if (m_prepared->stmt)
            connection.run(*m_prepared, values);
        else
            connection.run(m_prepared->query, values);
    } catch (...) {
        m_prepared->release();
        throw;
    }
}

CachedQuery::~CachedQuery()
{
    m_prepared->release();
}

bool CachedQuery::next()
{
    Connection::Prepared &p = *m_prepared;
    if (!p.stmt) {
        if (p.query.next())
            return true;
        // A failure met while reading on is an error, not the end: a list
        // must never show part of a damaged table as if it were whole.
        // (A statement ended with its connection has simply no more rows.)
        if (m_connection.isConnected() && p.query.lastError().isValid())
            fail(p.query.lastError(), false);
        return false;
    }
    switch (p.step) {
    case Connection::Prepared::Step::First:
        p.step = Connection::Prepared::Step::Row;
        return true;
    case Connection::Prepared::Step::Row: {
        const int rc = sqlite3_step(p.stmt);
        if (rc == SQLITE_ROW)
            return true;
        p.step = Connection::Prepared::Step::Done;
        if (rc == SQLITE_DONE) {
            sqlite3_reset(p.stmt);
            return false;
        }
        // A damaged page, a read error of the disk: an error, not the end.
        m_connection.failStep(p.stmt, rc);
    }
    default:
        return false;
    }
}

QVariant CachedQuery::value(int column) const
{
    const Connection::Prepared &p = *m_prepared;
    if (!p.stmt)
        return p.query.value(column);
    if (p.step != Connection::Prepared::Step::Row || column < 0 || column >= sqlite3_column_count(p.stmt))
        return QVariant();
    sqlite3_stmt *stmt = p.stmt;
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    default: {
        const void *text = sqlite3_column_text16(stmt, column);
        return sqliteText(text, sqlite3_column_bytes16(stmt, column));
    }
    }
}

int CachedQuery::numRowsAffected() const
{
    if (!m_prepared->stmt)
        return m_prepared->query.numRowsAffected();
    return m_connection.m_sqlite ? sqlite3_changes(m_connection.m_sqlite) : -1;
}

// The engine prepares a statement again by itself when the schema changed
// (a column added: "SELECT *" then gives one more); the names are read
// anew after each such preparation.
const QStringList &Connection::Prepared::columnNames()
{
    const int preparation = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (preparation != namesPreparation) {
        names.clear();
        nameIndex.clear();
        const int count = sqlite3_column_count(stmt);
        for (int i = 0; i < count; ++i)
            names << sqliteText(sqlite3_column_name16(stmt, i)).remove(u'"');
        for (int i = count - 1; i >= 0; --i) // the first of equal names wins
            nameIndex.insert(names[i].toCaseFolded(), i);
        namesPreparation = preparation;
    }
    return names;
}

QStringList CachedQuery::columnNames() const
{
    Connection::Prepared &p = *m_prepared;
    if (!p.stmt) {
        QStringList names;
        const QSqlRecord r = p.query.record();
        for (int i = 0; i < r.count(); ++i)
            names << r.fieldName(i);
        return names;
    }
    return p.columnNames();
}

int CachedQuery::indexOf(const QString &name) const
{
    Connection::Prepared &p = *m_prepared;
    if (!p.stmt)
        return p.query.record().indexOf(name);
    const QStringList &names = p.columnNames();
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return p.nameIndex.value(name.toCaseFolded(), -1);
    // A name with a dot is an alias, or a column of the named table.
    const QStringView table = QStringView(name).left(dot);
    const QStringView field = QStringView(name).mid(dot + 1);
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
        if (names[i].compare(field, Qt::CaseInsensitive) == 0
            && sqliteText(sqlite3_column_table_name16(p.stmt, i)).remove(u'"').compare(table, Qt::CaseInsensitive)
                   == 0)
            return i;
    }
    return -1;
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
