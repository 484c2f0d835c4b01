/*
 * Tests data::Connection and its statement wrappers against a SQLite database made fresh for each
 * test in a temporary folder. That database holds a table V with columns of varied declared types.
 * Most tests run the same SQL twice, once through Connection::exec, which returns a QSqlQuery, and
 * once through CachedQuery or Query. They then compare stored values, read types, error texts and
 * column names. Other tests check that an unfinished read neither keeps a transaction open nor
 * holds the file, that a column added later is found by name, and that a PostgreSQL driver loaded
 * by EarlyConnection serves the main thread.
 */
#include "core/error.h"
#include "data/connection.h"
#include "data/earlyconnection.h"
#include "data/query.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kasolka;

// The kept statements of a SQLite connection talk to the engine directly;
// Connection::exec still goes through Qt's driver. Whatever goes in or
// comes out must be the same either way.
class TstConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void boundValueStoredAndReadAsThroughTheDriver_data();
    void boundValueStoredAndReadAsThroughTheDriver();
    void failureKeepsTheDriversText_data();
    void failureKeepsTheDriversText();
    void abandonedReadDoesNotBlockTheCommit_data();
    void abandonedReadDoesNotBlockTheCommit();
    void openQueryDoesNotKeepTheFileOpen();
    void columnsFoundByNameAsInTheRecord_data();
    void columnsFoundByNameAsInTheRecord();
    void addedColumnIsFoundByName();
    void serverDriverLoadedEarlyServesTheMainThread();

private:
    // What the engine stored in each column of row `id`.
    QStringList stored(int id);

    // Held by pointer so init can make a new folder for each test and data row.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<data::Connection> m_conn;
};

void TstConnection::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_conn = std::make_unique<data::Connection>(QStringLiteral("test"));
    m_conn->connectTo(m_dir->path());
    // One column of each affinity, and one without any.
    m_conn->exec(QStringLiteral("CREATE TABLE V (id INTEGER PRIMARY KEY, n, t VARCHAR(20), i INTEGER, r DOUBLE, "
                                "b BOOLEAN, d TIMESTAMP)"));
}

void TstConnection::cleanup()
{
    // The connection goes first, so the folder is deleted only once nothing uses its file.
    m_conn.reset();
    m_dir.reset();
}

QStringList TstConnection::stored(int id)
{
    // typeof and quote show both the storage class and the literal, for example "integer 1"
    // against "text '1'". A value stored under another class therefore compares unequal even when
    // it prints the same.
    QSqlQuery q = m_conn->exec(QStringLiteral("SELECT typeof(n) || ' ' || quote(n), typeof(t) || ' ' || quote(t), "
                                              "typeof(i) || ' ' || quote(i), typeof(r) || ' ' || quote(r), "
                                              "typeof(b) || ' ' || quote(b), typeof(d) || ' ' || quote(d) "
                                              "FROM V WHERE id = ?"),
                               {id});
    QStringList columns;
    // A missing row gives an empty list, which the size check of 6 catches.
    if (q.next()) {
        for (int i = 0; i < 6; ++i)
            columns << q.value(i).toString();
    }
    return columns;
}

void TstConnection::boundValueStoredAndReadAsThroughTheDriver_data()
{
    QTest::addColumn<QVariant>("value");
    const QDateTime stamp(QDate(2026, 3, 7), QTime(9, 5, 4, 321));
    QTest::newRow("null") << QVariant();
    // A null QString and an empty one are separate rows; the test checks their null-ness apart
    // from equality.
    QTest::newRow("null text") << QVariant(QString());
    QTest::newRow("empty text") << QVariant(QStringLiteral(""));
    QTest::newRow("text") << QVariant(QStringLiteral("Žluťoučký kůň 12,50 Kč"));
    QTest::newRow("text of digits") << QVariant(QStringLiteral("0042"));
    QTest::newRow("text with byte order mark") << QVariant(QStringLiteral("\uFEFFA"));
    QTest::newRow("int") << QVariant(-17);
    // Above int's range; the uint64 row, 2^63, is one past the largest qint64, the limit of
    // SQLite's 64-bit signed integers.
    QTest::newRow("uint") << QVariant(4000000000u);
    QTest::newRow("int64") << QVariant(qint64(1) << 40);
    QTest::newRow("uint64") << QVariant(quint64(1) << 63);
    QTest::newRow("true") << QVariant(true);
    QTest::newRow("false") << QVariant(false);
    QTest::newRow("double") << QVariant(1234.125);
    QTest::newRow("whole double") << QVariant(3.0);
    QTest::newRow("float") << QVariant(1.5f);
    QTest::newRow("date and time") << QVariant(stamp);
    QTest::newRow("invalid date and time") << QVariant(QDateTime());
    QTest::newRow("date") << QVariant(stamp.date());
    QTest::newRow("time") << QVariant(stamp.time());
    // Bytes with a zero inside, so a length taken up to the first zero would keep only one byte.
    QTest::newRow("bytes") << QVariant(QByteArray("a\0b", 3));
    QTest::newRow("null bytes") << QVariant(QByteArray());
}

