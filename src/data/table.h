#pragma once

#include "core/money.h"
#include "data/row.h"
#include "data/schema.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

namespace kasolka::data {

class CachedQuery;
class Connection;

enum class DatasetState { Inactive, Browse, Edit, Insert };

// A table object: one company table seen through a cursor, the way every
// window and rule of the program works with data.
//
// - The current row is held in memory; nothing else is. Moving (first,
//   last, next, prior, locate) reads one row by its position in the
//   active order, using the order's index, so the cost does not grow with
//   the table.
// - The active index tag is the ORDER BY; the key column breaks ties, so
//   the order is total and a position is the row's values in that order.
// - A filter (an SQL condition with bound values) and a master link (the
//   detail shows only the rows whose link column equals the master's
//   current value) narrow the rows seen.
// - States browse / edit / insert with append, edit, post, cancel and
//   remove. post() and remove() run their rules (the events below) and the
//   write in one transaction: when a rule or the write fails, nothing is
//   written, the row stays in edit or insert state with the values typed,
//   and the error is thrown on.
// - Moving, reordering or filtering while a row is being edited posts it
//   first; close() cancels it.
//
// Errors: every failure throws core::Error with a Czech text or the
// engine's own. Threading: the GUI thread only.
class Table : public QObject
{
    Q_OBJECT

public:
    using Hook = std::function<void(Table &)>;

    // The rules of the data module hang here; each may throw to refuse.
    struct Events
    {
        Hook beforeInsert; // before a new row is started
        Hook onNewRecord;  // fill the defaults of a new row
        Hook afterInsert;  // a new row was started
        Hook beforeEdit;
        Hook afterEdit;
        Hook beforePost;   // the row is about to be written
        Hook afterPost;    // written; still inside the post's transaction
        Hook beforeDelete;
        Hook afterDelete;  // deleted; still inside the delete's transaction
        // Fills the calculated columns of a row: the current one, or a row
        // a list reads. Reads the row only.
        std::function<void(Row &)> onCalcFields;
    };
    Events events;

    Table(Connection &connection, const TableDef &def, QObject *parent = nullptr);
    ~Table() override;

    const TableDef &def() const { return m_def; }
    QString tableName() const { return m_def.name; }
    Connection &connection() const { return m_connection; }

    // Opening positions on the first row of the active order. The table
    // learns whether the row counter keeps its count by asking, unless the
    // caller already knows it does (`countKept`: the company's schema was
    // found whole).
    void open(bool countKept = false);
    void close();
    bool isOpen() const { return m_state != DatasetState::Inactive; }
    DatasetState state() const { return m_state; }
    bool isEditing() const { return m_state == DatasetState::Edit || m_state == DatasetState::Insert; }

    void setIndexName(const QString &tag);
    QString indexName() const { return m_tag; }

    // `condition` is an SQL condition over the table's columns with "?"
    // placeholders for `values`. The filter applies while filtered() holds.
    // `text` is how the filter reads for people (lists, report headings);
    // it is never evaluated. Without it the condition itself is shown.
    void setFilter(const QString &condition, const QVariantList &values = {}, const QString &text = {});
    QString filter() const { return m_filter; }
    // The values as given to setFilter, for copying the filter elsewhere.
    QVariantList filterValues() const { return m_filterGiven; }
    QString filterText() const { return m_filterText.isEmpty() ? m_filter : m_filterText; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered && !m_filter.isEmpty(); }

    // Shows only rows whose detailColumn equals the master's masterColumn.
    // New rows get that value too.
    void setMasterSource(Table *master, const QString &masterColumn, const QString &detailColumn);

    void first();
    void last();
    void next();
    void prior();
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return !m_hasRow && m_state != DatasetState::Insert; }

    // Moves to the first row (in the active order) whose column equals the
    // value; stays and returns false when there is none.
    bool locate(const QString &column, const QVariant &value);
    // Moves to the row with this key; stays and returns false when there is
    // none among the rows seen.
    bool gotoKey(const QVariant &key);
    // Moves to the first row (in the active order) whose column begins with
    // `prefix` without regard to letter case; stays and returns false when
    // there is none or the prefix is empty. The prefix is a bound value, so
    // quotes, "%", "_" and backslashes are plain characters in it. Reads
    // only the index ranges where such rows can lie (data/textprefix.h).
    bool locateStartingWith(const QString &column, const QString &prefix);

