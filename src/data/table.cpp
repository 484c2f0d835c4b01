/*
 * Shows one table as a cursor-style dataset over SQL: it holds a single current row and reaches a
 * neighbour by querying the rows just beyond the current position in the active tag's order. The
 * filter, the master table's value and the extra conditions of each move are joined into WHERE
 * clauses by baseWhere, withBase and rangesBeyond. m_state moves between Inactive, Browse, Insert
 * and Edit; every move calls checkBrowseMode first, so a pending edit is posted before the row
 * changes. post writes with INSERT or UPDATE ... RETURNING inside a Transaction, with the event
 * hooks running inside it. m_known keeps the row as last stored together with the connection's
 * change count, and edit and post use it to skip reads and writes while nothing else has written
 * through the connection.
 */
#include "table.h"

#include "core/error.h"
#include "core/text.h"
#include "data/connection.h"
#include "data/textprefix.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <optional>

namespace kasolka::data {

namespace {

bool isNullValue(const QVariant &v)
{
    // An invalid QVariant and a null one of any type both count as empty.
    return !v.isValid() || v.isNull();
}

// Null-aware comparison of one sort column with a bound value.
void appendEquals(QString &sql, QVariantList &values, const QString &column, const QVariant &value)
{
    // In SQL "= NULL" never matches, so an empty value becomes IS NULL and binds nothing.
    if (isNullValue(value)) {
        sql += column + QStringLiteral(" IS NULL");
    } else {
        sql += column + QStringLiteral(" = ?");
        values << value;
    }
}

// A value about to be written equals the one stored: both empty, or equal
// by value (numbers of different types by their value). Anything in doubt
// counts as different, so it is written.
bool sameStoredValue(const QVariant &ours, const QVariant &stored)
{
    const bool ourNull = isNullValue(ours);
    const bool storedNull = isNullValue(stored);
    // If only one side is empty the values differ; if both are, they are the same.
    if (ourNull || storedNull)
        return ourNull && storedNull;
    return ours == stored;
}

} // namespace

Table::Table(Connection &connection, const TableDef &def, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_def(def)
{
    setObjectName(QStringLiteral("Table") + def.name);
    // The row refers to this object's m_def and m_calcDefs, so calculated columns added later
    // reach it too.
    m_row = Row(&m_def, &m_calcDefs);
    // A definition whose activeTag names no tag makes construction throw.
    setIndexName(def.activeTag);
}

Table::~Table() = default;

void Table::requireOpen() const
{
    if (m_state == DatasetState::Inactive)
        throw core::Error(QStringLiteral("Tabulka %1 není otevřena.").arg(m_def.name));
}

void Table::setState(DatasetState state)
{
    // Setting the state it already has emits nothing.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void Table::open(bool countKept)
{
    // Opening an open table does nothing, and countKept is then not looked at again.
    if (isOpen())
        return;
    if (!m_connection.isConnected())
        throw core::Error(QStringLiteral("Databáze není otevřena."));
    // The connection may have moved to another engine (a company moved to
    // PostgreSQL), which writes names its own way.
    m_selectList.clear();
    // The cached statements are cleared so that they are built again with the current dialect's
    // quoting.
    m_postStatements = PostStatements();
    const SqlDialect &dialect = m_connection.dialect();
    const QString counter = QString::fromLatin1(SqlDialect::kRowCounterTable);
    // Row counts come from the counter table only when the dialect has counter statements for this
    // table and either the caller passes countKept or the counter table already holds a row for
    // this table's name.
    m_counted = !dialect.rowCounterStatements(m_def).isEmpty()
        && (countKept
            || (dialect.tableExists(m_connection.database(), counter)
                && m_connection.exec(QStringLiteral("SELECT 1 FROM %1 WHERE \"Tabulka\" = ?").arg(dialect.quote(counter)),
                                     {m_def.name})
                       .next()));
    setState(DatasetState::Browse);
    if (m_master)
        m_masterValue = m_master->isOpen() ? m_master->value(m_masterColumn) : QVariant();
    first();
    emit contentsChanged();
}

void Table::close()
{
    if (!isOpen())
        return;
    // The state is set directly, without setState, so a pending insert or edit is dropped without
    // post and without a stateChanged signal before Inactive.
    m_state = DatasetState::Browse; // drop a pending edit without its rules
    setEmpty();
    setState(DatasetState::Inactive);
    emit contentsChanged();
    emit dataChanged();
}

void Table::setIndexName(const QString &tagName)
{
    const TagDef *tag = m_def.tag(tagName);
    if (!tag)
        throw core::Error(QStringLiteral("Tabulka %1 nemá řazení „%2“.").arg(m_def.name, tagName));
    if (isOpen())
        checkBrowseMode();

    m_tag = tag->name;
    m_sortColumns.clear();
    for (const QString &c : tag->columns)
        m_sortColumns << m_def.columnIndex(c);
    // The key (column 0) is added as the last sort column unless the tag holds it already, so
    // every position is unique and next/prior neither skip nor repeat rows with equal values: a
    // tag on Nazev sorts by (Nazev, key).
    if (!m_sortColumns.contains(0))
        m_sortColumns << 0;

    if (isOpen()) {
        // Stay on the same row in the new order.
        if (m_hasRow)
            fetchByKey(key(), true);
        emit contentsChanged();
        emit dataChanged();
    }
}

void Table::setFilter(const QString &condition, const QVariantList &values, const QString &text)
{
    if (isOpen())
        checkBrowseMode();
    m_filter = condition.trimmed();
    m_filterGiven = values;
    // An empty condition also drops the text that describes it.
    m_filterText = m_filter.isEmpty() ? QString() : text;
    // Dates and booleans are compared in the form the engine stores them.
    m_filterValues.clear();
    for (const QVariant &v : values) {
        // Values are converted to the stored form: a QDate becomes a timestamp at midnight, so it
        // compares with stored timestamps, and booleans are stored as Logical.
        if (v.typeId() == QMetaType::QDateTime)
            m_filterValues << m_connection.dialect().toSql(ColumnType::TimeStamp, v);
        else if (v.typeId() == QMetaType::QDate)
            m_filterValues << m_connection.dialect().toSql(ColumnType::TimeStamp, QDateTime(v.toDate(), QTime(0, 0)));
        else if (v.typeId() == QMetaType::Bool)
            m_filterValues << m_connection.dialect().toSql(ColumnType::Logical, v);
        else
            m_filterValues << v;
    }
    // While filtering is off, the new condition is only kept, and it applies once
    // setFiltered(true) runs.
    if (isOpen() && m_filtered) {
        first();
        emit contentsChanged();
    }
}

void Table::setFiltered(bool on)
{
    if (isOpen())
        checkBrowseMode();
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (isOpen()) {
        first();
        emit contentsChanged();
    }
}

void Table::setMasterSource(Table *master, const QString &masterColumn, const QString &detailColumn)
{
    // The old master's signals no longer reach this table.
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    m_masterColumn = masterColumn;
    m_detailColumn = detailColumn;
    // An unknown detail column throws core::Error here.
    storedIndex(detailColumn); // checks the name
    if (master)
        connect(master, &Table::dataChanged, this, &Table::onMasterChanged);
}

void Table::onMasterChanged()
{
    if (!m_master)
        return;
    const QVariant value = m_master->isOpen() ? m_master->value(m_masterColumn) : QVariant();
    // Nothing happens unless the master's value changed; two empty values count as equal.
    if (isNullValue(value) == isNullValue(m_masterValue) && value == m_masterValue)
        return;
    // A pending edit is posted before the set of detail rows changes.
    if (isOpen())
        checkBrowseMode();
    m_masterValue = value;
    if (isOpen()) {
        first();
        emit contentsChanged();
    }
}

Table::Where Table::baseWhere() const
{
    Where w;
    QStringList parts;
    if (filtered()) {
        parts << u'(' + m_filter + u')';
        w.values << m_filterValues;
    }
    if (m_master) {
        if (isNullValue(m_masterValue)) {
            // With no master value the detail shows no rows, not all of them.
            parts << QStringLiteral("1 = 0");
        } else {
            parts << m_connection.dialect().quote(m_def.columns[storedIndex(m_detailColumn)].name) + QStringLiteral(" = ?");
            w.values << m_masterValue;
        }
    }
    w.sql = parts.join(QStringLiteral(" AND "));
    return w;
}

Table::Where Table::withBase(const Where &extra) const
{
    Where w = baseWhere();
    // With no filter or master, the extra condition stands alone, values included.
    if (w.sql.isEmpty())
        return extra;
    if (!extra.sql.isEmpty()) {
        w.sql += QStringLiteral(" AND ") + extra.sql;
        w.values << extra.values;
    }
    return w;
}

QString Table::selectList() const
{
    // The quoted column list is built on first use and kept until open() clears it.
    if (m_selectList.isEmpty()) {
        QStringList columns;
        for (const ColumnDef &c : m_def.columns)
            columns << m_connection.dialect().quote(c.name);
        m_selectList = columns.join(QStringLiteral(", "));
    }
    return m_selectList;
}

QString Table::orderBy(bool descending) const
{
    QStringList terms;
    for (int i : m_sortColumns)
        terms << m_connection.dialect().orderTerm(m_def.columns[i], descending);
    return terms.join(QStringLiteral(", "));
}

QList<Row> Table::selectRows(const Where &extra, bool descending, int limit, qint64 offset) const
{
    const Where where = withBase(extra);
    QVariantList values = where.values;
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(selectList(), m_connection.dialect().quote(m_def.name));
    if (!where.sql.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.sql;
    // Limit and offset are bound, so every page of one order and range
    // runs the same kept statement.
    sql += QStringLiteral(" ORDER BY ") + orderBy(descending) + QStringLiteral(" LIMIT ?");
    // The limit is bound as a 64-bit value, like the offset.
    values << qint64(limit);
    // An offset of 0 adds nothing, so the first page runs a shorter statement.
    if (offset > 0) {
        sql += QStringLiteral(" OFFSET ?");
        values << offset;
    }

    CachedQuery q(m_connection, sql, values);
    QList<Row> rows;
    while (q.next())
        rows << readRow(q);
    return rows;
}

bool Table::fetchOne(const Where &extra, bool descending)
{
    // Finding no row leaves m_row and m_hasRow as they were; callers decide what empty means.
    QList<Row> rows = selectRows(extra, descending, 1, 0);
    if (rows.isEmpty())
        return false;
    m_row = rows.first();
    m_hasRow = true;
    return true;
}

bool Table::fetchByKey(const QVariant &keyValue, bool applyBase)
{
    // An empty key finds nothing and runs no statement.
    if (isNullValue(keyValue))
        return false;
    const QString condition = m_connection.dialect().quote(m_def.keyColumn().name) + QStringLiteral(" = ?");
    // With applyBase, the key must also pass the filter and the master condition; without it, the
    // row is read even when they exclude it, as beginEdit and remove's recovery need.
    if (applyBase)
        return fetchOne({condition, {keyValue}}, false);

    CachedQuery q(m_connection,
                  QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                      .arg(selectList(), m_connection.dialect().quote(m_def.name), condition),
                  {keyValue});
    if (!q.next())
        return false;
    m_row = readRow(q);
    m_hasRow = true;
    return true;
}

Row Table::readRow(const CachedQuery &q) const
{
    const SqlDialect &dialect = m_connection.dialect();
    Row row(&m_def, &m_calcDefs);
    for (int i = 0; i < m_def.columns.size(); ++i)
        row.values[i] = dialect.fromSql(m_def.columns[i].type, q.value(i));
    if (events.onCalcFields)
        events.onCalcFields(row);
    return row;
}

void Table::setEmpty()
{
    // All values become empty and bof and eof both become true; calculate then clears the
    // calculated columns.
    m_row.values.fill(QVariant());
    m_hasRow = false;
    m_bof = m_eof = true;
    calculate();
}

void Table::calculate()
{
    m_row.calc.fill(QVariant(), m_calcDefs.size());
    // onCalcFields runs only when there is a row or an insert is pending, so an empty table keeps
    // empty calculated values.
    if (events.onCalcFields && (m_hasRow || m_state == DatasetState::Insert))
        events.onCalcFields(m_row);
}

QVector<QVariant> Table::position() const
{
    return positionOf(m_row);
}

// The rows after (or before) a position in the active order. The order is
// lexicographic over the sort columns with NULL lowest, so the rows after
// (a, b, key) are those with the same a, b and a greater key, then those
// with the same a and a greater b, then those with a greater a: each an
// index range. Returned nearest first; together they cover the rest.
QList<Table::Where> Table::rangesBeyond(const QVector<QVariant> &pos, bool forward) const
{
    const SqlDialect &dialect = m_connection.dialect();
    QList<Where> ranges;
    // With the order (Nazev, key) and the position ("Pivo", 7) going forward, k = 1 gives Nazev =
    // 'Pivo' AND key > 7 and k = 0 gives Nazev > 'Pivo'. Backward gives Nazev = 'Pivo' AND key <
    // 7, then the same with key IS NULL, then Nazev < 'Pivo', then Nazev IS NULL.
    for (int k = m_sortColumns.size() - 1; k >= 0; --k) {
        Where prefix;
        for (int i = 0; i < k; ++i) {
            const ColumnDef &c = m_def.columns[m_sortColumns[i]];
            if (i > 0)
                prefix.sql += QStringLiteral(" AND ");
            // The columns before k must equal the position's values, each converted to its stored
            // form; empty ones are matched with IS NULL.
            appendEquals(prefix.sql, prefix.values, dialect.sortKey(c), dialect.toSql(c.type, pos[i]));
        }
        const ColumnDef &c = m_def.columns[m_sortColumns[k]];
        const QString column = dialect.sortKey(c);
        const QString joiner = prefix.sql.isEmpty() ? QString() : QStringLiteral(" AND ");
        // An empty value at k going forward leaves every non-empty value after it; going backward
        // nothing sorts below an empty value, so no range is added.
        if (isNullValue(pos[k])) {
            if (forward)
                ranges << Where{prefix.sql + joiner + column + QStringLiteral(" IS NOT NULL"), prefix.values};
        } else {
            const QVariant v = dialect.toSql(c.type, pos[k]);
            ranges << Where{prefix.sql + joiner + column + (forward ? QStringLiteral(" > ?") : QStringLiteral(" < ?")),
                            prefix.values + QVariantList{v}};
            if (!forward)
                ranges << Where{prefix.sql + joiner + column + QStringLiteral(" IS NULL"), prefix.values};
        }
    }
    return ranges;
}

bool Table::moveFrom(const QVector<QVariant> &pos, bool forward)
{
    for (const Where &range : rangesBeyond(pos, forward)) {
        // The first range that holds a row holds the neighbour; going backward it is read in
        // descending order, so the nearest row comes first.
        if (fetchOne(range, !forward))
            return true;
    }
    return false;
}

QVector<QVariant> Table::positionOf(const Row &row) const
{
    QVector<QVariant> pos;
    for (int i : m_sortColumns)
        pos << row.values[i];
    return pos;
}

QList<Row> Table::fetchRows(const QVector<QVariant> *from, bool forward, int limit, qint64 skip) const
{
    requireOpen();
    // Without a start position the rows are read from the start of the order, or from the end when
    // going backward.
    if (!from)
        return selectRows({}, !forward, limit, skip);
    QList<Row> rows;
    for (const Where &range : rangesBeyond(*from, forward)) {
        if (rows.size() >= limit)
            break;
        if (skip > 0) {
            // A range with fewer rows than are left to skip is passed over
            // whole; the rest starts inside this one.
            const qint64 here = countIn(range, skip);
            if (here < skip) {
                skip -= here;
                continue;
            }
        }
        rows << selectRows(range, !forward, limit - int(rows.size()), skip);
        // Only the range where the skip ended starts at an offset; the later ones start at their
        // first row.
        skip = 0;
    }
    return rows;
}

QList<Row> Table::fetchRowsAtOffset(qint64 offset, bool fromEnd, int limit) const
{
    requireOpen();
    return selectRows({}, fromEnd, limit, offset);
}

qint64 Table::countBeyond(const QVector<QVariant> &pos, bool forward, qint64 cap) const
{
    requireOpen();
    qint64 total = 0;
    for (const Where &range : rangesBeyond(pos, forward)) {
        if (total >= cap)
            break;
        total += countIn(range, cap - total);
    }
    return std::min(total, cap);
}

qint64 Table::countIn(const Where &range, qint64 cap) const
{
    const Where where = withBase(range);
    // The inner LIMIT stops the count at the cap: a cap of 100 over a range of a million rows
    // reads at most 100.
    CachedQuery q(m_connection,
                  QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1 WHERE %2 LIMIT ?) AS beyond")
                      .arg(m_connection.dialect().quote(m_def.name), where.sql),
                  where.values + QVariantList{cap});
    return q.next() ? q.value(0).toLongLong() : 0;
}

bool Table::canEstimatePlace() const
{
    // The estimate needs the kept counter and no filter or master condition, because the sample is
    // drawn from the whole table and recordCount must count that same table.
    return m_counted && baseWhere().sql.isEmpty() && isOpen();
}

std::optional<Table::Sample> Table::sample() const
{
    // Enough keys that a place is off by about 3 % of the table at worst
    // in an order that does not follow the keys; a probe is one look-up of
    // the key's index.
    constexpr qint64 kProbes = 256;
    const SqlDialect &dialect = m_connection.dialect();
    const QString table = dialect.quote(m_def.name);
    const QString key = dialect.quote(m_def.keyColumn().name);
    CachedQuery bounds(m_connection,
                       QStringLiteral("SELECT (SELECT MIN(%1) FROM %2), (SELECT MAX(%1) FROM %2)").arg(key, table));
    // An empty table has no MIN key, so there is nothing to sample.
    if (!bounds.next() || bounds.value(0).isNull())
        return std::nullopt;
    const qint64 low = bounds.value(0).toLongLong();
    const qint64 high = bounds.value(1).toLongLong();
    Sample s;
    s.with = QStringLiteral("WITH RECURSIVE probe(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM probe WHERE n + 1 < ?) ");
    s.withValues = {kProbes};
    // Probe n takes the first key at or above low + n * step. With keys 1 to 10000 the step is
    // 9999 / 256 = 39, so probes start at 1, 40, 79 and on; across gaps several probes can reach
    // the same key.
    s.keys = QStringLiteral("(SELECT (SELECT %1 FROM %2 WHERE %1 >= ? + n * ? ORDER BY %1 LIMIT 1) FROM probe)")
                 .arg(key, table);
    s.keyValues = {low, std::max<qint64>(1, (high - low) / kProbes)};
    return s;
}

qint64 Table::estimatePlace(const QVector<QVariant> &pos) const
{
    requireOpen();
    const std::optional<Sample> s = sample();
    if (!s)
        return 0;
    QStringList before;
    QVariantList beforeValues;
    // The backward ranges together cover every row that sorts before the position.
    for (const Where &range : rangesBeyond(pos, false)) {
        before << u'(' + range.sql + u')';
        beforeValues << range.values;
    }
    if (before.isEmpty())
        return 0; // nothing sorts before the lowest position
    const SqlDialect &dialect = m_connection.dialect();
    CachedQuery q(m_connection,
                  s->with
                      + QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN %1 THEN 1 ELSE 0 END) FROM %2 WHERE %3 IN %4")
                            .arg(before.join(QStringLiteral(" OR ")), dialect.quote(m_def.name),
                                 dialect.quote(m_def.keyColumn().name), s->keys),
                  s->withValues + beforeValues + s->keyValues);
    if (!q.next())
        return 0;
    const qint64 sampled = q.value(0).toLongLong();
    if (sampled == 0)
        return 0;
    // The part of the sample before the position is scaled to the table: 64 of 256 sampled keys in
    // 10,000 rows gives 2,500.
    return q.value(1).toLongLong() * recordCount() / sampled;
}

std::optional<Row> Table::rowNearPlace(qint64 before) const
{
    requireOpen();
    const std::optional<Sample> s = sample();
    if (!s)
        return std::nullopt;
    const SqlDialect &dialect = m_connection.dialect();
    const QString key = dialect.quote(m_def.keyColumn().name);
    CachedQuery q(m_connection,
                  s->with
                      + QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN %3 ORDER BY %4")
                            .arg(key, dialect.quote(m_def.name), s->keys, orderBy(false)),
                  s->withValues + s->keyValues);
    QVariantList keys;
    while (q.next())
        keys << q.value(0);
    if (keys.isEmpty())
        return std::nullopt;
    const qint64 total = std::max<qint64>(1, recordCount());
    // The place is scaled to an index among the sampled keys: 2,500 of 10,000 rows with 256 keys
    // gives index 64, and the clamp keeps a place at or beyond the end on the last key.
    const qint64 i = std::clamp<qint64>(before * keys.size() / total, 0, keys.size() - 1);
    const QList<Row> rows = selectRows({key + QStringLiteral(" = ?"), {keys[int(i)]}}, false, 1, 0);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

void Table::first()
{
    requireOpen();
    checkBrowseMode();
    // An empty result makes the table empty; otherwise the cursor stands at its start.
    if (!fetchOne({}, false)) {
        setEmpty();
    } else {
        m_bof = true;
        m_eof = false;
    }
    emit dataChanged();
}

void Table::last()
{
    requireOpen();
    checkBrowseMode();
    // An empty result makes the table empty; otherwise the cursor stands at its end.
    if (!fetchOne({}, true)) {
        setEmpty();
    } else {
        m_bof = false;
        m_eof = true;
    }
    emit dataChanged();
}

void Table::next()
{
    requireOpen();
    checkBrowseMode();
    // Without a row there is nothing beyond it: eof is set and no statement runs.
    if (!m_hasRow) {
        m_eof = true;
        return;
    }
    if (moveFrom(position(), true)) {
        m_bof = false;
        m_eof = false;
        emit dataChanged();
    } else {
        // At the end the row stays and only eof is set, so no dataChanged is emitted.
        m_eof = true;
    }
}

void Table::prior()
{
    requireOpen();
    checkBrowseMode();
    if (!m_hasRow) {
        m_bof = true;
        return;
    }
    if (moveFrom(position(), false)) {
        m_bof = false;
        m_eof = false;
        emit dataChanged();
    } else {
        m_bof = true;
    }
}

bool Table::locate(const QString &column, const QVariant &wanted)
{
    requireOpen();
    checkBrowseMode();
    const int i = storedIndex(column);
    Where w;
    // The wanted value is converted to the column's stored form, and an empty one matches empty
    // cells.
    appendEquals(w.sql, w.values, m_connection.dialect().quote(m_def.columns[i].name),
                 m_connection.dialect().toSql(m_def.columns[i].type, wanted));
    if (!fetchOne(w, false))
        return false;
    m_bof = m_eof = false;
    emit dataChanged();
    return true;
}

bool Table::gotoKey(const QVariant &keyValue)
{
    requireOpen();
    checkBrowseMode();
    if (!fetchByKey(keyValue, true))
        return false;
    m_bof = m_eof = false;
    emit dataChanged();
    return true;
}

bool Table::locateStartingWith(const QString &column, const QString &prefix)
{
    requireOpen();
    checkBrowseMode();
    const SqlDialect &dialect = m_connection.dialect();
    const int i = storedIndex(column);
    const ColumnDef &def = m_def.columns[i];
    // Columns in Czech order use the Czech prefix ranges, others the case-insensitive ones; no
    // ranges means no row can match.
    const QList<TextRange> ranges = def.czechOrder ? czechPrefixRanges(prefix) : caseInsensitivePrefixRanges(prefix);
    if (ranges.isEmpty())
        return false;
    const QString name = dialect.quote(def.name);
    const QString key = dialect.sortKey(def);
    auto rangeOf = [&](const TextRange &r, QVariantList &values) {
        values << r.from;
        // A range without an upper bound runs to the end of the order.
        if (r.to.isNull())
            return QStringLiteral("%1 >= ?").arg(key);
        values << r.to;
        return QStringLiteral("(%1 >= ? AND %1 < ?)").arg(key);
    };
    // The first row of the candidates that really begins with the prefix.
    auto firstMatch = [&](const Where &candidates) -> QVariant {
        const Where where = withBase(candidates);
        CachedQuery q(m_connection,
                      QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 ORDER BY %5")
                          .arg(dialect.quote(m_def.keyColumn().name), name, dialect.quote(m_def.name), where.sql,
                               orderBy(false)),
                      where.values);
        while (q.next()) {
            // The ranges only narrow the search: every row is checked again with startsWithNoCase,
            // and the first that passes in the active order wins.
            if (startsWithNoCase(q.value(1).toString(), prefix))
                return q.value(0);
        }
        return QVariant();
    };

    QVariant found;
    // The column leads the active order, so the ranges can be tried one at a time and the search
    // stops at the first match.
    if (m_sortColumns.first() == i) {
        // The ranges are ascending in the active order too: the first one
        // with a match holds the first row, and each is an index range.
        for (const TextRange &r : ranges) {
            Where w;
            w.sql = rangeOf(r, w.values);
            found = firstMatch(w);
            if (found.isValid())
                break;
        }
    } else {
        // Otherwise the ranges are joined with OR into one query, which is read in the active
        // order.
        Where w;
        QStringList parts;
        for (const TextRange &r : ranges)
            parts << rangeOf(r, w.values);
        w.sql = u'(' + parts.join(QStringLiteral(" OR ")) + u')';
        found = firstMatch(w);
    }
    // The match is read again through the base conditions before it becomes current.
    if (!found.isValid() || !fetchByKey(found, true))
        return false;
    m_bof = m_eof = false;
    emit dataChanged();
    return true;
}

void Table::refresh()
{
    requireOpen();
    checkBrowseMode();
    // A current row that is gone gives way to the next row after its position, then to the
    // previous one, and an empty table when neither exists.
    if (m_hasRow && !fetchByKey(key(), true)) {
        const QVector<QVariant> pos = position();
        if (!moveFrom(pos, true) && !moveFrom(pos, false))
            setEmpty();
    } else if (!m_hasRow && fetchOne({}, false)) {
        m_bof = true;
        m_eof = false;
    }
    emit contentsChanged();
    emit dataChanged();
}

void Table::rowWritten(const QVariant &rowKey)
{
    requireOpen();
    // During an edit nothing changes, so the edit buffer stays as it is.
    if (isEditing())
        return;
    const QVariant current = key();
    if (m_hasRow && !isNullValue(current) && !isNullValue(rowKey)
        && current.toLongLong() == rowKey.toLongLong()) {
        refresh();
        return;
    }
    emit contentsChanged();
}

qint64 Table::recordCount() const
{
    requireOpen();
    const SqlDialect &dialect = m_connection.dialect();
    const Where base = baseWhere();
    // A count from the counter table is used only when nothing restricts the rows; otherwise
    // COUNT(*) runs with the filter and master conditions.
    if (base.sql.isEmpty() && m_counted) {
        // Kept by triggers: no need to count a large table.
        CachedQuery q(m_connection,
                      QStringLiteral("SELECT SUM(\"Pocet\") FROM %1 WHERE \"Tabulka\" = ?")
                          .arg(dialect.quote(QString::fromLatin1(SqlDialect::kRowCounterTable))),
                      {m_def.name});
        if (q.next())
            return q.value(0).toLongLong();
    }
    QString sql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(dialect.quote(m_def.name));
    if (!base.sql.isEmpty())
        sql += QStringLiteral(" WHERE ") + base.sql;
    CachedQuery q(m_connection, sql, base.values);
    return q.next() ? q.value(0).toLongLong() : 0;
}

QVariant Table::key() const
{
    return m_row.key();
}

int Table::storedIndex(const QString &column) const
{
    const int i = m_def.columnIndex(column);
    if (i < 0)
        throw core::Error(QStringLiteral("Tabulka %1 nemá sloupec „%2“.").arg(m_def.name, column));
    return i;
}

void Table::setValue(const QString &column, const QVariant &v)
{
    if (!isEditing())
        throw core::Error(QStringLiteral("Tabulka %1 není v režimu úprav.").arg(m_def.name));
    const int i = storedIndex(column);
    const ColumnDef &def = m_def.columns[i];
    QVariant stored;
    if (!isNullValue(v)) {
        // The value is converted to the column's type: for Char it is cut to the declared size,
        // and an invalid date-time leaves the cell empty.
        switch (def.type) {
        case ColumnType::AutoInc:
        case ColumnType::Integer:
            stored = v.toInt();
            break;
        case ColumnType::Char:
            stored = core::text::cutToSize(v.toString(), def.size);
            break;
        case ColumnType::Memo:
            stored = v.toString();
            break;
        case ColumnType::CurDouble:
        case ColumnType::Double:
            stored = v.toDouble();
            break;
        case ColumnType::Logical:
            stored = v.toBool();
            break;
        case ColumnType::TimeStamp: {
            const QDateTime t = v.toDateTime();
            if (t.isValid())
                stored = t;
            break;
        }
        }
    }
    QVariant &current = m_row.values[i];
    // Setting what the row holds already changes nothing: the rules that
    // set every amount of a sale pay for the calculated columns and the
    // listeners only where an amount moved.
    if (current.isNull() == stored.isNull() && current.metaType() == stored.metaType() && current == stored)
        return;
    current = stored;
    calculate();
    emit dataChanged();
}

void Table::setMoney(const QString &column, core::Money amount)
{
    // The amount is stored through its double value.
    setValue(column, amount.toDouble());
}

void Table::addCalculatedColumn(const ColumnDef &column)
{
    m_calcDefs << column;
    // The current row's calculated values grow with the definitions, so the new column has a slot
    // at once.
    m_row.calc.resize(m_calcDefs.size());
}

void Table::setCalculated(const QString &column, const QVariant &v)
{
    m_row.setCalculated(column, v);
}

void Table::checkBrowseMode()
{
    // A pending edit is posted first; if post throws, the caller's move does not take place.
    if (isEditing())
        post();
}

void Table::append()
{
    requireOpen();
    checkBrowseMode();
    // beforeInsert runs before anything changes, so a throw there leaves the table as it was.
    if (events.beforeInsert)
        events.beforeInsert(*this);

    // The current row is kept so that cancel can return to it.
    m_saved = m_row.values;
    m_savedHasRow = m_hasRow;
    m_row.values.fill(QVariant());
    setState(DatasetState::Insert);
    try {
        if (m_master)
            m_row.values[storedIndex(m_detailColumn)] = m_masterValue;
        if (events.onNewRecord)
            events.onNewRecord(*this);
        calculate();
        if (events.afterInsert)
            events.afterInsert(*this);
    } catch (...) {
        // On a failure the row is put back and the state returned to Browse, stateChanged is
        // emitted, and the exception is rethrown.
        m_row.values = m_saved;
        m_state = DatasetState::Browse;
        calculate();
        emit stateChanged(m_state);
        throw;
    }
    emit dataChanged();
}

void Table::edit()
{
    // The row is read again unless it is known as stored at the current change count.
    beginEdit(!knownStored());
}

void Table::editKnownAt(qint64 changes)
{
    const QVariant current = key();
    // The caller's change count must be the one m_known was taken at, and the key must match; a
    // negative count is never taken as known.
    const bool known = m_keepsKnown && changes >= 0 && m_known.changes == changes && !isNullValue(current)
        && !isNullValue(m_known.key) && current.toLongLong() == m_known.key.toLongLong();
    beginEdit(!known && !knownStored());
}

void Table::beginEdit(bool reread)
{
    requireOpen();
    if (isEditing())
        return;
    if (!m_hasRow)
        throw core::Error(QStringLiteral("%1 je prázdný, není co opravit.").arg(schema::listName(m_def.name)));
    if (events.beforeEdit)
        events.beforeEdit(*this);
    // Edit what is stored now, not what was read when the row was reached:
    // read again unless this connection has written nothing since it last
    // stored or read the row.
    if (!reread) {
        // m_known's values replace what the row holds when they differ, so the edit starts from
        // what was stored last.
        if (m_row.values != m_known.values) {
            m_row.values = m_known.values;
            calculate();
        }
    } else {
        if (!fetchByKey(key(), false))
            throw core::Error(QStringLiteral("Záznam byl mezitím smazán."));
        // The fresh read becomes the known stored row at the current change count.
        rememberStored();
    }
    m_saved = m_row.values;
    m_savedHasRow = true;
    setState(DatasetState::Edit);
    try {
        if (events.afterEdit)
            events.afterEdit(*this);
    } catch (...) {
        m_row.values = m_saved;
        m_state = DatasetState::Browse;
        calculate();
        emit stateChanged(m_state);
        throw;
    }
    emit dataChanged();
}

void Table::post()
{
    requireOpen();
    if (!isEditing())
        return;

    const DatasetState oldState = m_state;
    const QVector<QVariant> buffer = m_row.values;
    const SqlDialect &dialect = m_connection.dialect();
    const PostStatements &statements = postStatements();
    // Only a change of its own tells what is stored once it commits.
    const bool outermost = m_connection.transactionDepth() == 0;
    try {
        Transaction transaction(m_connection);
        if (events.beforePost)
            events.beforePost(*this);

        QVariantList values;
        values.reserve(m_def.columns.size());
        // The key (column 0) is left out, so values[i - 1] belongs to column i.
        for (int i = 1; i < m_def.columns.size(); ++i)
            values << dialect.toSql(m_def.columns[i].type, m_row.values[i]);
        // The row as stored comes back from the write itself (RETURNING),
        // or from the read that found nothing to write.
        std::optional<Row> stored;
        if (oldState == DatasetState::Insert) {
            CachedQuery q(m_connection, statements.insert, values);
            // The INSERT's RETURNING gives the whole stored row, its new key included.
            if (!q.next())
                throw core::Error(QStringLiteral("Databáze nevrátila klíč nového záznamu."));
            stored = readRow(q);
        } else {
            const QVariant oldKey = key();
            // A row stored just as it stands is not written again: the
            // commit then has nothing to flush to the disk. The rules
            // still run. A row that differs from the one this connection
            // knows as stored is written without reading it first (the
            // write finds it deleted as well as the read would).
            bool differs = false;
            // Any difference from the known stored row goes straight to the UPDATE, without the
            // read below.
            if (knownStored()) {
                for (int i = 1; !differs && i < m_def.columns.size(); ++i)
                    differs = !sameStoredValue(values[i - 1], dialect.toSql(m_def.columns[i].type, m_known.values[i]));
            }
            if (!differs) {
                CachedQuery current(m_connection, statements.byKey, {oldKey});
                if (!current.next())
                    throw core::Error(QStringLiteral("Záznam byl mezitím smazán."));
                bool same = true;
                for (int i = 1; same && i < m_def.columns.size(); ++i)
                    same = sameStoredValue(values[i - 1], current.value(i));
                // When the stored row already equals the buffer, the read row stands as the result
                // and no UPDATE runs.
                if (same)
                    stored = readRow(current);
            }
            if (!stored) {
                // The key goes last, for the WHERE place of the UPDATE.
                values << oldKey;
                CachedQuery q(m_connection, statements.update, values);
                if (!q.next())
                    throw core::Error(QStringLiteral("Záznam byl mezitím smazán."));
                stored = readRow(q);
            }
        }

        // The state is Browse and the stored row is current before afterPost runs, so the hook
        // sees the row as written.
        m_state = DatasetState::Browse;
        m_row = *stored;
        m_hasRow = true;
        m_bof = m_eof = false;
        if (events.afterPost)
            events.afterPost(*this);
        // The commit comes after afterPost, so a throw from the hook reaches the catch before
        // anything is committed.
        transaction.commit();
        if (outermost)
            rememberStored();
    } catch (...) {
        // On a failure the state and the edit buffer come back, so the user's changes remain for
        // another try.
        m_state = oldState;
        m_row.values = buffer;
        calculate();
        throw;
    }
    emit stateChanged(m_state);
    emit contentsChanged();
    emit dataChanged();
}

bool Table::isModified() const
{
    if (m_state == DatasetState::Insert)
        return true;
    if (m_state != DatasetState::Edit)
        return false;
    const SqlDialect &dialect = m_connection.dialect();
    for (int i = 0; i < m_def.columns.size(); ++i) {
        const ColumnType type = m_def.columns[i].type;
        // Every column, the key included, is compared in its stored form against the values saved
        // when the edit began.
        if (!sameStoredValue(dialect.toSql(type, m_row.values[i]), dialect.toSql(type, m_saved[i])))
            return true;
    }
    return false;
}

bool Table::endUnmodifiedEdit()
{
    if (m_state != DatasetState::Edit || isModified())
        return false;
    setState(DatasetState::Browse);
    emit dataChanged();
    return true;
}

bool Table::endEditAsStored()
{
    if (m_state != DatasetState::Edit)
        return false;
    const SqlDialect &dialect = m_connection.dialect();
    // When the row is known as stored, the comparison runs against m_known without a statement;
    // any difference keeps the edit and returns false.
    if (knownStored()) {
        for (int i = 1; i < m_def.columns.size(); ++i) {
            const ColumnType type = m_def.columns[i].type;
            if (!sameStoredValue(dialect.toSql(type, m_row.values[i]), dialect.toSql(type, m_known.values[i])))
                return false;
        }
        setState(DatasetState::Browse);
        emit dataChanged();
        return true;
    }
    CachedQuery stored(m_connection,
                       QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                           .arg(selectList(), dialect.quote(m_def.name), dialect.quote(m_def.keyColumn().name)),
                       {key()});
    // A deleted row, or any column that differs from the fresh read, keeps the edit and returns
    // false.
    if (!stored.next())
        return false;
    for (int i = 1; i < m_def.columns.size(); ++i) {
        if (!sameStoredValue(dialect.toSql(m_def.columns[i].type, m_row.values[i]), stored.value(i)))
            return false;
    }
    m_row = readRow(stored);
    m_hasRow = true;
    rememberStored();
    setState(DatasetState::Browse);
    emit dataChanged();
    return true;
}

void Table::markStored()
{
    if (!m_keepsKnown || (!m_hasRow && m_state != DatasetState::Edit))
        return;
    // m_known is set only when the connection commits, with the key and values taken now and the
    // change count as it stands when the callback runs.
    m_connection.onCommit([this, key = key(), values = m_row.values] {
        m_known = {key, m_connection.changeCount(), values};
    });
}

bool Table::knownStored() const
{
    const QVariant current = key();
    // The row counts as known only while the connection's change count is still the one recorded,
    // that is, while nothing has been written through it since.
    return m_keepsKnown && m_known.changes >= 0 && !isNullValue(current) && !isNullValue(m_known.key)
        && m_known.changes == m_connection.changeCount() && current.toLongLong() == m_known.key.toLongLong();
}

void Table::rememberStored()
{
    if (m_keepsKnown)
        m_known = {key(), m_connection.changeCount(), m_row.values};
}

const Table::PostStatements &Table::postStatements() const
{
    // The statements are built on first use and kept until open() clears them.
    if (m_postStatements.insert.isEmpty()) {
        const SqlDialect &dialect = m_connection.dialect();
        const QString table = dialect.quote(m_def.name);
        const QString keyName = dialect.quote(m_def.keyColumn().name);
        QStringList names;
        QStringList marks;
        QStringList assignments;
        for (int i = 1; i < m_def.columns.size(); ++i) {
            names << dialect.quote(m_def.columns[i].name);
            marks << QStringLiteral("?");
            assignments << names.last() + QStringLiteral(" = ?");
        }
        m_postStatements.insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                      .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                                           selectList());
        m_postStatements.update = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? RETURNING %4")
                                      .arg(table, assignments.join(QStringLiteral(", ")), keyName, selectList());
        m_postStatements.byKey = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(selectList(), table, keyName);
    }
    return m_postStatements;
}

void Table::cancel()
{
    if (!isEditing())
        return;
    const DatasetState oldState = m_state;
    m_state = DatasetState::Browse;
    m_row.values = m_saved;
    m_hasRow = m_savedHasRow;
    // After an edit, or an insert begun on a row, the earlier row is read again by key, falling
    // back to the first row; an insert into an empty table leaves it empty.
    if (oldState == DatasetState::Edit || m_hasRow) {
        if (!fetchByKey(key(), true) && !fetchOne({}, false))
            setEmpty();
    } else {
        setEmpty();
    }
    calculate();
    emit stateChanged(m_state);
    emit dataChanged();
}

Table::Snapshot Table::snapshot() const
{
    return {m_state, m_row, m_saved, m_savedHasRow, m_hasRow, m_bof, m_eof};
}

void Table::restore(const Snapshot &snapshot)
{
    // A closed table ignores the snapshot; an open one takes it back without running any rule.
    if (!isOpen())
        return;
    m_row = snapshot.row;
    m_saved = snapshot.saved;
    m_savedHasRow = snapshot.savedHasRow;
    m_hasRow = snapshot.hasRow;
    m_bof = snapshot.bof;
    m_eof = snapshot.eof;
    setState(snapshot.state);
    calculate();
    emit contentsChanged();
    emit dataChanged();
}

void Table::remove()
{
    requireOpen();
    // Removing a row that is being inserted only drops it.
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    // An unposted edit is dropped before the stored row is deleted.
    if (m_state == DatasetState::Edit)
        cancel();
    if (!m_hasRow)
        throw core::Error(QStringLiteral("%1 je prázdný, není co smazat.").arg(schema::listName(m_def.name)));

    // The position and key are taken before the delete, so the neighbours are found relative to
    // the deleted row.
    const QVector<QVariant> pos = position();
    const QVariant oldKey = key();
    try {
        Transaction transaction(m_connection);
        if (events.beforeDelete)
            events.beforeDelete(*this);
        const SqlDialect &dialect = m_connection.dialect();
        CachedQuery deletion(m_connection,
                             QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                 .arg(dialect.quote(m_def.name), dialect.quote(m_def.keyColumn().name)),
                             {oldKey});
        // The neighbour that follows takes the deleted row's place.
        if (moveFrom(pos, true)) {
            m_bof = m_eof = false;
        } else if (moveFrom(pos, false)) {
            // Only an earlier neighbour is left, so the cursor stands at the end.
            m_bof = false;
            m_eof = true;
        } else {
            setEmpty();
        }
        if (events.afterDelete)
            events.afterDelete(*this);
        transaction.commit();
    } catch (...) {
        // On a failure the row is read again by key without the base conditions; if it is gone,
        // the table is shown empty.
        if (!fetchByKey(oldKey, false))
            setEmpty();
        throw;
    }
    emit contentsChanged();
    emit dataChanged();
}

} // namespace kasolka::data
