#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

namespace kasolka::data {

class Table;
class SqlDialect;

// The filter of the sales list: a period, a range of document numbers and
// the beginning of the sale's text. Empty fields take no part.
//
// The condition is evaluated with bound values, so whatever was typed (an
// apostrophe, "%", a backslash, an SQL fragment) is only text to compare.
// - The period runs from the start of `from` up to, but not including, the
//   start of the day after `to`: a sale stamped 00:00:00 belongs to one
//   day only.
// - Document numbers are compared as numbers where both the bound and the
//   stored number are whole numbers (so "9" comes before "10"), as text
//   otherwise.
// - `text` matches the sales whose text begins with it, letter case kept.
struct SalesFilter
{
    QDate from;
    QDate to;
    QString docFrom;
    QString docTo;
    QString text;

    bool isEmpty() const;

    // How the filter reads for people, in the form the sales list and the
    // reports show, e.g. ((Datum >= '01.03.2024') and (Datum < '01.05.2024'))
    // and (Cislo >= '10'). Dates are written month first. Never evaluated.
    QString displayText() const;

    // The condition and its values, for Table::setFilter.
    QString condition(const SqlDialect &dialect) const;
    QVariantList values() const;

    // Puts the filter in force on the sales table (an empty filter removes
    // it); the table then stands on the newest sale the filter lets through.
    void applyTo(Table &sales) const;
};

// Removes any filter from the sales table.
void clearSalesFilter(Table &sales);

} // namespace kasolka::data
