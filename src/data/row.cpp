/*
 * Holds one row's stored and calculated values and reads them by column name. Every reader goes
 * through raw, which tries the table's stored columns first and the calculated definitions second,
 * and throws core::Error when neither has the name. A calculated column spelt like a stored one is
 * therefore never reached. The typed readers use QVariant's conversions, so an empty column reads
 * as 0, false or an empty string.
 */
#include "row.h"

#include "core/error.h"
#include "core/text.h"

namespace kasolka::data {

namespace {

[[noreturn]] void unknown(const TableDef &def, const QString &column)
{
    throw core::Error(QStringLiteral("Tabulka %1 nemá sloupec „%2“.").arg(def.name, column));
}

} // namespace

// Both vectors are sized from the definitions, so every index the lookups return fits them; the
// definitions are held by pointer and must outlive the row.
Row::Row(const TableDef *def, const QList<ColumnDef> *calculated)
    : values(def->columns.size())
    , calc(calculated->size())
    , m_def(def)
    , m_calcDefs(calculated)
{
}

const QVariant &Row::raw(const QString &name) const
{
    const int i = m_def->columnIndex(name);
    if (i >= 0)
        return values[i];
    const int c = calculatedIndex(name);
    if (c >= 0)
        return calc[c];
    unknown(*m_def, name);
}

int Row::calculatedIndex(const QString &name) const
{
    // An exact match comes first; only a name spelt otherwise pays for the case-insensitive pass.
    for (int c = 0; c < m_calcDefs->size(); ++c) {
        if ((*m_calcDefs)[c].name == name)
            return c;
    }
    for (int c = 0; c < m_calcDefs->size(); ++c) {
        if (core::text::sameNoCase((*m_calcDefs)[c].name, name))
            return c;
    }
    return -1;
}

const ColumnDef &Row::column(const QString &name) const
{
    const int i = m_def->columnIndex(name);
    if (i >= 0)
        return m_def->columns[i];
    const int c = calculatedIndex(name);
    if (c >= 0)
        return (*m_calcDefs)[c];
    unknown(*m_def, name);
}

QVariant Row::value(const QString &name) const
{
    return raw(name);
}

bool Row::isNull(const QString &name) const
{
    const QVariant &v = raw(name);
    return !v.isValid() || v.isNull();
}

QString Row::asString(const QString &name) const
{
    return raw(name).toString();
}

int Row::asInteger(const QString &name) const
{
    return raw(name).toInt();
}

double Row::asFloat(const QString &name) const
{
    return raw(name).toDouble();
}

bool Row::asBoolean(const QString &name) const
{
    return raw(name).toBool();
}

QDateTime Row::asDateTime(const QString &name) const
{
    return raw(name).toDateTime();
}

core::Money Row::asMoney(const QString &name) const
{
    return core::Money::fromDouble(raw(name).toDouble());
}

void Row::setCalculated(const QString &name, const QVariant &v)
{
    const int c = calculatedIndex(name);
    if (c >= 0) {
        calc[c] = v;
        return;
    }
    // A stored column's name also ends here, because calculatedIndex looks only at the calculated
    // definitions.
    throw core::Error(QStringLiteral("Tabulka %1 nemá počítaný sloupec „%2“.").arg(m_def->name, name));
}

QString Row::displayText(const QString &name) const
{
    const ColumnDef &c = column(name);
    const QVariant &v = raw(name);
    if (!v.isValid() || v.isNull())
        return QString();
    switch (c.type) {
    case ColumnType::CurDouble:
    case ColumnType::Double:
        // A list never fails on a stored amount the money type cannot
        // hold (written by an older version): it shows the number as it is.
        if (c.displayFormat == QLatin1String("###,##0.00"))
            return core::Money::formatDouble(v.toDouble());
        return QString::number(v.toDouble());
    case ColumnType::TimeStamp:
        // An empty display format shows the date alone, without leading zeros; any other format,
        // whatever its text, gets the full date and time.
        if (c.displayFormat.isEmpty())
            return v.toDateTime().toString(QStringLiteral("d.M.yyyy"));
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case ColumnType::Logical: {
        // The format splits at ";" into the text for true and the text for false; a missing part
        // gives an empty string through QStringList::value.
        const QStringList texts = (c.displayFormat.isEmpty() ? QStringLiteral("Ano;Ne") : c.displayFormat).split(u';');
        return v.toBool() ? texts.value(0) : texts.value(1);
    }
    default:
        return v.toString();
    }
}

} // namespace kasolka::data
