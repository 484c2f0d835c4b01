/*
 * Tests CompanyBackup: writing a company folder into a ZIP archive in the archive folder, keeping
 * the earlier archive when a write does not finish, naming safety archives, and deciding whether a
 * backup is due at exit. init opens a fresh company fixture for each test and points the archive
 * path at a folder that does not yet exist; cleanup closes it again. Archives are read back with
 * readZip. salesInArchive extracts the archived database into a temporary folder, checks it, and
 * counts its sales through a separately named SQLite connection.
 */
#include "app/archivefiles.h"
#include "data/companyfixture.h"

#include "app/companybackup.h"
#include "core/error.h"
#include "data/connection.h"
#include "data/databasemaintenance.h"
#include "data/tdataeet.h"
#include "settings/companysettings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using app::CompanyBackup;
using testing::readZip;
using testing::ZipEntry;

namespace {

// This name is used both for the database file in the company folder and for its entry in the
// archive.
const QString kDatabase = QString::fromLatin1(data::Connection::kFileName);

// Each sale's Celkem is celkem plus its index. Three sales at the default give 100, 101 and 102;
// three at 2000 give 2000, 2001 and 2002.
void addSales(data::TDataEET &dm, int count, double celkem = 100)
{
    for (int i = 0; i < count; ++i) {
        dm.TableEET->append();
        dm.TableEET->setValue(QStringLiteral("Text"), QStringLiteral("Tržba %1").arg(i));
        dm.TableEET->setValue(QStringLiteral("Celkem"), celkem + i);
        dm.TableEET->post();
    }
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed open marks the test failed but returns only from this helper.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList names(const QList<ZipEntry> &entries)
{
    QStringList list;
    for (const ZipEntry &e : entries)
        list << e.name;
    // Sorting makes comparisons independent of the order of entries in the archive.
    list.sort();
    return list;
}

// The number of sales in a database kept in an archive.
qint64 salesInArchive(const QString &archive)
{
    QTemporaryDir out;
    for (const ZipEntry &e : readZip(archive)) {
        if (e.name == kDatabase)
            writeFile(out.filePath(kDatabase), e.data);
    }
    // A non-empty result from checkFile means the extracted database has a problem, so -1 is
    // returned without counting.
    if (!data::DatabaseMaintenance::checkFile(out.filePath(kDatabase)).isEmpty())
        return -1;
    // The count stays -1 if the query fails.
    qint64 count = -1;
    {
        // The connection gets its own name so it does not clash with the fixture's. The inner
        // block destroys db and q before removeDatabase, which needs the connection to be out of
        // use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("archived"));
        db.setDatabaseName(out.filePath(kDatabase));
        db.open();
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM PokladnaEET")) && q.next())
            count = q.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("archived"));
    return count;
}

} // namespace

class TstCompanyBackup : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_company.open();
        // Each test's archive folder of its own, missing at first.
        m_company.data->Settings.ArchivPath = m_company.folder + QStringLiteral("-archiv/BACKUP");
    }
    void cleanup() { m_company.close(); }

    void archiveHoldsTheFolderAsPlainFiles();
    void secondBackupReplacesTheFirst();
    void earlierArchiveKeptWhenNotFinished_data();
    void earlierArchiveKeptWhenNotFinished();
    void safetyArchiveNames();
    void dueAtExit_data();
    void dueAtExit();

private:
    // The path is recomputed on each call, so it follows the ArchivPath that init sets.
    QString archive() const { return CompanyBackup::archiveFile(m_company.data->Settings.ArchivPath, m_company.name); }
    testing::CompanyFixture m_company;
};

