/*
 * Turns the sales list's filter fields into three outputs: a text for people, an SQL condition
 * with "?" placeholders, and the values bound to those placeholders. condition and values must
 * test the fields in the same order and push exactly one value per placeholder, or every later
 * binding shifts. applyTo hands all three to the table and moves it to its last row; an empty
 * filter clears the table's filter instead.
 */
#include "data/salesfilter.h"

#include "data/connection.h"
#include "data/sqldialect.h"
#include "data/table.h"

#include <QRegularExpression>

namespace kasolka::data {

namespace {

// The joining of the conditions: the first in "(…)", each further one in
// " and (…)"; an empty one leaves the text as it is. SQL gets "AND".
void join(QString &text, const QString &condition, QStringView keyword = u"and")
{
    if (condition.isEmpty())
        return;
    // Joining "a" and then "b" gives "(a) and (b)". Each condition is always wrapped in
    // parentheses, so an OR inside one cannot spread to the others.
    text += text.isEmpty() ? u'(' + condition + u')' : QLatin1Char(' ') + keyword.toString() + QStringLiteral(" (") + condition + u')';
}

QString monthFirst(const QDate &d)
{
    // Month, day and year, the first two padded to two digits and the year to four, separated by
    // dots.
    return QString::asprintf("%.2d.%.2d.%.4d", d.month(), d.day(), d.year());
}

QString quoted(const QString &s)
{
    // Each apostrophe is doubled and the whole is wrapped in apostrophes: a'b becomes 'a''b'.
    return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A number that SQL holds as a whole number exactly: up to 18 digits.
constexpr int kMaxDigits = 18;

bool isWholeNumber(const QString &s)
{
    // At most 18 digits keeps the value below 10^18, inside the signed 64-bit range that
    // toLongLong reads it into.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    return digits.match(s).hasMatch();
}

// One bound of the document numbers: numerically where both sides are
// whole numbers, as text otherwise.
QString numberBound(const SqlDialect &dialect, const QString &op, const QString &bound)
{
    const QString column = dialect.quote(QStringLiteral("Cislo"));
    // A bound that is not a whole number takes a single placeholder and is compared as text.
    if (!isWholeNumber(bound))
        return column + u' ' + op + QStringLiteral(" ?");
    // The CASE compares numerically only when the stored number is all digits and at most 18 long,
    // and compares as text otherwise. It holds two placeholders, the number first and the text
    // second, and numberValues fills them in that order.
    return QStringLiteral("CASE WHEN %1 AND length(%2) <= %3 THEN %4 %5 ? ELSE %2 %5 ? END")
        .arg(dialect.digitsOnly(column), column, QString::number(kMaxDigits), dialect.wholeNumber(column), op);
}

void numberValues(QVariantList &values, const QString &bound)
{
    if (isWholeNumber(bound))
        values << bound.toLongLong();
    values << bound;
}

} // namespace

bool SalesFilter::isEmpty() const
{
    return from.isNull() && to.isNull() && docFrom.trimmed().isEmpty() && docTo.trimmed().isEmpty() && text.isEmpty();
}

QString SalesFilter::displayText() const
{
    QString period;
    if (from.isValid())
        join(period, QStringLiteral("Datum >= '%1'").arg(monthFirst(from)));
    if (to.isValid())
        join(period, QStringLiteral("Datum < '%1'").arg(monthFirst(to.addDays(1))));
    QString result;
    join(result, period);
    if (!docFrom.trimmed().isEmpty())
        join(result, QStringLiteral("Cislo >= ") + quoted(docFrom.trimmed()));
    if (!docTo.trimmed().isEmpty())
        join(result, QStringLiteral("Cislo <= ") + quoted(docTo.trimmed()));
    if (!text.isEmpty())
        join(result, QStringLiteral("Text = ") + quoted(text));
    return result;
}

QString SalesFilter::condition(const SqlDialect &dialect) const
{
    constexpr QStringView kAnd = u"AND";
    QString period;
    if (from.isValid())
        join(period, dialect.quote(QStringLiteral("Datum")) + QStringLiteral(" >= ?"), kAnd);
    if (to.isValid())
        join(period, dialect.quote(QStringLiteral("Datum")) + QStringLiteral(" < ?"), kAnd);
    QString result;
    join(result, period, kAnd);
    if (!docFrom.trimmed().isEmpty())
        join(result, numberBound(dialect, QStringLiteral(">="), docFrom.trimmed()), kAnd);
    if (!docTo.trimmed().isEmpty())
        join(result, numberBound(dialect, QStringLiteral("<="), docTo.trimmed()), kAnd);
    if (!text.isEmpty())
        // The beginning of the text, counted in characters as the engine counts them.
        join(result, QStringLiteral("substr(%1, 1, ?) = ?").arg(dialect.quote(QStringLiteral("Text"))), kAnd);
    return result;
}

QVariantList SalesFilter::values() const
{
    QVariantList result;
    // Dates are bound as the start of their day.
    if (from.isValid())
        result << from;
    if (to.isValid())
        result << to.addDays(1);
    if (!docFrom.trimmed().isEmpty())
        numberValues(result, docFrom.trimmed());
    if (!docTo.trimmed().isEmpty())
        numberValues(result, docTo.trimmed());
    if (!text.isEmpty())
        result << int(text.toUcs4().size()) << text;
    return result;
}

void SalesFilter::applyTo(Table &sales) const
{
    // Document numbers count as empty after trimming, but the text is not trimmed, so a text of
    // spaces alone still filters.
    if (isEmpty()) {
        clearSalesFilter(sales);
        return;
    }
    sales.setFilter(condition(sales.connection().dialect()), values(), displayText());
    sales.setFiltered(true);
    if (sales.isOpen())
        sales.last();
}

void clearSalesFilter(Table &sales)
{
    sales.setFilter(QString());
    sales.setFiltered(false);
    if (sales.isOpen())
        sales.last();
}

} // namespace kasolka::data
