#pragma once

#include "data/databaselocation.h"

#include <QString>

#include <functional>

namespace kasolka::data {

// Moves a company from its SQLite file to an empty PostgreSQL database, for
// a shop that grows to several tills: the five tables, the tills' document
// numbering and the row counts, copied in one transaction of the server;
// then the row counts and the sums of every amount of every table are
// compared on both sides, and only when they agree is the transaction
// committed and the company's "eet.ini" pointed at the server. The SQLite
// file stays as it was, as a fallback: removing the section [databaze]
// from "eet.ini" returns the company to it (with the sales of the time
// before the move).
class CompanyConversion
{
public:
    // Rows copied so far and in all; false stops the move (nothing stays
    // on the server).
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // Throws core::Error (Czech) when the company is not on SQLite, the
    // target database is not empty, the copy or the comparison fails or
    // the move was stopped; the company then stays on SQLite.
    static void toPostgreSQL(const QString &companyFolder, const DatabaseLocation &target,
                             const Progress &progress = {});
};

} // namespace kasolka::data
