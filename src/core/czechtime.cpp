#include "core/czechtime.h"

#include <QTimeZone>

namespace kasolka::core {

namespace {

const QTimeZone &pragueZone()
{
    static const QTimeZone zone("Europe/Prague");
    return zone;
}

} // namespace

int pragueOffset(const QDateTime &instant)
{
    if (pragueZone().isValid())
        return pragueZone().offsetFromUtc(instant);
    const QDateTime utc = instant.toUTC();
    const auto lastSunday = [](int year, int month) {
        QDate day(year, month, QDate(year, month, 1).daysInMonth());
        return day.addDays(-(day.dayOfWeek() % 7));
    };
    const int year = utc.date().year();
    const QDateTime start(lastSunday(year, 3), QTime(1, 0), Qt::UTC);
    const QDateTime end(lastSunday(year, 10), QTime(1, 0), Qt::UTC);
    return (utc >= start && utc < end) ? 7200 : 3600;
}

QDateTime pragueWallTime(const QDateTime &instant)
{
    if (!instant.isValid())
        return {};
    const QDateTime there = instant.toOffsetFromUtc(pragueOffset(instant));
    const QDateTime wall(there.date(), there.time());
    // The system's own zone may skip this hour (a till whose system is set
    // to another zone): Prague's reading is then kept in a time of no
    // summer time, so that it is neither lost nor moved an hour on.
    if (!wall.isValid() || wall.date() != there.date() || wall.time() != there.time())
        return QDateTime(there.date(), there.time(), Qt::UTC);
    return wall;
}

QDateTime pragueNow()
{
    return pragueWallTime(QDateTime::currentDateTimeUtc());
}

QDateTime pragueInstant(const QDateTime &wallTime)
{
    if (!wallTime.isValid())
        return {};
    const QDateTime asUtc(wallTime.date(), wallTime.time(), Qt::UTC);
    // The offset an hour before is the one in force at the wall time,
    // except in the hour the clocks change; summer time is taken there.
    int offset = pragueOffset(asUtc.addSecs(-7200));
    const QDateTime first = asUtc.addSecs(-offset);
    if (pragueOffset(first) != offset)
        offset = pragueOffset(first);
    return asUtc.addSecs(-offset).toOffsetFromUtc(offset);
}

} // namespace kasolka::core