void TstConnection::boundValueStoredAndReadAsThroughTheDriver()
{
    QFETCH(QVariant, value);
    const QString insert = QStringLiteral("INSERT INTO V (id, n, t, i, r, b, d) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // Row 1 goes through the driver and row 2 through the kept statement, with the same value in
    // every column, so each column affinity sees it.
    m_conn->exec(insert, {1, value, value, value, value, value, value});
    {
        data::CachedQuery q(*m_conn, insert, {2, value, value, value, value, value, value});
        // The block ends the CachedQuery before the rows are read back.
        QCOMPARE(q.numRowsAffected(), 1);
    }
    const QStringList throughDriver = stored(1);
    QCOMPARE(throughDriver.size(), 6);
    QCOMPARE(stored(2), throughDriver);

    const QString select = QStringLiteral("SELECT n, t, i, r, b, d FROM V WHERE id = ?");
    QSqlQuery driver = m_conn->exec(select, {1});
    QVERIFY(driver.next());
    data::CachedQuery kept(*m_conn, select, {2});
    QVERIFY(kept.next());
    for (int i = 0; i < 6; ++i) {
        const QVariant expected = driver.value(i);
        const QVariant actual = kept.value(i);
        // Types are compared first because QVariant equality can convert between types; int 1 and
        // qlonglong 1 compare equal.
        QCOMPARE(actual.metaType(), expected.metaType());
        QCOMPARE(actual.isNull(), expected.isNull());
        QCOMPARE(actual, expected);
        // A null and an empty QString compare equal, so null-ness is checked on its own.
        if (expected.typeId() == QMetaType::QString)
            QCOMPARE(actual.toString().isNull(), expected.toString().isNull());
    }
    QVERIFY(!kept.next());
    // Past the last row, value gives an invalid QVariant.
    QVERIFY(!kept.value(0).isValid());
}

void TstConnection::failureKeepsTheDriversText_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("syntax") << QStringLiteral("SELEC 1") << QVariantList{};
    QTest::newRow("unknown table") << QStringLiteral("SELECT * FROM Nic WHERE id = ?") << QVariantList{1};
    QTest::newRow("duplicate key") << QStringLiteral("INSERT INTO V (id, t) VALUES (?, ?)")
                                   << QVariantList{1, QStringLiteral("x")};
    // W and the trigger are created by the test itself, since init gives each data row a fresh
    // database.
    QTest::newRow("not null") << QStringLiteral("INSERT INTO W (id, t) VALUES (?, ?)") << QVariantList{5, QVariant()};
    QTest::newRow("trigger refuses") << QStringLiteral("UPDATE V SET t = ? WHERE id = ?")
                                     << QVariantList{QStringLiteral("zakázáno"), 1};
    QTest::newRow("too few values") << QStringLiteral("SELECT t FROM V WHERE id = ? AND t = ?") << QVariantList{1};
    // The two rows before and this one bind one value fewer and one value more than the statement
    // has placeholders.
    QTest::newRow("too many values") << QStringLiteral("SELECT t FROM V WHERE id = ?") << QVariantList{1, 2};
    QTest::newRow("two statements") << QStringLiteral("SELECT 1; SELECT 2") << QVariantList{};
}