// A first backup on a fresh install: the archive folder is made. The ZIP
// holds the database, "eet.ini" and the other plain files by their names;
// no archives, no subfolder, no link, no log of the database.
void TstCompanyBackup::archiveHoldsTheFolderAsPlainFiles()
{
    addSales(*m_company.data, 3);
    const QString folder = m_company.folder;
    writeFile(folder + QStringLiteral("/poznámky.txt"), "Inventura v pondělí");
    // These archive extensions differ in letter case, and none of them may end up in the ZIP.
    for (const char *name : {"/stary.far", "/x.ZIP", "/y.Rar", "/z.LzH", "/DATA.FAR"})
        writeFile(folder + QLatin1String(name), "archiv");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    writeFile(folder + QStringLiteral("/sub/inner.txt"), "uvnitř");
    QVERIFY(QFile::link(folder + QStringLiteral("/poznámky.txt"), folder + QStringLiteral("/odkaz.txt")));
    // This confirms the database's "-wal" log exists, so its absence from the archive is a real
    // check.
    QVERIFY(QFile::exists(folder + u'/' + kDatabase + QStringLiteral("-wal")));

    const QString archiveFolder = m_company.data->Settings.ArchivPath;
    QVERIFY(!QDir(archiveFolder).exists());
    QVERIFY(CompanyBackup::write(folder, archive()));

    int format = 0;
    const QList<ZipEntry> entries = readZip(archive(), &format);
    // The archive must be a ZIP even though its file name ends in ".FAR".
    QCOMPARE(format & ARCHIVE_FORMAT_BASE_MASK, ARCHIVE_FORMAT_ZIP);
    QCOMPARE(names(entries), (QStringList{kDatabase, QStringLiteral("eet.ini"), QStringLiteral("poznámky.txt")}));
    for (const ZipEntry &e : entries) {
        QCOMPARE(e.type, unsigned(AE_IFREG));
        // Only plain files are compared byte for byte; the database is checked by its sale count
        // instead.
        if (e.name != kDatabase)
            QCOMPARE(e.data, testing::fileBytes(folder + u'/' + e.name));
    }
    QCOMPARE(salesInArchive(archive()), 3);
    // Nothing but the archive is left in the archive folder.
    QCOMPARE(QDir(archiveFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{m_company.name + QStringLiteral(".FAR")});
}

void TstCompanyBackup::secondBackupReplacesTheFirst()
{
    addSales(*m_company.data, 2);
    QVERIFY(CompanyBackup::write(m_company.folder, archive()));
    addSales(*m_company.data, 3);
    writeFile(m_company.folder + QStringLiteral("/poznámky.txt"), "nové");
    QVERIFY(CompanyBackup::write(m_company.folder, archive()));

    // Two sales before the first backup plus three after it give 5, so the second archive holds
    // the current database.
    QCOMPARE(salesInArchive(archive()), 5);
    const QList<ZipEntry> entries = readZip(archive());
    QCOMPARE(names(entries).count(kDatabase), 1);
    // Exactly one file in the archive folder means the first archive was replaced and no temporary
    // file was left behind.
    QCOMPARE(QDir(m_company.data->Settings.ArchivPath).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A database that fails the check, or a backup stopped by the cashier,
// leaves the earlier archive byte for byte and no file beside it.
void TstCompanyBackup::earlierArchiveKeptWhenNotFinished_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("damaged database") << true;
    QTest::newRow("stopped") << false;
}

void TstCompanyBackup::earlierArchiveKeptWhenNotFinished()
{
    QFETCH(bool, damaged);
    data::TDataEET &dm = *m_company.data;
    // Sales of 2000 and up will break the check constraint added below, while the two later sales
    // of 100 and 101 would not.
    addSales(dm, 3, 2000);
    QVERIFY(CompanyBackup::write(m_company.folder, archive()));
    const QByteArray earlier = testing::fileBytes(archive());
    addSales(dm, 2);

    if (damaged) {
        // The company is closed and its connection dropped so that only the "damage" connection
        // touches the file while the schema is edited.
        dm.CloseCompany();
        dm.ConnectionEET.disconnect();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
            db.setDatabaseName(m_company.folder + u'/' + kDatabase);
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'PokladnaEET'"));
            q.next();
            QString sql = q.value(0).toString();
            // A CHECK clause is spliced in before the table definition's last parenthesis. Writing
            // it straight into the schema skips any check of existing rows, so the stored sales of
            // 2000 to 2002 now break it.
            sql = sql.left(sql.lastIndexOf(u')')) + QStringLiteral(", CHECK (\"Celkem\" < 1000))");
            q.exec(QStringLiteral("PRAGMA writable_schema=ON"));
            q.prepare(QStringLiteral("UPDATE sqlite_schema SET sql = ? WHERE name = 'PokladnaEET'"));
            q.addBindValue(sql);
            QVERIFY(q.exec());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));
        dm.OpenCompany(m_company.folder);
        try {
            // write must throw core::Error here; if it returns instead, QFAIL ends the test.
            CompanyBackup::write(m_company.folder, archive());
            QFAIL("A damaged database was archived.");
        } catch (const core::Error &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Kontrola databáze před archivací našla chybu")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("zůstal beze změny")), qPrintable(e.message()));
        }
    } else {
        // A progress callback that returns false stops the backup, and write then reports false.
        QVERIFY(!CompanyBackup::write(m_company.folder, archive(), [](qint64, qint64) { return false; }));
    }
    QCOMPARE(testing::fileBytes(archive()), earlier);
    QCOMPARE(QDir(m_company.data->Settings.ArchivPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{m_company.name + QStringLiteral(".FAR")});
}

void TstCompanyBackup::safetyArchiveNames()
{
    const QString folder = m_company.data->Settings.ArchivPath;
    const QDateTime at(QDate(2026, 12, 13), QTime(9, 30, 15));
    // The name carries the company name and the time to the minute, so 09:30:15 gives "0930". Once
    // that file exists, the seconds are added and it gives "093015".
    const QString first = CompanyBackup::safetyArchiveFile(folder, QStringLiteral("DATA"), at);
    QCOMPARE(first, folder + QStringLiteral("/DATA-2026-12-13-0930.FAR"));
    QVERIFY(QDir().mkpath(folder));
    writeFile(first, "x");
    QCOMPARE(CompanyBackup::safetyArchiveFile(folder, QStringLiteral("DATA"), at),
             folder + QStringLiteral("/DATA-2026-12-13-093015.FAR"));
}

void TstCompanyBackup::dueAtExit_data()
{
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("lastBackupDaysAgo"); // -1: never
    QTest::addColumn<bool>("due");

    QTest::newRow("not asked for") << false << -1 << false;
    QTest::newRow("never backed up") << true << -1 << true;
    // A backup made yesterday leaves the exit backup due, while one made today does not, so only a
    // backup from the given day counts.
    QTest::newRow("backed up yesterday") << true << 1 << true;
    QTest::newRow("backed up today") << true << 0 << false;
}

void TstCompanyBackup::dueAtExit()
{
    QFETCH(bool, asked);
    QFETCH(int, lastBackupDaysAgo);
    QFETCH(bool, due);
    const QDate today(2026, 12, 13);
    settings::CompanySettings &s = m_company.data->Settings;
    s.ArchivovatPriUkonceni = asked;
    if (lastBackupDaysAgo >= 0)
        CompanyBackup::recordBackup(*m_company.store, s.DataBase, today.addDays(-lastBackupDaysAgo));
    QCOMPARE(CompanyBackup::dueAtExit(s, *m_company.store, today), due);
    if (lastBackupDaysAgo >= 0) {
        // The stored "PosledniArchivace" value is the backup day in ISO date form.
        QCOMPARE(m_company.store->readString(settings::companyKey(s.DataBase), QStringLiteral("PosledniArchivace")),
                 today.addDays(-lastBackupDaysAgo).toString(Qt::ISODate));
    }
}

QTEST_GUILESS_MAIN(TstCompanyBackup)
#include "tst_companybackup.moc"
