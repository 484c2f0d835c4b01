/*
 * Keeps a company's tables in step with the program. The schema version is read from and written
 * to the folder's eet.ini. isComplete checks the database catalog in one pass, so an up-to-date
 * company skips the making steps; the ensure functions and upgrade make whatever is missing. Each
 * step that changes the schema opens a Transaction and calls lockSchema first, so two programs
 * opening the same company take turns and the second finds what the first made. upgrade goes
 * through the versions in order and writes each reached version right after its change, so an
 * interrupted step is repeated from the last version written.
 */
#include "companyschema.h"

#include "core/paths.h"
#include "data/connection.h"
#include "data/czechorder.h"
#include "settings/tlumoinifile.h"

#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace kasolka::data {

namespace {

QString iniPath(const QString &companyFolder)
{
    return core::Paths::join(companyFolder, QStringLiteral("eet.ini"));
}

} // namespace

int CompanySchema::readVersion(const QString &companyFolder)
{
    settings::TLumoIniFile ini(iniPath(companyFolder));
    // A folder without the key, or without eet.ini, reads as current. That is why isComplete and
    // upgrade look for the till column itself instead of trusting the version.
    return ini.ReadInteger(QStringLiteral("data"), QStringLiteral("Verze"), schema::kCurrentVersion);
}

void CompanySchema::writeVersion(const QString &companyFolder, int version)
{
    settings::TLumoIniFile ini(iniPath(companyFolder));
    ini.WriteInteger(QStringLiteral("data"), QStringLiteral("Verze"), version);
    ini.UpdateFile();
}

void CompanySchema::lockSchema(Connection &connection)
{
    const QString statement = connection.dialect().schemaLockStatement();
    // A dialect with no schema lock gives an empty statement, and then nothing runs.
    if (!statement.isEmpty())
        connection.exec(statement);
}

std::pair<QString, QVariantList> CompanySchema::schemaNamesStatement(const SqlDialect &dialect)
{
    const QString sales = schema::pokladnaEET().name;
    // The sales table's name goes in as both values of the dialect's catalog query.
    return {dialect.schemaNamesQuery(), {sales, sales}};
}

bool CompanySchema::isComplete(Connection &connection, int version)
{
    // A version other than the current one means upgrade steps are due, so the catalog is not even
    // read.
    if (version != schema::kCurrentVersion)
        return false;
    const SqlDialect &dialect = connection.dialect();
    const TableDef &sales = schema::pokladnaEET();
    QSet<QString> names;
    {
        const auto [statement, values] = schemaNamesStatement(dialect);
        QSqlQuery q = connection.exec(statement, values);
        // Names are stored lower-cased and looked up lower-cased, so they match whatever case the
        // engine keeps them in. Columns come as "table.column", as the till check below looks them
        // up.
        while (q.next())
            names.insert(q.value(0).toString().toLower());
    }
    const auto has = [&names](const QString &name) { return names.contains(name.toLower()); };
    // The till's column of version 3: a folder taken as current for want
    // of "eet.ini" may lack it.
    if (!has(sales.name + QStringLiteral(".Pokladna")) || !has(QLatin1String(schema::kNumberingTable)))
        return false;
    // A retired index still present means dropRetiredIndexes has yet to run, so the opening must
    // go through the steps.
    for (const QString &retired : schema::retiredIndexes()) {
        if (has(retired))
            return false;
    }
    // For each table the check needs the table, an index for every tag and look-up index, and,
    // only where the dialect has statements for them, the counter table with its triggers, the
    // change-notice trigger and the Czech collation. The first missing name returns false.
    for (const TableDef *table : schema::all()) {
        if (!has(table->name))
            return false;
        for (const TagDef &index : table->tags + table->lookupIndexes) {
            if (!has(dialect.indexName(*table, index)))
                return false;
        }
        if (!dialect.rowCounterStatements(*table).isEmpty()) {
            if (!has(QString::fromLatin1(SqlDialect::kRowCounterTable)))
                return false;
            for (const QString &trigger : dialect.rowCounterTriggers(*table)) {
                if (!has(trigger))
                    return false;
            }
        }
        if (!dialect.changeNoticeStatements(*table).isEmpty() && !has(dialect.changeNoticeTrigger(*table)))
            return false;
        const bool czech = std::any_of(table->columns.begin(), table->columns.end(),
                                       [](const ColumnDef &c) { return c.czechOrder; });
        if (czech && !dialect.collationStatements().isEmpty() && !has(QLatin1String(kCzechCollation)))
            return false;
    }
    // Each counted table's count is there too.
    QSet<QString> counted;
    {
        // A counter table can exist without this table's row. The counts would then be unknown, so
        // a missing row also sends the opening through ensureRowCounter.
        QSqlQuery q = connection.exec(QStringLiteral("SELECT DISTINCT \"Tabulka\" FROM %1")
                                          .arg(dialect.quote(QString::fromLatin1(SqlDialect::kRowCounterTable))));
        while (q.next())
            counted.insert(q.value(0).toString().toLower());
    }
    for (const TableDef *table : schema::all()) {
        if (!dialect.rowCounterStatements(*table).isEmpty() && !counted.contains(table->name.toLower()))
            return false;
    }
    return true;
}

