/*
 * Turns the schema's table, column and tag definitions into SQL for two engines, SQLite and
 * PostgreSQL, and converts values between the program and each engine. forDriver picks a dialect
 * by the Qt driver name. The base class builds CREATE TABLE, CREATE INDEX and ALTER TABLE text
 * from each dialect's columnDefinition, quote and indexColumns, so every statement follows the
 * dialect's overrides. Each dialect also gives catalogue queries, connection and transaction
 * statements, and the triggers that keep row counts in kRowCounterTable; only PostgreSQL adds
 * change-notice triggers and its own Czech collation. Values pass through toSql on write and
 * fromSql on read, and both turn an invalid or null QVariant into a null QVariant before any
 * conversion.
 */
#include "sqldialect.h"

#include "core/error.h"
#include "data/czechorder.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace kasolka::data {

namespace {

// Shared by every conversion: an invalid or null value returns a null QVariant at once, so convert
// only sees a real value and a NULL column never becomes 0, false or an empty text.
QVariant nullOr(const QVariant &value, auto &&convert)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    return convert(value);
}

// SQLite keeps a time as the text "yyyy-MM-dd HH:mm:ss.zzz" in local time.
// Times are read and written for every row, so the usual form is done by
// hand; anything else goes the way of QDateTime's format strings.
const QString kStoredTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// Formats by hand only for years 1 to 9999, where "%04d" always gives exactly four digits; a time
// of 9:05:03.4 on day 1 of month 2 of year 7 is written "0007-02-01 09:05:03.400". Other years go
// through QDateTime::toString with the same pattern.
QString storedTimeText(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    if (d.year() < 1 || d.year() > 9999)
        return t.toString(kStoredTimeFormat);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), h.hour(),
                             h.minute(), h.second(), h.msec());
}

// Fast path for exactly the 23-character stored form. Any other text, or one whose fields make no
// valid date, time or local time, goes to QDateTime::fromString, first with the stored pattern and
// then as ISO 8601 with milliseconds. Returns an invalid QDateTime when neither reads it.
QDateTime timeFromStoredText(const QString &s)
{
    // The digits of the usual form; the separators are checked first.
    static constexpr int kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22};
    if (s.size() == 23 && s[4] == u'-' && s[7] == u'-' && s[10] == u' ' && s[13] == u':' && s[16] == u':'
        && s[19] == u'.') {
        bool digits = true;
        // Every listed position must be an ASCII digit; once one fails, digits stays false.
        for (int i : kDigits)
            digits = digits && s[i] >= u'0' && s[i] <= u'9';
        if (digits) {
            // Reads a run of checked digits as a decimal number: number(20, 3) on "...:09.042"
            // gives 0*100 + 4*10 + 2 = 42.
            const auto number = [&s](int from, int length) {
                int n = 0;
                for (int i = from; i < from + length; ++i)
                    n = n * 10 + (s[i].unicode() - u'0');
                return n;
            };
            // Out-of-range fields such as month 13 or hour 24 make date or time invalid, and the
            // text falls through to QDateTime's parsers.
            const QDate date(number(0, 4), number(5, 2), number(8, 2));
            const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
            if (date.isValid() && time.isValid()) {
                // Built in local time, the zone the stored text is written in.
                const QDateTime t(date, time);
                // A local time that does not exist (a clock moved forward)
                // is left to QDateTime's own reading.
                if (t.isValid() && t.date() == date && t.time() == time)
                    return t;
            }
        }
    }
    // The fallbacks: the stored pattern read by QDateTime, then ISO with milliseconds.
    QDateTime t = QDateTime::fromString(s, kStoredTimeFormat);
    if (!t.isValid())
        t = QDateTime::fromString(s, Qt::ISODateWithMs);
    return t;
}

