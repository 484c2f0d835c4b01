/*
 * Checks how database failures become the cashier's Czech messages. databaseErrorText maps an
 * engine text and code to a message, and sqliteErrorText does the same for a driver error. The
 * other tests provoke real failures through the company's connection: a read-only write, a full
 * disk, an overwritten file and a damaged page. Each failure must surface as a core::Error with
 * the matching sentence. The fixture is opened by each test and closed in cleanup.
 */
#include "companyfixture.h"
#include "core/error.h"
#include "data/databaseerror.h"
#include "data/tdataeet.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <sqlite3.h>

using namespace kasolka;

class TstDatabaseError : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void texts_data();
    void texts();
    void driverTextStaysOut_data();
    void driverTextStaysOut();
    void readOnlyStatementNamesTheEngineOnly();
    void fullDiskRefusesTheSale();
    void damagedFileIsNamed();
    void damagedPageIsAnError();

private:
    testing::CompanyFixture m_company;
};

// Runs after every test, so each test opens its own company.
void TstDatabaseError::cleanup()
{
    m_company.close();
}

void TstDatabaseError::texts_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");

    // Known codes give a Czech sentence with the engine's words in brackets after it.
    QTest::newRow("disk full") << "database or disk is full" << SQLITE_FULL
                               << "Na disku není místo, data nebyla uložena. Uvolněte místo na disku a akci opakujte. "
                                  "(database or disk is full)";
    // An extended code gets the message of its primary code; here a snapshot conflict reads as a
    // locked database.
    QTest::newRow("locked, extended code") << "database is locked" << SQLITE_BUSY_SNAPSHOT
                                           << "Databázi právě používá jiný program nebo jiná pokladna. Akci za chvíli "
                                              "opakujte. (database is locked)";
    QTest::newRow("not a database") << "file is not a database" << SQLITE_NOTADB
                                    << "Soubor databáze je poškozený. Obnovte data ze zálohy. (file is not a database)";
    // With no engine text, the sentence stands alone, without brackets.
    QTest::newRow("read-only, no engine text") << "" << SQLITE_READONLY_DIRECTORY
                                               << "Do databáze nelze zapisovat: soubor nebo složka s daty je jen pro čtení.";
    // Constraint failures pass the engine's text through unchanged.
    QTest::newRow("a rule of the table: the engine's text") << "UNIQUE constraint failed: T.x"
                                                            << SQLITE_CONSTRAINT_UNIQUE
                                                            << "UNIQUE constraint failed: T.x";
    // Code 0 leaves the text as it is.
    QTest::newRow("not SQLite's") << "disk full" << 0 << "disk full";
    // Whitespace-only text falls back to a generic message.
    QTest::newRow("nothing said") << "  " << SQLITE_ERROR << "Chyba databáze.";
}

void TstDatabaseError::texts()
{
    QFETCH(QString, engine);
    QFETCH(int, code);
    QTEST(data::databaseErrorText(engine, code), "expected");
}

void TstDatabaseError::driverTextStaysOut_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("expected");

    QTest::newRow("driver's English sentence")
        << "Unable to execute statement" << "attempt to write a readonly database"
        << "Do databáze nelze zapisovat: soubor nebo složka s daty je jen pro čtení. "
           "(attempt to write a readonly database)";
    QTest::newRow("driver's Czech sentence")
        << "Příkaz se nepodařilo provést" << "attempt to write a readonly database"
        << "Do databáze nelze zapisovat: soubor nebo složka s daty je jen pro čtení. "
           "(attempt to write a readonly database)";
    // The driver's text is used in brackets only when the database text is empty.
    QTest::newRow("only the driver spoke")
        << "Unable to fetch row" << ""
        << "Do databáze nelze zapisovat: soubor nebo složka s daty je jen pro čtení. (Unable to fetch row)";
}

void TstDatabaseError::driverTextStaysOut()
{
    QFETCH(QString, driver);
    QFETCH(QString, database);
    // The native code is passed as a string, the form in which the SQLite driver reports it.
    const QSqlError error(driver, database, QSqlError::StatementError, QString::number(SQLITE_READONLY));
    QTEST(data::sqliteErrorText(error), "expected");
}

// Through the connection, as a write to a read-only database reaches the
// cashier: the Czech sentence and the engine's words, nothing after them.
void TstDatabaseError::readOnlyStatementNamesTheEngineOnly()
{
    m_company.open();
    data::Connection &c = m_company.data->ConnectionEET;
    // query_only makes every write fail as a write to a read-only database, without changing the
    // file's permissions.
    c.exec(QStringLiteral("PRAGMA query_only = 1"));
    QString message;
    try {
        c.exec(QStringLiteral("DELETE FROM PokladnaEET"));
    } catch (const core::Error &e) {
        message = e.message();
    }
    // Writes are allowed again so the fixture can close the company normally.
    c.exec(QStringLiteral("PRAGMA query_only = 0"));
    QCOMPARE(message, QStringLiteral("Do databáze nelze zapisovat: soubor nebo složka s daty je jen pro čtení. "
                                     "(attempt to write a readonly database)"));
}