void CompanySchema::ensureCollation(Connection &connection, const TableDef &table)
{
    // Only a table with a column in Czech order needs the collation; any other table runs nothing
    // here.
    if (std::none_of(table.columns.begin(), table.columns.end(), [](const ColumnDef &c) { return c.czechOrder; }))
        return;
    for (const QString &statement : connection.dialect().collationStatements())
        connection.exec(statement);
}

bool CompanySchema::ensureTable(Connection &connection, const TableDef &table)
{
    const SqlDialect &dialect = connection.dialect();
    const QList<TagDef> indexes = table.tags + table.lookupIndexes;
    // Looked at under the lock: a second program starting on a new company
    // at the same moment must find the table the first one made.
    Transaction transaction(connection);
    lockSchema(connection);
    ensureCollation(connection, table);
    // An existing table has every index statement run again, so the dialect's index statement must
    // leave an index that exists as it is.
    if (dialect.tableExists(connection.database(), table.name)) {
        // A lost index would make every move through the table slow; a
        // folder from an older version lacks the look-up indexes.
        for (const TagDef &index : indexes)
            connection.exec(dialect.createIndex(table, index));
        transaction.commit();
        // False tells the caller the table was found, not made.
        return false;
    }
    // The table and its indexes go in one transaction, so a failure leaves neither.
    connection.exec(dialect.createTable(table));
    for (const TagDef &index : indexes)
        connection.exec(dialect.createIndex(table, index));
    transaction.commit();
    return true;
}

void CompanySchema::ensureRowCounter(Connection &connection, const TableDef &table)
{
    const QStringList statements = connection.dialect().rowCounterStatements(table);
    if (statements.isEmpty())
        return;
    const QString counter = connection.dialect().quote(QString::fromLatin1(SqlDialect::kRowCounterTable));
    Transaction transaction(connection);
    lockSchema(connection);
    if (connection.dialect().tableExists(connection.database(), QString::fromLatin1(SqlDialect::kRowCounterTable))) {
        // The counter is kept only when it has a row for this table and every one of the table's
        // triggers exists. The first missing trigger ends the loop through kept.
        QSqlQuery q = connection.exec(QStringLiteral("SELECT 1 FROM %1 WHERE \"Tabulka\" = ?").arg(counter), {table.name});
        bool kept = q.next();
        // Ends the read, since a statement left on a row would keep the transaction from
        // committing.
        q.finish();
        // A trigger gone (with a table dropped and made again, or by a
        // foreign tool) left the count behind: made again and counted.
        for (const QString &trigger : connection.dialect().rowCounterTriggers(table)) {
            if (!kept)
                break;
            QSqlQuery t = connection.exec(connection.dialect().triggerExistsQuery(), {trigger});
            kept = t.next();
            t.finish();
        }
        if (kept) {
            transaction.commit();
            return;
        }
    }
    // Otherwise the counter and its triggers are made by the dialect's statements. The table's row
    // is then replaced by a fresh COUNT(*) in the same transaction. For example, a table of 120
    // rows ends with one row (its name, 120); the DELETE keeps a stale row from counting it twice.
    for (const QString &statement : statements)
        connection.exec(statement);
    connection.exec(QStringLiteral("DELETE FROM %1 WHERE \"Tabulka\" = ?").arg(counter), {table.name});
    connection.exec(QStringLiteral("INSERT INTO %1 (\"Tabulka\", \"Pocet\") SELECT ?, COUNT(*) FROM %2")
                        .arg(counter, connection.dialect().quote(table.name)),
                    {table.name});
    transaction.commit();
}