// Read conversion both dialects share. Each dialect handles TimeStamp itself before calling this,
// so a TimeStamp reaching here is returned as read. AutoInc and Integer become int, money and real
// columns double, and Logical bool, so SQLite's stored 1 or 0 reads as true or false.
QVariant commonFromSql(ColumnType type, const QVariant &value)
{
    return nullOr(value, [type](const QVariant &v) -> QVariant {
        switch (type) {
        case ColumnType::AutoInc:
        case ColumnType::Integer:
            return v.toInt();
        case ColumnType::Char:
        case ColumnType::Memo:
            return v.toString();
        case ColumnType::CurDouble:
        case ColumnType::Double:
            return v.toDouble();
        case ColumnType::Logical:
            return v.toBool();
        case ColumnType::TimeStamp:
            return v;
        }
        // Reached only for a value outside the enum.
        return v;
    });
}

// SQLite dialect: uses the base class's quote and indexColumns unchanged, stores Logical as 1 or 0
// and TimeStamp as local-time text, and counts rows in one counter row per table.
class SqliteDialect final : public SqlDialect
{
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }

    QStringList connectStatements() const override
    {
        // WAL with full synchronous commits: a posted sale survives a power
        // cut, and readers never block the writer.
        return {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=FULL"),
                QStringLiteral("PRAGMA foreign_keys=OFF")};
    }

    // BEGIN IMMEDIATE takes SQLite's write lock at once, which is why schemaLockStatement stays
    // empty here: two programs creating tables are already made to wait for each other when the
    // transaction begins.
    QString beginStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }

    // Maps each ColumnType to a SQLite declared type; Char becomes VARCHAR of the column's size,
    // so a size of 40 gives VARCHAR(40).
    QString columnDefinition(const ColumnDef &column) const override
    {
        const QString name = quote(column.name);
        switch (column.type) {
        case ColumnType::AutoInc:
            // AUTOINCREMENT: keys ascend and are never reused after a delete.
            return name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
        case ColumnType::Integer:
            return name + QStringLiteral(" INTEGER");
        case ColumnType::Char:
            return name + QStringLiteral(" VARCHAR(%1)").arg(column.size);
        case ColumnType::CurDouble:
        case ColumnType::Double:
            return name + QStringLiteral(" DOUBLE PRECISION");
        case ColumnType::Logical:
            return name + QStringLiteral(" BOOLEAN");
        case ColumnType::TimeStamp:
            // ISO text "yyyy-MM-dd HH:mm:ss.zzz": sorts in time order.
            return name + QStringLiteral(" TIMESTAMP");
        case ColumnType::Memo:
            return name + QStringLiteral(" TEXT");
        }
        // Only for a value outside the enum: the name with no type.
        return name;
    }

    // Matches the name against sqlite_master without regard to case, as names compare throughout
    // the program. A failing query throws core::Error with the driver's message instead of
    // returning false.
    bool tableExists(QSqlDatabase &db, const QString &table) const override
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
        q.addBindValue(table);
        if (!q.exec())
            throw core::Error(q.lastError().text());
        return q.next();
    }

    QStringList columnNames(QSqlDatabase &db, const QString &table) const override
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        q.addBindValue(table);
        if (!q.exec())
            throw core::Error(q.lastError().text());
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

    // Three statements: the counter table, with one row per table name, then an insert trigger and
    // a delete trigger that add or subtract 1 on that row. The triggers only UPDATE, so a table
    // with no row of its own in the counter table is not counted.
    QStringList rowCounterStatements(const TableDef &table) const override
    {
        const QString counter = quote(QString::fromLatin1(kRowCounterTable));
        const QString name = quote(table.name);
        // The table's name as an SQL string literal, the key of its counter row: PokladnaEET gives
        // 'PokladnaEET'.
        const QString literal = u'\'' + table.name + u'\'';
        return {
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Tabulka\" VARCHAR(40) PRIMARY KEY, \"Pocet\" INTEGER NOT NULL)")
                .arg(counter),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN "
                           "UPDATE %3 SET \"Pocet\" = \"Pocet\" + 1 WHERE \"Tabulka\" = %4; END")
                .arg(quote(rowCounterTriggers(table)[0]), name, counter, literal),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN "
                           "UPDATE %3 SET \"Pocet\" = \"Pocet\" - 1 WHERE \"Tabulka\" = %4; END")
                .arg(quote(rowCounterTriggers(table)[1]), name, counter, literal),
        };
    }

    // Built from the table's name, such as PokladnaEET_Pridano and PokladnaEET_Smazano;
    // rowCounterStatements takes the insert trigger from index 0 and the delete trigger from index
    // 1.
    QStringList rowCounterTriggers(const TableDef &table) const override
    {
        return {table.name + QStringLiteral("_Pridano"), table.name + QStringLiteral("_Smazano")};
    }

    // SQLite's trigger names are unique across the whole database, so the table is not needed.
    QString dropTrigger(const TableDef &, const QString &trigger) const override
    {
        return QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quote(trigger));
    }

    // Binds the table name twice: the first ? prefixes each column name, as in
    // "PokladnaEET.Pokladna", and the second picks the table. Tables, indexes and triggers all
    // come from sqlite_master; SQLite keeps no collations there, so none are listed.
    QString schemaNamesQuery() const override
    {
        return QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'index', 'trigger') "
                              "UNION ALL SELECT ? || '.' || name FROM pragma_table_info(?)");
    }

    QString triggerExistsQuery() const override
    {
        return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?");
    }

    QString digitsOnly(const QString &column) const override
    {
        // GLOB '*[^0-9]*' matches a text holding any non-digit, so NOT GLOB keeps texts of digits
        // only, and the <> '' test turns away the empty text, which holds no non-digit. "0042"
        // passes; "-42" and "4 2" do not; a NULL column makes the condition NULL, so its row does
        // not match.
        return QStringLiteral("(%1 <> '' AND %1 NOT GLOB '*[^0-9]*')").arg(column);
    }

    QString wholeNumber(const QString &column) const override
    {
        // An INTEGER cast: "0042" gives 42.
        return QStringLiteral("CAST(%1 AS INTEGER)").arg(column);
    }

    QString orderSuffix(bool descending) const override
    {
        // SQLite already sorts NULL below every value.
        return descending ? QStringLiteral(" DESC") : QString();
    }

    // Logical is written as 1 or 0, and a TimeStamp as its stored text, with an invalid QDateTime
    // written as NULL. Every other value passes unchanged.
    QVariant toSql(ColumnType type, const QVariant &value) const override
    {
        return nullOr(value, [type](const QVariant &v) -> QVariant {
            switch (type) {
            case ColumnType::Logical:
                return v.toBool() ? 1 : 0;
            case ColumnType::TimeStamp: {
                const QDateTime t = v.toDateTime();
                return t.isValid() ? QVariant(storedTimeText(t)) : QVariant();
            }
            default:
                return v;
            }
        });
    }

    // A TimeStamp text that timeFromStoredText cannot read comes back as NULL rather than as an
    // invalid QDateTime.
    QVariant fromSql(ColumnType type, const QVariant &value) const override
    {
        if (type == ColumnType::TimeStamp) {
            return nullOr(value, [](const QVariant &v) -> QVariant {
                const QDateTime t = timeFromStoredText(v.toString());
                return t.isValid() ? QVariant(t) : QVariant();
            });
        }
        return commonFromSql(type, value);
    }
};

