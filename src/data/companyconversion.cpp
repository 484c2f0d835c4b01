#include "companyconversion.h"

#include "core/error.h"
#include "core/paths.h"
#include "data/companyschema.h"
#include "data/connection.h"
#include "data/schema.h"

#include <QFile>
#include <QSqlQuery>

#include <cmath>

namespace kasolka::data {

namespace {

const QString kNumbering = QString::fromLatin1(schema::kNumberingTable);
// Rows copied by one statement (the tables have up to some 40 columns).
constexpr int kRowsPerInsert = 250;

bool isAmount(ColumnType type)
{
    return type == ColumnType::CurDouble || type == ColumnType::Double;
}

// The row count and the sum of every amount column of a table, the sums in
// ten-thousandths (the program's money has four decimals).
QList<qint64> fingerprint(Connection &connection, const TableDef &table)
{
    const SqlDialect &dialect = connection.dialect();
    QStringList terms{QStringLiteral("COUNT(*)")};
    for (const ColumnDef &c : table.columns) {
        if (isAmount(c.type))
            terms << QStringLiteral("SUM(%1)").arg(dialect.quote(c.name));
    }
    QSqlQuery q = connection.exec(QStringLiteral("SELECT %1 FROM %2").arg(terms.join(QStringLiteral(", ")), dialect.quote(table.name)));
    QList<qint64> values;
    if (q.next()) {
        for (int i = 0; i < terms.size(); ++i)
            values << (i == 0 ? q.value(0).toLongLong() : qint64(std::llround(q.value(i).toDouble() * 10000.0)));
    }
    return values;
}

[[noreturn]] void refuse(const QString &why)
{
    throw core::Error(why + QStringLiteral(" Firma zůstává v souboru SQLite."));
}

} // namespace

void CompanyConversion::toPostgreSQL(const QString &companyFolder, const DatabaseLocation &target, const Progress &progress)
{
    if (!target.isPostgreSQL())
        throw core::Error(QStringLiteral("Firmu lze převést jen do databáze PostgreSQL."));
    if (DatabaseLocation::read(companyFolder).isPostgreSQL())
        throw core::Error(QStringLiteral("Firma už je v databázi PostgreSQL."));
    if (!QFile::exists(core::Paths::join(companyFolder, QString::fromLatin1(Connection::kFileName))))
        throw core::Error(QStringLiteral("Firma nemá soubor dat %1.").arg(QString::fromLatin1(Connection::kFileName)));
    if (CompanySchema::readVersion(companyFolder) != schema::kCurrentVersion)
        refuse(QStringLiteral("Data firmy jsou ve starší podobě: otevřete firmu nejdřív v programu."));

    // The place is written last; a folder where it cannot be written is
    // found out before anything is copied, not after the server holds it.
    DatabaseLocation::read(companyFolder).write(companyFolder);

    Connection source(QStringLiteral("prevod-zdroj"));
    source.connectTo(companyFolder, DatabaseLocation());
    // The file's write lock, held until the company reads from the server:
    // a sale another program stores meanwhile would stay behind in the
    // file. The copy reads one unchanging state of it.
    Transaction sourceLock(source);
    Connection server(QStringLiteral("prevod-cil"));
    server.connectTo(companyFolder, target);
    const SqlDialect &from = source.dialect();
    const SqlDialect &to = server.dialect();

    QList<const TableDef *> tables = schema::all();
    for (const TableDef *table : std::as_const(tables)) {
        if (to.tableExists(server.database(), table->name))
            refuse(QStringLiteral("Databáze %1 není prázdná (obsahuje tabulku %2).").arg(target.describe(), table->name));
    }
    if (to.tableExists(server.database(), kNumbering))
        refuse(QStringLiteral("Databáze %1 není prázdná (obsahuje tabulku %2).").arg(target.describe(), kNumbering));

    qint64 total = 0;
    for (const TableDef *table : std::as_const(tables)) {
        QSqlQuery q = source.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(from.quote(table->name)));
        if (q.next())
            total += q.value(0).toLongLong();
    }

