#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kasolka::data {

// Column kinds of the company tables. Money columns are stored as doubles
// and computed with core::Money.
enum class ColumnType {
    AutoInc,   // 32-bit key assigned on insert, ascending, never reused
    Integer,   // 32-bit signed integer
    Char,      // text of at most `size` characters; longer values are cut
    CurDouble, // money, "###,##0.00"
    Double,    // real
    Logical,   // boolean
    TimeStamp, // date and time with milliseconds; a zero date is NULL
    Memo       // text of any length
};

struct ColumnDef
{
    QString name;
    ColumnType type = ColumnType::Integer;
    int size = 0;          // Char only
    QString label;         // column title in grids and reports; empty: the name
    QString displayFormat; // "###,##0.00", "dd.mm.yyyy hh:mm:ss", "yes;no" texts, or empty
    // A name or description the lists order alphabetically in Czech
    // (data/czechorder.h); other texts (numbers, codes) by their bytes.
    bool czechOrder = false;

    QString title() const { return label.isEmpty() ? name : label; }
};

// An index tag: a named ascending order over one or more columns.
struct TagDef
{
    QString name;
    QStringList columns;
};

struct TableDef
{
    QString name;
    QList<ColumnDef> columns; // in stored order; the first is the key
    QList<TagDef> tags;       // in creation order
    QString activeTag;        // order after opening
    // Indexes kept only so look-ups by a column need not read the whole
    // table (a stock card by its bar code). Created with the tags, but they
    // are no tags: no list offers them as an order.
    QList<TagDef> lookupIndexes = {};

    const ColumnDef &keyColumn() const { return columns.first(); }
    int columnIndex(const QString &column) const; // -1 when missing; case-insensitive
    const TagDef *tag(const QString &name) const; // nullptr when missing; case-insensitive

    // The same table without the named columns: the shape of an older version.
    TableDef without(const QStringList &columns) const;
};

// The five tables of a company, as they are at the current schema version.
namespace schema {

inline constexpr int kCurrentVersion = 3;
// The tills' document sequences ("Pokladna", "DalsiCislo"), made by the
// first opening of each till.
inline constexpr const char *kNumberingTable = "CislaDokladu";

const TableDef &pokladnaEET();
const TableDef &polPokladnaEET();
const TableDef &cenikEET();
const TableDef &skladEET();
const TableDef &prijemEET();

// What the cashier calls the rows of a table, for messages: "Seznam
// položek" for the items of a sale.
QString listName(const QString &tableName);

// In the order a company is opened: sales, items, price list, stock, receipts.
QList<const TableDef *> all();

// Columns that version 0 lacks in PokladnaEET, and version 1 in PolPokladnaEET.
QStringList pokladnaColumnsAddedInVersion1();
QStringList polPokladnaColumnsAddedInVersion2();
// The till that made a sale ("Pokladna"), which version 2 lacks: several
// tills share one company, each numbering its own sales.
QStringList pokladnaColumnsAddedInVersion3();

// Indexes that earlier versions created and this one does not: the items
// by number and by text, which nothing reads, and the orders by a name or
// text in the bytes' order, made anew in Czech order under other names.
// Opening a company drops them; the schema version stays, as the columns
// are the same.
QStringList retiredIndexes();

} // namespace schema

} // namespace kasolka::data