// PostgreSQL dialect: quoted names in lower case, a transaction-scoped advisory lock for schema
// changes, counter slots per connection, statement-level change notices through pg_notify, and an
// ICU Czech collation.
class PostgresDialect final : public SqlDialect
{
public:
    QString driverName() const override { return QStringLiteral("QPSQL"); }

    // Lowers the name before quoting, so PokladnaEET is written "pokladnaeet", the same table
    // PostgreSQL finds for an unquoted PokladnaEET.
    QString quote(const QString &identifier) const override { return SqlDialect::quote(identifier.toLower()); }

    // The server's notices ("already exists, skipping") are no one's news.
    QStringList connectStatements() const override
    {
        // With synchronous_commit on, a commit returns only after the server has flushed it to its
        // log.
        return {QStringLiteral("SET synchronous_commit = on"), QStringLiteral("SET client_min_messages = warning")};
    }

    // A plain BEGIN takes no table lock, so schema changes also run schemaLockStatement.
    QString beginStatement() const override { return QStringLiteral("BEGIN"); }

    // Held until the transaction ends; the number is the program's own.
    QString schemaLockStatement() const override { return QStringLiteral("SELECT pg_advisory_xact_lock(4847310545)"); }

    // Types match the SQLite dialect's, except that texts get the "C" collation and times keep
    // milliseconds.
    QString columnDefinition(const ColumnDef &column) const override
    {
        const QString name = quote(column.name);
        switch (column.type) {
        case ColumnType::AutoInc:
            // BY DEFAULT rather than ALWAYS: an insert may still give its own key value.
            return name + QStringLiteral(" INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        case ColumnType::Integer:
            return name + QStringLiteral(" INTEGER");
        // Texts compare code point by code point, as on SQLite, whatever
        // the database's own collation (a Czech server's "cs_CZ.UTF-8"):
        // the lists' order and the ranges the text search reads
        // (textprefix.h) are worked out on that.
        case ColumnType::Char:
            return name + QStringLiteral(" VARCHAR(%1) COLLATE \"C\"").arg(column.size);
        case ColumnType::CurDouble:
        case ColumnType::Double:
            return name + QStringLiteral(" DOUBLE PRECISION");
        case ColumnType::Logical:
            return name + QStringLiteral(" BOOLEAN");
        case ColumnType::TimeStamp:
            // Precision 3 keeps milliseconds, as SQLite's stored text does.
            return name + QStringLiteral(" TIMESTAMP(3)");
        case ColumnType::Memo:
            return name + QStringLiteral(" TEXT COLLATE \"C\"");
        }
        return name;
    }

    // Compares lower(name) with relname in the current schema, since quote() stores names in lower
    // case. Kinds r, p, v and f accept plain and partitioned tables, views and foreign tables.
    bool tableExists(QSqlDatabase &db, const QString &table) const override
    {
        QSqlQuery q(db);
        // The catalog itself: information_schema's views cost a
        // fresh server connection some milliseconds a look.
        q.prepare(QStringLiteral("SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                 "WHERE n.nspname = current_schema() AND c.relname = lower(?) "
                                 "AND c.relkind IN ('r', 'p', 'v', 'f')"));
        q.addBindValue(table);
        if (!q.exec())
            throw core::Error(q.lastError().text());
        return q.next();
    }

    // Lists tables, partitioned tables and indexes (kinds r, p and i), the triggers that are not
    // internal and the collations of the current schema, then the bound table's columns as
    // "lowercasename.column". The two ? are the table name, for the prefix and for the filter.
    QString schemaNamesQuery() const override
    {
        return QStringLiteral(
            "SELECT c.relname::text FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'i') "
            "UNION ALL SELECT t.tgname::text FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND NOT t.tgisinternal "
            "UNION ALL SELECT l.collname::text FROM pg_catalog.pg_collation l JOIN pg_catalog.pg_namespace n ON n.oid = l.collnamespace "
            "WHERE n.nspname = current_schema() "
            "UNION ALL SELECT lower(?) || '.' || a.attname FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND c.relname = lower(?) "
            "AND a.attnum > 0 AND NOT a.attisdropped");
    }

    // Ordered by attnum, the columns' stored order; attnum > 0 skips system columns and
    // attisdropped skips dropped ones. Names come back in lower case.
    QStringList columnNames(QSqlDatabase &db, const QString &table) const override
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT a.attname FROM pg_catalog.pg_attribute a "
                                 "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                                 "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                 "WHERE n.nspname = current_schema() AND c.relname = lower(?) "
                                 "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
        q.addBindValue(table);
        if (!q.exec())
            throw core::Error(q.lastError().text());
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

    // In order: create the counter table with slots; add Slot to a counter table that lacks it; if
    // the primary key does not have two columns, replace it with one on table and slot; then, for
    // each trigger, a function and the trigger that calls it.
    QStringList rowCounterStatements(const TableDef &table) const override
    {
        const QString counter = quote(QString::fromLatin1(kRowCounterTable));
        const QString name = quote(table.name);
        const QString literal = u'\'' + table.name + u'\'';
        const QStringList triggers = rowCounterTriggers(table);
        // A table's count is the sum of its rows here: each server
        // connection (a till) counts in a slot of its own, so tills
        // storing at the same moment do not wait for each other's commit
        // on one counter row. A counter made before it had slots gets them.
        QStringList statements{
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Tabulka\" VARCHAR(40) NOT NULL, "
                           "\"Slot\" INTEGER NOT NULL DEFAULT 0, \"Pocet\" BIGINT NOT NULL, "
                           "PRIMARY KEY (\"Tabulka\", \"Slot\"))")
                .arg(counter),
            QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS \"Slot\" INTEGER NOT NULL DEFAULT 0").arg(counter),
            QStringLiteral("DO $body$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = '%1'::regclass "
                           "AND i.indisprimary AND i.indnatts = 2) THEN "
                           "ALTER TABLE %1 DROP CONSTRAINT IF EXISTS %2; "
                           "ALTER TABLE %1 ADD PRIMARY KEY (\"Tabulka\", \"Slot\"); END IF; END $body$")
                .arg(counter, quote(QString::fromLatin1(kRowCounterTable) + QStringLiteral("_pkey")))};
        // A function per trigger, so that each names its table as a
        // constant, as the SQLite triggers do.
        const struct
        {
            // Refers into triggers, which lives until the function returns.
            const QString &trigger;
            const char *event;
            const char *step;
        } kinds[] = {{triggers[0], "INSERT", "1"}, {triggers[1], "DELETE", "-1"}};
        // The insert function adds 1 and the delete function -1 to slot mod(pg_backend_pid(), 16):
        // a connection with process id 1234 counts in slot 2, because 1234 = 77*16 + 2. The first
        // change in a slot inserts its row, and later ones add to it through ON CONFLICT.
        for (const auto &kind : kinds) {
            // The first arg fills %1 to %4 (trigger, counter, step, table literal) and the second
            // fills %5 with kCounterSlots; each function has its trigger's name.
            statements << QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$ "
                                         "BEGIN INSERT INTO %2 AS c (\"Tabulka\", \"Slot\", \"Pocet\") "
                                         "VALUES (%4, mod(pg_backend_pid(), %5), %3) ON CONFLICT (\"Tabulka\", \"Slot\") "
                                         "DO UPDATE SET \"Pocet\" = c.\"Pocet\" + EXCLUDED.\"Pocet\"; "
                                         "RETURN NULL; END $body$")
                              .arg(quote(kind.trigger), counter, QLatin1String(kind.step), literal)
                              .arg(kCounterSlots)
                       << QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                              .arg(quote(kind.trigger), QLatin1String(kind.event), name);
        }
        return statements;
    }

    QStringList rowCounterTriggers(const TableDef &table) const override
    {
        return {table.name + QStringLiteral("_Pridano"), table.name + QStringLiteral("_Smazano")};
    }

    // A trigger's name belongs to its table here.
    QString dropTrigger(const TableDef &table, const QString &trigger) const override
    {
        return QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(quote(trigger), quote(table.name));
    }

    // Slots 0 to 15, the range of mod(pg_backend_pid(), 16); a table's count is their sum.
    static constexpr int kCounterSlots = 16;

    QString triggerExistsQuery() const override
    {
        // Names are kept in lower case (quote()).
        return QStringLiteral("SELECT 1 FROM pg_trigger WHERE tgname = lower(?) AND NOT tgisinternal");
    }

    // Statement triggers: a post of many rows tells once, and the server
    // sends a transaction's notices when it commits, merged. A statement
    // that changed no row (a post of an unchanged row) tells nothing and so
    // commits nothing: each event's trigger looks at its rows.
    QStringList changeNoticeStatements(const TableDef &table) const override
    {
        // One function serves every table. The payload is TG_TABLE_NAME, which is lower case
        // because quote() lowers names, such as "pokladnaeet". zmenene is the transition table
        // each trigger declares.
        const QString function = quote(QStringLiteral("kasolka_zmena_oznam"));
        QStringList statements{
            QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$ "
                           "BEGIN IF EXISTS (SELECT 1 FROM zmenene) THEN PERFORM pg_notify('%2', TG_TABLE_NAME); END IF; "
                           "RETURN NULL; END $body$")
                .arg(function, QLatin1String(kChangeChannel))};
        const struct
        {
            const char *event;
            const char *rows;
            const char *suffix;
        } kinds[] = {{"INSERT", "NEW", "I"}, {"UPDATE", "NEW", "U"}, {"DELETE", "OLD", "D"}};
        for (const auto &kind : kinds) {
            // The last one made is changeNoticeTrigger().
            const QString trigger = kind.suffix[0] == 'D' ? changeNoticeTrigger(table)
                                                          : table.name + QStringLiteral("_Zmena") + QLatin1String(kind.suffix);
            statements << QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 TABLE AS zmenene "
                                         "FOR EACH STATEMENT EXECUTE FUNCTION %5()")
                              .arg(quote(trigger), QLatin1String(kind.event), quote(table.name), QLatin1String(kind.rows), function);
        }
        return statements;
    }

    QString digitsOnly(const QString &column) const override
    {
        // An anchored POSIX regular expression that needs one or more digits: "0042" matches; ""
        // and "42a" do not.
        return QStringLiteral("(%1 ~ '^[0-9]+$')").arg(column);
    }

    QString wholeNumber(const QString &column) const override
    {
        // BIGINT, so digit texts beyond the 32-bit range still convert; "0042" gives 42.
        return QStringLiteral("CAST(%1 AS BIGINT)").arg(column);
    }

    QString orderSuffix(bool descending) const override
    {
        // Spells out where NULL goes, because PostgreSQL otherwise puts NULL last when ascending;
        // this gives the same NULL-lowest order as SQLite in both directions.
        return descending ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" ASC NULLS FIRST");
    }

    // ICU's Czech rules under the name SQLite's connections give theirs.
    // Deterministic: texts that collate equal are ordered by their bytes.
    QStringList collationStatements() const override
    {
        // IF NOT EXISTS lets this run at every opening; the name is kCzechCollation, the one
        // sortKey writes.
        return {QStringLiteral("CREATE COLLATION IF NOT EXISTS %1 (provider = icu, locale = 'cs-CZ')")
                    .arg(QLatin1String(kCzechCollation))};
    }

    // PostgreSQL's indexes sort NULL last unless told otherwise, and do not
    // end with the key: an index the order does not match leaves the
    // engine to sort the whole table for the first row.
    QStringList indexColumns(const TableDef &table, const TagDef &tag) const override
    {
        // Each tag column gets its sortKey and NULLS FIRST, and the key column is added last, also
        // NULLS FIRST, unless the tag already names it (compared without regard to case). A tag
        // over column A of a table keyed by K gives sortKey(A) NULLS FIRST, then "k" NULLS FIRST.
        QStringList columns;
        bool hasKey = false;
        for (const QString &c : tag.columns) {
            columns << sortKey(table, c) + QStringLiteral(" NULLS FIRST");
            hasKey = hasKey || c.compare(table.keyColumn().name, Qt::CaseInsensitive) == 0;
        }
        if (!hasKey)
            columns << quote(table.keyColumn().name) + QStringLiteral(" NULLS FIRST");
        return columns;
    }

    // Logical becomes a real bool; a QDateTime goes to the driver unchanged, and TIMESTAMP(3)
    // keeps its milliseconds. A null value stays null.
    QVariant toSql(ColumnType type, const QVariant &value) const override
    {
        return nullOr(value, [type](const QVariant &v) -> QVariant {
            if (type == ColumnType::Logical)
                return v.toBool();
            return v;
        });
    }

    // A TimeStamp already reaches here as a date and time from the driver; toDateTime keeps it as
    // one.
    QVariant fromSql(ColumnType type, const QVariant &value) const override
    {
        if (type == ColumnType::TimeStamp)
            return nullOr(value, [](const QVariant &v) -> QVariant { return v.toDateTime(); });
        return commonFromSql(type, value);
    }
};

} // namespace

