// The till's Czech clock whatever the system's zone: CTest runs this
// program under several TZ values (tests/core/CMakeLists.txt), so each row
// is checked with the system in Prague, in UTC and in New York, whose
// summer time starts and ends on other days than Prague's.
#include "core/czechtime.h"

#include <QTest>
#include <QTimeZone>

using namespace kasolka;

namespace {

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

} // namespace

class TestCzechTime : public QObject
{
    Q_OBJECT

private slots:
    void wallTimeOfAnInstant_data();
    void wallTimeOfAnInstant();
    void instantOfAWallTime_data();
    void instantOfAWallTime();
    void nowIsPragueNow();
    void invalidStaysInvalid();
};

// UTC instant → Prague offset, wall clock and the text EET takes.
void TestCzechTime::wallTimeOfAnInstant_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QDateTime>("wall"); // its reading alone
    QTest::addColumn<QString>("eetText");

    const auto row = [](const char *name, const char *instant, int offset, QDate date, QTime time, const char *text) {
        QTest::newRow(name) << utc(instant) << offset << QDateTime(date, time, Qt::UTC) << QString::fromLatin1(text);
    };
    row("winter", "2026-01-15T11:00:00Z", 3600, QDate(2026, 1, 15), QTime(12, 0), "2026-01-15T12:00:00+01:00");
    row("summer", "2026-07-01T10:00:00Z", 7200, QDate(2026, 7, 1), QTime(12, 0), "2026-07-01T12:00:00+02:00");
    row("new year's eve before midnight in Prague", "2026-12-31T22:59:59Z", 3600, QDate(2026, 12, 31),
        QTime(23, 59, 59), "2026-12-31T23:59:59+01:00");
    row("new year in Prague, still the old year in UTC", "2026-12-31T23:00:00Z", 3600, QDate(2027, 1, 1),
        QTime(0, 0), "2027-01-01T00:00:00+01:00");
    // 29 March 2026: 02:00 CET becomes 03:00 CEST at 01:00 UTC.
    row("March: the last second of winter time", "2026-03-29T00:59:59Z", 3600, QDate(2026, 3, 29),
        QTime(1, 59, 59), "2026-03-29T01:59:59+01:00");
    row("March: summer time begins", "2026-03-29T01:00:00Z", 7200, QDate(2026, 3, 29), QTime(3, 0),
        "2026-03-29T03:00:00+02:00");
    row("March: half past three after the change", "2026-03-29T01:30:00Z", 7200, QDate(2026, 3, 29),
        QTime(3, 30), "2026-03-29T03:30:00+02:00");
    // 25 October 2026: 03:00 CEST becomes 02:00 CET at 01:00 UTC; the hour
    // from two is lived twice.
    row("October: half past two the first time", "2026-10-25T00:30:00Z", 7200, QDate(2026, 10, 25),
        QTime(2, 30), "2026-10-25T02:30:00+02:00");
    row("October: half past two the second time", "2026-10-25T01:30:00Z", 3600, QDate(2026, 10, 25),
        QTime(2, 30), "2026-10-25T02:30:00+01:00");
    // New York changes its clocks on 8 March and 1 November 2026: Prague's
    // wall clock reads hours that New York's skips or repeats.
    row("New York's skipped hour", "2026-03-08T07:30:00Z", 3600, QDate(2026, 3, 8), QTime(8, 30),
        "2026-03-08T08:30:00+01:00");
    row("Prague at New York's skipped hour", "2026-03-08T01:30:00Z", 3600, QDate(2026, 3, 8), QTime(2, 30),
        "2026-03-08T02:30:00+01:00");
    row("Prague at New York's repeated hour", "2026-11-01T00:30:00Z", 3600, QDate(2026, 11, 1), QTime(1, 30),
        "2026-11-01T01:30:00+01:00");
}

void TestCzechTime::wallTimeOfAnInstant()
{
    QFETCH(QDateTime, instant);
    QFETCH(int, offset);
    QFETCH(QDateTime, wall);
    QFETCH(QString, eetText);

    QCOMPARE(core::pragueOffset(instant), offset);
    QCOMPARE(core::pragueOffset(instant.toTimeZone(QTimeZone::systemTimeZone())), offset);
    const QDateTime shown = core::pragueWallTime(instant);
    QVERIFY(shown.isValid());
    QCOMPARE(shown.date(), wall.date());
    QCOMPARE(shown.time(), wall.time());
    QCOMPARE(instant.toOffsetFromUtc(offset).toString(Qt::ISODate), eetText);
    // Back from the wall clock to the instant, as a stored sale is sent;
    // the hour October repeats reads as summer time (instantOfAWallTime).
    const QDateTime sent = core::pragueInstant(shown);
    if (eetText != QLatin1String("2026-10-25T02:30:00+01:00")) {
        QCOMPARE(sent.toString(Qt::ISODate), eetText);
        QCOMPARE(sent.toUTC(), instant);
    }
}

// Wall clock → instant, where it is not the way back of an instant: the
// hour that March skips and the one October repeats. The wall time is given
// by its reading alone (a UTC time), as the system's zone may not hold it.
void TestCzechTime::instantOfAWallTime_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("eetText");

    QTest::newRow("the hour March skips is summer time")
        << QDate(2026, 3, 29) << QTime(2, 30) << "2026-03-29T02:30:00+02:00";
    QTest::newRow("just before the skipped hour")
        << QDate(2026, 3, 29) << QTime(1, 59, 59) << "2026-03-29T01:59:59+01:00";
    QTest::newRow("the hour October repeats is summer time")
        << QDate(2026, 10, 25) << QTime(2, 0) << "2026-10-25T02:00:00+02:00";
    QTest::newRow("after the repeated hour")
        << QDate(2026, 10, 25) << QTime(3, 0) << "2026-10-25T03:00:00+01:00";
    QTest::newRow("midnight in summer") << QDate(2025, 8, 1) << QTime(0, 0) << "2025-08-01T00:00:00+02:00";
}

void TestCzechTime::instantOfAWallTime()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, eetText);
    QCOMPARE(core::pragueInstant(QDateTime(date, time, Qt::UTC)).toString(Qt::ISODate), eetText);
    if (QDateTime(date, time).isValid())
        QCOMPARE(core::pragueInstant(QDateTime(date, time)).toString(Qt::ISODate), eetText);
}

void TestCzechTime::nowIsPragueNow()
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = core::pragueNow();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const QDateTime instant = core::pragueInstant(now);
    QVERIFY2(instant >= before.addMSecs(-1) && instant <= after, qPrintable(instant.toString(Qt::ISODateWithMs)));
    QCOMPARE(instant.offsetFromUtc(), core::pragueOffset(after));
}

void TestCzechTime::invalidStaysInvalid()
{
    QVERIFY(!core::pragueWallTime(QDateTime()).isValid());
    QVERIFY(!core::pragueInstant(QDateTime()).isValid());
}

QTEST_GUILESS_MAIN(TestCzechTime)
#include "tst_czechtime.moc"