// A sale that no longer fits on the disk is refused with a message the
// cashier understands, and nothing of it is stored.
void TstDatabaseError::fullDiskRefusesTheSale()
{
    m_company.open();
    data::Connection &c = m_company.data->ConnectionEET;
    QSqlQuery pages = c.exec(QStringLiteral("PRAGMA page_count"));
    QVERIFY(pages.next());
    // Caps the file at its current size, so any post that needs a new page fails with a full disk.
    c.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages.value(0).toLongLong()));

    data::Table &sales = *m_company.data->TableEET;
    const qint64 before = sales.recordCount();
    QString message;
    try {
        for (int i = 0; i < 200; ++i) {
            sales.append();
            // 200 rows of 30-character text outgrow the capped file.
            sales.setValue(QStringLiteral("Text"), QString(30, u'x'));
            sales.post();
        }
    } catch (const core::Error &e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("Na disku není místo, data nebyla uložena.")), qPrintable(message));
    // Drops the refused pending row before the limit is lifted.
    sales.cancel();
    // Lifts the cap again so the count query and cleanup can run.
    c.exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    QSqlQuery count = c.exec(QStringLiteral("SELECT COUNT(*) FROM PokladnaEET"));
    QVERIFY(count.next());
    // The table's row count must match the file, so the refused row was not counted.
    QCOMPARE(count.value(0).toLongLong(), sales.recordCount());
    QVERIFY(sales.recordCount() >= before);
}

void TstDatabaseError::damagedFileIsNamed()
{
    m_company.open();
    const QString folder = m_company.data->ConnectionEET.path();
    m_company.data->CloseCompany();
    // Both the company and the connection are closed so nothing holds the file while it is
    // overwritten.
    m_company.data->ConnectionEET.disconnect();
    // Without the log files, opening sees only the overwritten file.
    for (const QString &name : {QStringLiteral("KasolkaEET.sqlite-wal"), QStringLiteral("KasolkaEET.sqlite-shm")})
        QFile::remove(folder + name);
    QFile file(folder + QStringLiteral("KasolkaEET.sqlite"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 8192 bytes of 'x' leave no valid database header.
    file.write(QByteArray(8192, 'x'));
    file.close();

    QString message;
    try {
        m_company.data->OpenCompany(folder);
    } catch (const core::Error &e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("Soubor databáze je poškozený. Obnovte data ze zálohy.")),
             qPrintable(message));
}

// One damaged page in the middle of the sales: reading past it is an
// error with what to do, never a list that quietly ends early.
void TstDatabaseError::damagedPageIsAnError()
{
    m_company.open();
    data::TDataEET &dm = *m_company.data;
    {
        // One transaction writes all 700 rows in a single commit before the file is damaged.
        data::Transaction t(dm.ConnectionEET);
        for (int i = 0; i < 700; ++i) {
            dm.TableEET->append();
            // Zero-padded numbers make each row's marker unique, for example PRODEJ-0350-. The
            // 60-character tail spreads the rows over many pages.
            dm.TableEET->setValue(QStringLiteral("Text"), QStringLiteral("PRODEJ-%1-%2").arg(i, 4, 10, QChar(u'0')).arg(QString(60, u'x')));
            dm.TableEET->post();
        }
        t.commit();
    }
    const QString folder = dm.ConnectionEET.path();
    dm.CloseCompany();
    dm.ConnectionEET.disconnect(); // the last connection moves the log into the file

    QFile file(folder + QStringLiteral("KasolkaEET.sqlite"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // A leaf page of the table itself (type 13), not of the index by text,
    // which a list in the order of Datum never reads.
    constexpr qsizetype kPage = 4096;
    qsizetype page = 0;
    // Walks every occurrence of the marker until one lies on a table leaf page. Page 0 is skipped
    // because it holds the file header. For example, a marker at offset 123000 is on page 30,
    // whose type byte is at 122880.
    for (qsizetype marker = bytes.indexOf("PRODEJ-0350-"); marker > 0 && page == 0;
         marker = bytes.indexOf("PRODEJ-0350-", marker + 1)) {
        if (marker / kPage > 0 && bytes.at(marker / kPage * kPage) == '\x0d')
            page = marker / kPage;
    }
    QVERIFY(page > 0);
    // The page's b-tree header: its type byte and cell count made nonsense.
    QVERIFY(file.seek(page * kPage));
    file.write(QByteArray("\x00\xff\xff\xff\xff\xff\xff\xff", 8));
    file.close();

    dm.OpenCompany(folder);
    QString message;
    int read = 0;
    try {
        // Reading the damaged sales must throw. A shorter list with no error fails the check, and
        // the message reports how many rows came back.
        read = int(dm.TableEET->fetchRows(nullptr, true, 1000).size());
    } catch (const core::Error &e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QStringLiteral("poškozen")), qPrintable(QStringLiteral("%1 rows, \"%2\"").arg(read).arg(message)));
}

QTEST_GUILESS_MAIN(TstDatabaseError)
#include "tst_databaseerror.moc"