// Only "QPSQL" picks PostgreSQL; any other name, an unknown or empty one too, gets the SQLite
// dialect.
std::unique_ptr<SqlDialect> SqlDialect::forDriver(const QString &driverName)
{
    if (driverName == QLatin1String("QPSQL"))
        return std::make_unique<PostgresDialect>();
    return std::make_unique<SqliteDialect>();
}

// Doubles each double quote inside the name and wraps the result in double quotes: a"b becomes
// "a""b". PostgresDialect lowers the name before calling this.
QString SqlDialect::quote(const QString &identifier) const
{
    QString escaped = identifier;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

// Columns come in the TableDef's stored order, so the key is always first, followed by the others
// joined with ", ".
QString SqlDialect::createTable(const TableDef &table) const
{
    QStringList columns;
    for (const ColumnDef &c : table.columns)
        columns << columnDefinition(c);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quote(table.name), columns.join(QStringLiteral(", ")));
}

// A czechOrder column gets COLLATE with kCzechCollation, which is written unquoted; any other
// column is the plain quoted name and compares by its bytes.
QString SqlDialect::sortKey(const ColumnDef &column) const
{
    const QString name = quote(column.name);
    return column.czechOrder ? name + QStringLiteral(" COLLATE ") + QLatin1String(kCzechCollation) : name;
}

