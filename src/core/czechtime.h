#pragma once

#include <QDateTime>

namespace kasolka::core {

// The till's clock is Czech time (Europe/Prague, summer time included)
// whatever the system's zone is: sales are stamped, sent and shown in it.
// The tables keep times without a zone, as the wall clock in Prague reads
// them. Where the system has no time zone data the Czech rules (CET, CEST
// from the last Sunday of March to the last Sunday of October, 01:00 UTC)
// stand in.

// Prague's offset from UTC at an instant, in seconds.
int pragueOffset(const QDateTime &instant);
// The Prague wall clock at an instant, as a time without a zone to store:
// a local time, or a UTC time of the same reading where the system's zone
// skips that hour. Only its date() and time() are meant.
QDateTime pragueWallTime(const QDateTime &instant);
// The Prague wall clock now.
QDateTime pragueNow();
// The instant of a stored Prague wall-clock time (invalid stays invalid).
// A time that the clock skipped in spring is read as summer time.
QDateTime pragueInstant(const QDateTime &wallTime);

} // namespace kasolka::core