    // Reads the current row again and tells every view that rows changed;
    // a row deleted meanwhile gives way to its neighbour.
    void refresh();

    // A row with this key was written past the table (by a rule's own
    // statement): the current row is read again when it is that row, and
    // the lists are told that rows changed. Does nothing while editing.
    void rowWritten(const QVariant &rowKey);

    // Rows seen (filter and master link applied). Counts; use sparingly.
    qint64 recordCount() const;

    QVariant key() const;

    // For lists: rows in the active order (filter and master link applied)
    // without moving the cursor. `from` is a position (positionOf); rows
    // strictly after it (forward) or before it (backward, nearest first)
    // are returned, leaving out the `skip` nearest (which costs about twice
    // the skip); nullptr starts at the first or the last row.
    QVector<QVariant> positionOf(const Row &row) const;
    QList<Row> fetchRows(const QVector<QVariant> *from, bool forward, int limit, qint64 skip = 0) const;
    // `offset` rows in from the start, or from the end (then nearest the
    // end first). Costs the offset: for jumps far from any known row.
    QList<Row> fetchRowsAtOffset(qint64 offset, bool fromEnd, int limit) const;
    // How many rows lie after (or before) a position, counting at most cap.
    qint64 countBeyond(const QVector<QVariant> &pos, bool forward, qint64 cap) const;

    // Places estimated without counting, for lists too long to count:
    // from a sample of rows taken at keys spread evenly between the lowest
    // and the highest, ordered by the engine in the active order, so each
    // costs the same for a thousand rows as for a million. Only for a table
    // without filter or master link whose size the row counter keeps
    // (canEstimatePlace()); the estimate is off by a few hundredths of the
    // table where the order does not follow the keys.
    bool canEstimatePlace() const;
    // About how many rows come before a position.
    qint64 estimatePlace(const QVector<QVariant> &pos) const;
    // A row with about `before` rows before it; nothing when the table is
    // empty.
    std::optional<Row> rowNearPlace(qint64 before) const;

    // Values of the current row (or of the row being edited). A null
    // QVariant is an empty column. Unknown columns throw.
    QVariant value(const QString &column) const { return m_row.value(column); }
    bool isNull(const QString &column) const { return m_row.isNull(column); }
    QString asString(const QString &column) const { return m_row.asString(column); }
    int asInteger(const QString &column) const { return m_row.asInteger(column); }
    double asFloat(const QString &column) const { return m_row.asFloat(column); }
    bool asBoolean(const QString &column) const { return m_row.asBoolean(column); }
    QDateTime asDateTime(const QString &column) const { return m_row.asDateTime(column); } // invalid when empty
    core::Money asMoney(const QString &column) const { return m_row.asMoney(column); }

    // Setting needs the edit or insert state. Text is cut to the column's
    // size; an invalid QDateTime empties a date.
    void setValue(const QString &column, const QVariant &value);
    void setMoney(const QString &column, core::Money amount);
    void clear(const QString &column) { setValue(column, QVariant()); }

    // Calculated columns: not stored, filled by events.onCalcFields after
    // every read and change of the current row.
    void addCalculatedColumn(const ColumnDef &column);
    void setCalculated(const QString &column, const QVariant &value);
    const QList<ColumnDef> &calculatedColumns() const { return m_calcDefs; }
    const Row &currentRow() const { return m_row; }

    void append();
    void edit();
    // edit() of a row this connection knew as stored while its change count
    // stood at `changes` (Connection::changeCount) and that the caller
    // knows nothing has written since, though the count moved: the row is
    // taken as known instead of read. Otherwise edit() as above.
    void editKnownAt(qint64 changes);
    void post();
    void cancel();
    void remove();

    // In edit state: a stored column now differs from the row as edit()
    // read it (a value set and set back again counts as unchanged). In
    // insert state always true; in browse state false.
    bool isModified() const;
    // Ends an edit that changed nothing (isModified() false) the cheap way:
    // back to browse with the row as edit() read it, without a transaction
    // and without the post's rules (beforePost, afterPost). Returns false
    // and does nothing when the row changed, is being inserted or is not
    // being edited. For callers that know the rules have nothing to do for
    // an unchanged row; post() runs them for every row.
    bool endUnmodifiedEdit();
    // The same for a row whose changes are already stored (written by a
    // rule's own statement): reads the stored row, and when the row being
    // edited equals it in every stored column, goes back to browse with it
    // without a transaction and without the post's rules. Returns false
    // and does nothing otherwise, or when not in edit state.
    bool endEditAsStored();