// A name the table does not have is quoted as given, without a collation.
QString SqlDialect::sortKey(const TableDef &table, const QString &column) const
{
    const int i = table.columnIndex(column);
    return i >= 0 ? sortKey(table.columns[i]) : quote(column);
}

// Adds "_cs" when any of the tag's columns is czechOrder, so table T with tag X gives T_X, or
// T_X_cs. Names the table does not have are skipped; createIndex quotes the result.
QString SqlDialect::indexName(const TableDef &table, const TagDef &tag) const
{
    const QString name = table.name + u'_' + tag.name;
    for (const QString &c : tag.columns) {
        const int i = table.columnIndex(c);
        if (i >= 0 && table.columns[i].czechOrder)
            return name + QStringLiteral("_cs");
    }
    return name;
}

// No direction is written, so each column is ascending.
QStringList SqlDialect::indexColumns(const TableDef &table, const TagDef &tag) const
{
    // SQLite's index entries end with the row's key (the rowid) and sort
    // NULL first already.
    QStringList columns;
    for (const QString &c : tag.columns)
        columns << sortKey(table, c);
    return columns;
}

// IF NOT EXISTS leaves an existing index of the same name as it is, even one over other columns,
// so this can run at every opening.
QString SqlDialect::createIndex(const TableDef &table, const TagDef &tag) const
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(quote(indexName(table, tag)), quote(table.name), indexColumns(table, tag).join(QStringLiteral(", ")));
}

// One ALTER TABLE per column, with the dialect's own definition, so on PostgreSQL a Char or Memo
// column gets the "C" collation too.
QString SqlDialect::addColumn(const TableDef &table, const ColumnDef &column) const
{
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quote(table.name), columnDefinition(column));
}

} // namespace kasolka::data