void CompanySchema::ensureChangeNotices(Connection &connection, const TableDef &table)
{
    const SqlDialect &dialect = connection.dialect();
    const QStringList statements = dialect.changeNoticeStatements(table);
    if (statements.isEmpty())
        return;
    const QString trigger = dialect.changeNoticeTrigger(table);
    {
        // A first look outside any transaction: when the trigger is there, as usual, no schema
        // lock is taken.
        QSqlQuery q = connection.exec(dialect.triggerExistsQuery(), {trigger});
        if (q.next())
            return;
    }
    Transaction transaction(connection);
    lockSchema(connection);
    // Looked at again under the lock, since another program may have made the trigger between the
    // two looks.
    QSqlQuery q = connection.exec(dialect.triggerExistsQuery(), {trigger});
    const bool made = q.next();
    q.finish();
    if (!made) {
        for (const QString &statement : statements)
            connection.exec(statement);
    }
    transaction.commit();
}

void CompanySchema::addMissingColumns(Connection &connection, const TableDef &table, const QStringList &columns)
{
    const SqlDialect &dialect = connection.dialect();
    Transaction transaction(connection);
    lockSchema(connection);
    // A table still to be created gets every column then.
    if (!dialect.tableExists(connection.database(), table.name)) {
        transaction.commit();
        return;
    }
    const QStringList present = dialect.columnNames(connection.database(), table.name);
    for (const QString &name : columns) {
        // A step interrupted after its change but before "Verze" was written
        // finds the column there already.
        if (present.contains(name, Qt::CaseInsensitive))
            continue;
        // Each name in `columns` must be a column of `table`'s definition; the column is added as
        // that definition describes it.
        connection.exec(dialect.addColumn(table, table.columns[table.columnIndex(name)]));
    }
    transaction.commit();
}

int CompanySchema::upgrade(Connection &connection, const QString &companyFolder, int version, const QString &till)
{
    // The steps fall through one to the next. A folder at 1, for example, gets the item columns,
    // writes 2, then takes the till step and writes 3.
    if (version == 0) {
        addMissingColumns(connection, schema::pokladnaEET(), schema::pokladnaColumnsAddedInVersion1());
        writeVersion(companyFolder, 1);
        version = 1;
    }
    if (version == 1) {
        addMissingColumns(connection, schema::polPokladnaEET(), schema::polPokladnaColumnsAddedInVersion2());
        writeVersion(companyFolder, 2);
        version = 2;
    }
    // Also a folder taken as current for want of "eet.ini" may lack it.
    const TableDef &sales = schema::pokladnaEET();
    // Reads the catalog only when the version is not 2, since the || below stops at a true first
    // test.
    const auto lacksTill = [&] {
        return connection.dialect().tableExists(connection.database(), sales.name)
            && !connection.dialect().columnNames(connection.database(), sales.name).contains(QStringLiteral("Pokladna"), Qt::CaseInsensitive);
    };
    if (version == 2 || lacksTill()) {
        // A company with no sales table yet still gets version 3 written; its table is made later
        // with every column.
        if (connection.dialect().tableExists(connection.database(), sales.name)) {
            // addMissingColumns opens its own Transaction, which nests here as a savepoint, so the
            // new column and the filling of old sales land together or not at all.
            Transaction transaction(connection);
            lockSchema(connection);
            addMissingColumns(connection, sales, schema::pokladnaColumnsAddedInVersion3());
            // Only sales still without a till get `till`, so a rerun leaves sales that already
            // have one as they are.
            connection.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 IS NULL")
                                .arg(connection.dialect().quote(sales.name), connection.dialect().quote(QStringLiteral("Pokladna"))),
                            {till});
            transaction.commit();
        }
        writeVersion(companyFolder, 3);
        version = 3;
    }
    // Runs whatever version was reached, also when nothing was upgraded.
    dropRetiredIndexes(connection);
    return version;
}

void CompanySchema::dropRetiredIndexes(Connection &connection)
{
    // Each drop stands alone: one left undone is done at the next opening,
    // and a company without them (or opened read-only) is written nothing.
    const SqlDialect &dialect = connection.dialect();
    for (const QString &name : schema::retiredIndexes())
        connection.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(dialect.quote(name)));
}

} // namespace kasolka::data