void TstConnection::failureKeepsTheDriversText()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    // Made per row; the not-null row writes a null t into W.
    m_conn->exec(QStringLiteral("CREATE TABLE W (id INTEGER PRIMARY KEY, t TEXT NOT NULL)"));
    m_conn->exec(QStringLiteral("CREATE TRIGGER V_t BEFORE UPDATE ON V WHEN NEW.t = 'zakázáno' "
                                "BEGIN SELECT RAISE(ABORT, 'Text „zakázáno“ nelze uložit.'); END"));
    m_conn->exec(QStringLiteral("INSERT INTO V (id, t) VALUES (1, 'a')"));

    QString throughDriver;
    try {
        m_conn->exec(sql, values);
    } catch (const core::Error &e) {
        throughDriver = e.message();
    }
    QVERIFY(!throughDriver.isEmpty());
    for (int run = 0; run < 2; ++run) { // the second run meets the kept statement
        QString kept;
        try {
            // Constructing the CachedQuery runs the statement, so a failure throws here.
            data::CachedQuery q(*m_conn, sql, values);
        } catch (const core::Error &e) {
            kept = e.message();
        }
        QCOMPARE(kept, throughDriver);
    }
    // Nothing of the failure stays behind: the table still takes writes.
    data::CachedQuery write(*m_conn, QStringLiteral("UPDATE V SET t = ? WHERE id = ?"), {QStringLiteral("b"), 1});
    QCOMPARE(write.numRowsAffected(), 1);
}

void TstConnection::abandonedReadDoesNotBlockTheCommit_data()
{
    QTest::addColumn<int>("rowsRead");
    QTest::newRow("not read") << 0;
    QTest::newRow("first row") << 1;
    QTest::newRow("in the middle") << 2;
    // Four steps over three rows reads past the end.
    QTest::newRow("to the end") << 4;
}

void TstConnection::abandonedReadDoesNotBlockTheCommit()
{
    QFETCH(int, rowsRead);
    for (int id = 1; id <= 3; ++id)
        m_conn->exec(QStringLiteral("INSERT INTO V (id, i) VALUES (?, ?)"), {id, id});
    const QString select = QStringLiteral("SELECT id FROM V ORDER BY id");
    {
        data::Transaction transaction(*m_conn);
        {
            // The read is dropped after 0 to 4 steps. The update and commit below must succeed
            // wherever it was left.
            data::CachedQuery read(*m_conn, select);
            for (int i = 0; i < rowsRead; ++i)
                read.next();
        }
        // A Query opened on the same SELECT stays open while the update runs.
        data::Query open(*m_conn);
        open.setSql(select);
        open.open();
        data::CachedQuery update(*m_conn, QStringLiteral("UPDATE V SET i = i * 10"));
        QCOMPARE(update.numRowsAffected(), 3);
        open.close();
        transaction.commit();
    }
    // Depth 0 shows the commit closed the transaction.
    QCOMPARE(m_conn->transactionDepth(), 0);

    // Another connection sees the change: it was committed, not left in a
    // transaction the abandoned read kept open.
    data::Connection other(QStringLiteral("other"));
    other.connectTo(m_dir->path());
    data::CachedQuery sum(other, QStringLiteral("SELECT SUM(i) FROM V"));
    QVERIFY(sum.next());
    // 1 + 2 + 3 = 6, times 10 gives 60.
    QCOMPARE(sum.value(0).toInt(), 60);
    // And the kept statement reads again from the start.
    data::CachedQuery again(*m_conn, select);
    QVERIFY(again.next());
    // The same SQL starts from the first row again, even after an earlier read was left midway.
    QCOMPARE(again.value(0).toInt(), 1);
}

void TstConnection::openQueryDoesNotKeepTheFileOpen()
{
    m_conn->exec(QStringLiteral("INSERT INTO V (id) VALUES (1), (2)"));
    data::Query open(*m_conn);
    open.setSql(QStringLiteral("SELECT id FROM V ORDER BY id"));
    open.open();
    QVERIFY(!open.eof());
    // The connection is dropped while the Query is still open.
    m_conn->disconnect();
    QVERIFY(!m_conn->isConnected());
    open.next(); // its statement ended with the connection
    QVERIFY(open.eof());
    open.close();

    // Reconnecting and reading both rows shows the file was not left held by the Query.
    m_conn->connectTo(m_dir->path());
    data::CachedQuery count(*m_conn, QStringLiteral("SELECT COUNT(*) FROM V"));
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 2);
}

