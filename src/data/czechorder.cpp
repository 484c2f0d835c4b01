#include "czechorder.h"

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace kasolka::data {

namespace {

struct CollatorDeleter
{
    void operator()(UCollator *c) const { ucol_close(c); }
};

// One collator a thread: ICU leaves sharing one between threads to the
// caller, and opening one costs far less than the first comparison saves.
UCollator *collator()
{
    thread_local const std::unique_ptr<UCollator, CollatorDeleter> kept = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *c = ucol_open("cs", &status);
        if (U_FAILURE(status)) {
            // Without ICU's data the root order still puts accents and case
            // after the letters; only "č", "ch", "ř", "š", "ž" fall elsewhere.
            status = U_ZERO_ERROR;
            c = ucol_open("", &status);
        }
        return std::unique_ptr<UCollator, CollatorDeleter>(U_SUCCESS(status) ? c : nullptr);
    }();
    return kept.get();
}

int compareBytes(std::string_view a, std::string_view b)
{
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int collate(void *, int aSize, const void *a, int bSize, const void *b)
{
    return compareCzech({static_cast<const char *>(a), size_t(aSize)}, {static_cast<const char *>(b), size_t(bSize)});
}

} // namespace

int compareCzech(std::string_view a, std::string_view b)
{
    if (UCollator *c = collator()) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r =
            ucol_strcollUTF8(c, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
        if (U_SUCCESS(status) && r != UCOL_EQUAL)
            return r == UCOL_LESS ? -1 : 1;
    }
    return compareBytes(a, b);
}

int addCzechCollation(sqlite3 *db)
{
    return sqlite3_create_collation_v2(db, kCzechCollation, SQLITE_UTF8, nullptr, collate, nullptr);
}

} // namespace kasolka::data
