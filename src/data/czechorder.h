#pragma once

#include <string_view>

struct sqlite3;

namespace kasolka::data {

// Names and texts sort in Czech alphabetical order: "č" after "c", "ch"
// after "h", accents and letter case weighed only between otherwise equal
// texts (ICU's "cs" collation). Texts that collate equal but differ in
// their bytes are ordered by the bytes, so the order is total and two texts
// are equal in it only when they are the same text, as PostgreSQL's
// deterministic collations have it.
//
// The collation's name in SQL on either engine: `"Text" COLLATE cesky`.
inline constexpr const char *kCzechCollation = "cesky";

// Compares two UTF-8 texts: < 0, 0 or > 0.
int compareCzech(std::string_view a, std::string_view b);

// Makes the collation known to an SQLite connection. Every connection that
// reads an order by such a column or writes into its table needs it, since
// the tables' indexes are kept in this order. Returns the SQLite result.
int addCzechCollation(sqlite3 *db);

} // namespace kasolka::data