    qint64 done = 0;
    Transaction transaction(server);
    for (const TableDef *table : std::as_const(tables)) {
        server.exec(to.createTable(*table));
        CompanySchema::ensureCollation(server, *table);
        for (const TagDef &tag : table->tags + table->lookupIndexes)
            server.exec(to.createIndex(*table, tag));

        QStringList read, write, marks;
        for (const ColumnDef &c : table->columns) {
            read << from.quote(c.name);
            write << to.quote(c.name);
            marks << QStringLiteral("?");
        }
        // Many rows a statement: one round trip to the server per row
        // would take minutes for a shop of some years.
        const QString row = u'(' + marks.join(QStringLiteral(", ")) + u')';
        const auto insertOf = [&](int rows) {
            QStringList all(rows, row);
            return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                .arg(to.quote(table->name), write.join(QStringLiteral(", ")), all.join(QStringLiteral(", ")));
        };
        const QString fullInsert = insertOf(kRowsPerInsert);
        QSqlQuery rows = source.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                         .arg(read.join(QStringLiteral(", ")), from.quote(table->name),
                                              from.quote(table->keyColumn().name)));
        QVariantList values;
        values.reserve(table->columns.size() * kRowsPerInsert);
        int pending = 0;
        const auto flush = [&] {
            if (pending == 0)
                return;
            CachedQuery(server, pending == kRowsPerInsert ? fullInsert : insertOf(pending), values);
            done += pending;
            pending = 0;
            values.clear();
            if (progress && !progress(done, total))
                refuse(QStringLiteral("Převod byl přerušen."));
        };
        while (rows.next()) {
            for (int i = 0; i < table->columns.size(); ++i) {
                const ColumnType type = table->columns[i].type;
                values << to.toSql(type, from.fromSql(type, rows.value(i)));
            }
            if (++pending == kRowsPerInsert)
                flush();
        }
        flush();
        // New rows go on after the copied keys.
        server.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), COALESCE(MAX(%1), 0) + 1, false) FROM %2")
                        .arg(to.quote(table->keyColumn().name), to.quote(table->name)),
                    {to.quote(table->name), table->keyColumn().name.toLower()});
        CompanySchema::ensureRowCounter(server, *table);
    }

    // Every till's numbering.
    server.exec(QStringLiteral("CREATE TABLE %1 (\"Pokladna\" VARCHAR(20) NOT NULL PRIMARY KEY, \"DalsiCislo\" INTEGER NOT NULL)")
                    .arg(to.quote(kNumbering)));
    if (from.tableExists(source.database(), kNumbering)) {
        QSqlQuery tills = source.exec(QStringLiteral("SELECT \"Pokladna\", \"DalsiCislo\" FROM %1").arg(from.quote(kNumbering)));
        while (tills.next()) {
            server.exec(QStringLiteral("INSERT INTO %1 (\"Pokladna\", \"DalsiCislo\") VALUES (?, ?)").arg(to.quote(kNumbering)),
                        {tills.value(0), tills.value(1)});
        }
    }

    // Nothing is committed unless both sides hold the same.
    for (const TableDef *table : std::as_const(tables)) {
        const QList<qint64> before = fingerprint(source, *table);
        const QList<qint64> after = fingerprint(server, *table);
        if (before != after)
            refuse(QStringLiteral("Po převodu nesouhlasí počet řádků nebo součty částek tabulky %1.").arg(table->name));
    }
    if (progress)
        progress(total, total);
    transaction.commit();
    try {
        target.write(companyFolder);
    } catch (const core::Error &) {
        // The company stays on SQLite; the server is emptied again so the
        // same database takes the move later.
        try {
            Transaction undo(server);
            for (const TableDef *table : std::as_const(tables))
                server.exec(QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE").arg(to.quote(table->name)));
            server.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(to.quote(kNumbering)));
            server.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(to.quote(QString::fromLatin1(SqlDialect::kRowCounterTable))));
            undo.commit();
        } catch (const core::Error &) {
        }
        throw;
    }
    // The planner's statistics of the copied tables: the server's
    // autovacuum gathers them only later (never, when it is off), and the
    // company is opened right away; without them the list's count of the
    // sales past the newest one reads the whole table. The move stands
    // whether or not this works.
    try {
        for (const TableDef *table : std::as_const(tables))
            server.exec(QStringLiteral("ANALYZE %1").arg(to.quote(table->name)));
    } catch (const core::Error &) {
    }
    server.disconnect();
}

} // namespace kasolka::data