void TstConnection::columnsFoundByNameAsInTheRecord_data()
{
    // QSqlRecord::indexOf is the reference, so the kept statement and Query must give its index, a
    // position or -1, for case differences, aliases, quotes and a table prefix.
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("t");
    QTest::newRow("other case") << QStringLiteral("T");
    QTest::newRow("alias") << QStringLiteral("cena s dph");
    QTest::newRow("quoted alias") << QStringLiteral("Poznámka");
    QTest::newRow("table and column") << QStringLiteral("v.i");
    QTest::newRow("wrong table") << QStringLiteral("w.i");
    QTest::newRow("missing") << QStringLiteral("nic");
}

void TstConnection::columnsFoundByNameAsInTheRecord()
{
    QFETCH(QString, name);
    m_conn->exec(QStringLiteral("INSERT INTO V (id, t, i, r) VALUES (1, 'a', 2, 3.5)"));
    const QString sql =
        QStringLiteral("SELECT t, i, r AS \"Cena s DPH\", id AS \"\"\"Poznámka\"\"\" FROM V WHERE id = ?");
    QSqlQuery driver = m_conn->exec(sql, {1});
    QVERIFY(driver.next());
    const QSqlRecord record = driver.record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);

    data::CachedQuery kept(*m_conn, sql, {1});
    QVERIFY(kept.next());
    QCOMPARE(kept.columnNames(), names);
    QCOMPARE(kept.indexOf(name), record.indexOf(name));

    data::Query query(*m_conn);
    query.setSql(sql, {1});
    query.open();
    QCOMPARE(query.columnNames(), names);
    // Where the record lacks the name, Query::value throws core::Error.
    if (record.indexOf(name) >= 0)
        QCOMPARE(query.value(name), driver.value(name));
    else
        QVERIFY_THROWS_EXCEPTION(core::Error, query.value(name));
    query.close();
}

void TstConnection::addedColumnIsFoundByName()
{
    m_conn->exec(QStringLiteral("INSERT INTO V (id, t) VALUES (1, 'a')"));
    const QString sql = QStringLiteral("SELECT * FROM V WHERE id = ?");
    {
        // The statement is first run under this SQL before the column exists.
        data::CachedQuery q(*m_conn, sql, {1});
        QVERIFY(q.next());
        QCOMPARE(q.indexOf(QStringLiteral("Pozn")), -1);
    }
    m_conn->exec(QStringLiteral("ALTER TABLE V ADD COLUMN Pozn TEXT DEFAULT 'x'"));
    data::CachedQuery q(*m_conn, sql, {1});
    QVERIFY(q.next());
    QCOMPARE(q.columnNames().size(), 8);
    // Index 7 counts from 0 past the seven columns made in init, and lower-case "pozn" still finds
    // it.
    QCOMPARE(q.indexOf(QStringLiteral("pozn")), 7);
    QCOMPARE(q.value(q.indexOf(QStringLiteral("Pozn"))), QVariant(QStringLiteral("x")));
}

// The start's early connection loads the PostgreSQL driver on its own
// thread (nothing in this process has loaded it before); the main thread's
// later use of the same plugin must find it in the main thread, without
// Qt's complaint, and an attempt that failed hands over its error.
void TstConnection::serverDriverLoadedEarlyServesTheMainThread()
{
    // Any warning fails the test, and that is how Qt's complaint about the plugin would show up.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    data::DatabaseLocation nowhere;
    nowhere.engine = data::DatabaseLocation::Engine::PostgreSQL;
    // The host is a path inside the temporary folder where nothing listens, so the early attempt
    // fails.
    nowhere.host = m_dir->filePath(QStringLiteral("no-server"));
    nowhere.database = QStringLiteral("obchod");
    data::EarlyConnection::begin(m_dir->path(), nowhere, {});
    // take hands over the attempt: it was made, no driver came of it, and the error is kept.
    const data::EarlyConnection::Taken taken = data::EarlyConnection::take(m_dir->path(), nowhere);
    QVERIFY(taken.attempted);
    QVERIFY(!taken.driver);
    QVERIFY(taken.error.isValid());
    {
        // Adding a QPSQL database on the main thread must give a valid handle without a warning.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("later"));
        QVERIFY(db.isValid());
    }
    // The handle's scope has ended, so no copy still uses the name when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("later"));
}

QTEST_GUILESS_MAIN(TstConnection)
#include "tst_connection.moc"