    // The row being edited (or the current row) is stored exactly as it
    // stands: a rule's own statement wrote it, in the change now under way.
    // From that change's commit on, edit(), endEditAsStored() and post()
    // take it as the stored row without reading it again, until this
    // connection writes anything more. The rest of the change must not
    // write the row again.
    void markStored();
    // Off by default: edit() always reads the row again. For tables whose
    // rows one till alone writes while it works on them (a sale being
    // entered and its items), so that a row it has just stored or read is
    // not read again; a shared row (a stock card other tills sell from) must
    // be read again, or a stale value would be written back over theirs.
    void setKeepsKnownRows(bool on) { m_keepsKnown = on; }

    // Posts a pending edit or insert, so the table can move.
    void checkBrowseMode();

    // The cursor as it stands (state, current row, the row as before its
    // edit), to be put back by restore() when a change that moved it is
    // rolled back. restore() tells the views and lists as any move does.
    struct Snapshot
    {
        DatasetState state = DatasetState::Inactive;
        Row row;
        QVector<QVariant> saved;
        bool savedHasRow = false;
        bool hasRow = false;
        bool bof = true;
        bool eof = true;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot &snapshot);

signals:
    // The current row or its values changed (move, edit, post, cancel,
    // refresh, filter): the data-change event of the bound views.
    void dataChanged();
    void stateChanged(kasolka::data::DatasetState state);
    // The set or order of rows changed: lists re-read what they show.
    void contentsChanged();

private:
    struct Where
    {
        QString sql;
        QVariantList values;
    };

    Where baseWhere() const;
    // baseWhere() and `extra`, both to hold; either may be empty.
    Where withBase(const Where &extra) const;
    QString selectList() const;
    QString orderBy(bool descending) const;
    QList<Row> selectRows(const Where &extra, bool descending, int limit, qint64 offset) const;
    QList<Where> rangesBeyond(const QVector<QVariant> &pos, bool forward) const;
    // The rows of a range (filter and master link applied), counting at
    // most cap.
    qint64 countIn(const Where &range, qint64 cap) const;
    // The sample of estimatePlace: `with` opens the statement, `keys` is a
    // subquery of the sampled keys (values bound in the order given).
    struct Sample
    {
        QString with;
        QVariantList withValues;
        QString keys;
        QVariantList keyValues;
    };
    std::optional<Sample> sample() const;
    Row readRow(const CachedQuery &q) const;
    bool fetchOne(const Where &extra, bool descending);
    bool fetchByKey(const QVariant &key, bool applyBase);
    bool moveFrom(const QVector<QVariant> &position, bool forward);
    QVector<QVariant> position() const;
    void setEmpty();
    void calculate();
    void setState(DatasetState state);
    void requireOpen() const;
    void onMasterChanged();
    int storedIndex(const QString &column) const;

    // The stored row with this key as this connection last wrote or read
    // it, while its change count stood at `changes`: what edit() and post()
    // would read again, so long as the count has not moved.
    struct KnownStored
    {
        QVariant key;
        qint64 changes = -1;
        QVector<QVariant> values;
    };
    bool knownStored() const;
    void beginEdit(bool reread);
    void rememberStored();
    // The statements of post(), made once: the columns never change.
    struct PostStatements
    {
        QString insert;
        QString update;
        QString byKey;
    };
    const PostStatements &postStatements() const;

    Connection &m_connection;
    TableDef m_def;
    mutable QString m_selectList; // the stored columns, quoted; made at the first use
    mutable PostStatements m_postStatements;
    KnownStored m_known;
    bool m_keepsKnown = false;
    DatasetState m_state = DatasetState::Inactive;

    QString m_tag;
    QVector<int> m_sortColumns; // indexes into the row: the tag's columns, then the key

    QString m_filter;
    QVariantList m_filterValues;
    QVariantList m_filterGiven;
    QString m_filterText;
    bool m_filtered = false;

    QPointer<Table> m_master;
    QString m_masterColumn;
    QString m_detailColumn;
    QVariant m_masterValue;

    QList<ColumnDef> m_calcDefs;
    Row m_row;
    QVector<QVariant> m_saved;      // the row as before edit or append
    bool m_savedHasRow = false;
    bool m_hasRow = false;
    bool m_counted = false; // the row counter keeps this table's size
    bool m_bof = true;
    bool m_eof = true;
};

} // namespace kasolka::data
