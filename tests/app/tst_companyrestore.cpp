/*
 * Tests CompanyRestore on a fixture company. prepare() checks an archive written by
 * CompanyBackup::write() or built with testing::writeZip(), and throws core::Error when it refuses
 * it. otherCompanyQuestion() gives the question to ask when the archive looks like another
 * company's. apply() replaces the company's files, keeps the replaced ones in a dated safety
 * archive and returns that archive's path. Tests call these in that order on one CompanyRestore
 * bound to the data module, and the fault hook throws at a named step of apply(). OtherTill is a
 * second connection to the same SQLite file.
 */
#include "app/archivefiles.h"
#include "data/companyfixture.h"

#include "app/companybackup.h"
#include "app/companyrestore.h"
#include "core/error.h"
#include "data/connection.h"
#include "data/czechorder.h"
#include "data/databasemaintenance.h"
#include "data/sqlitehandle.h"
#include "data/tdataeet.h"
#include "settings/tlumoinifile.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

// QTest data columns need a declared metatype, so ZipEntry is declared here for QList<ZipEntry> to
// be a column.
Q_DECLARE_METATYPE(kasolka::testing::ZipEntry)

using namespace kasolka;
using app::CompanyBackup;
using app::CompanyRestore;
using testing::ZipEntry;

namespace {

// The company database's file name, used both as its entry name inside archives and for its path
// in the company folder.
const QString kDatabase = QString::fromLatin1(data::Connection::kFileName);

void addSales(data::TDataEET &dm, const QStringList &texts)
{
    for (const QString &text : texts) {
        dm.TableEET->append();
        dm.TableEET->setValue(QStringLiteral("Text"), text);
        // Every sale totals 100 and only Text differs. Cislo is not set here, yet
        // restoredOlderDataNeverRepeatsANumber() reads one right after posting.
        dm.TableEET->setValue(QStringLiteral("Celkem"), 100.0);
        dm.TableEET->post();
    }
}

// The sales as the data module shows them: number and text, by date.
QStringList sales(data::TDataEET &dm)
{
    QStringList list;
    data::Table *t = dm.TableEET;
    // The loop leaves the table's cursor past the last row.
    for (t->first(); !t->eof(); t->next())
        list << t->asString(QStringLiteral("Cislo")) + u' ' + t->asString(QStringLiteral("Text"));
    return list;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate makes a rewrite replace the whole old content.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Another till's connection to the company's database.
class OtherTill
{
public:
    // Opens a second named connection, "till2", to the same database file, apart from the data
    // module's. The 5000 ms busy timeout makes its statements wait for a lock the other connection
    // holds instead of failing at once. The Czech collation is added on its SQLite handle so SQL
    // that needs it can run here.
    explicit OtherTill(const QString &file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("till2"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
        data::addCzechCollation(data::sqliteHandle(db));
    }
    // Closing and removing the connection by name lets a later OtherTill add "till2" again, so
    // only one may exist at a time.
    ~OtherTill()
    {
        QSqlDatabase::database(QStringLiteral("till2")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("till2"));
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("till2")));
        return q.exec(sql);
    }
};

} // namespace

class TstCompanyRestore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_company.close(); }

    void restoreBringsBackTheBackedUpMoment();
    void refusedArchiveChangesNothing_data();
    void refusedArchiveChangesNothing();
    void failureAfterClosingPutsEverythingBack_data();
    void failureAfterClosingPutsEverythingBack();
    void restoredOlderDataNeverRepeatsANumber();
    void otherCompanyQuestion_data();
    void otherCompanyQuestion();
    void anotherCompanysArchiveAsks();

private:
    data::TDataEET &dm() { return *m_company.data; }
    // The archive folder sits beside the company folder, with "-archiv" appended to its path.
    QString archiveFolder() const { return m_company.folder + QStringLiteral("-archiv"); }
    QString archive() const { return CompanyBackup::archiveFile(archiveFolder(), m_company.name); }
    QString databaseFile() const { return m_company.folder + u'/' + kDatabase; }
    // The safety archives the restores left, by name.
    QStringList safetyArchives() const
    {
        // Only files named after the company followed by "-" and ending in ".FAR" count, listed in
        // name order. ZKOUSKA.FAR and JINA.FAR, which the tests write, do not match.
        return QDir(archiveFolder()).entryList({m_company.name + QStringLiteral("-*.FAR")}, QDir::Files, QDir::Name);
    }
    testing::CompanyFixture m_company;
};

void TstCompanyRestore::init()
{
    m_company.open();
    // A file in the company folder that is not the database, so the tests can see whether restores
    // bring back plain files too.
    writeFile(m_company.folder + QStringLiteral("/poznámky.txt"), "před zálohou");
}

// Backed up while another till writes and holds its change open; then
// sales are added and one deleted; the restore brings back exactly what
// was committed when the copy was taken, whole. The data replaced are in a
// safety archive named with the date and time, from which a second restore
// brings them back.
void TstCompanyRestore::restoreBringsBackTheBackedUpMoment()
{
    addSales(dm(), {QStringLiteral("Chléb"), QStringLiteral("Mléko"), QStringLiteral("Máslo")});
    const QStringList backedUp = sales(dm());
    {
        OtherTill till(databaseFile());
        // BEGIN IMMEDIATE takes the write lock at once. Row '900' is inserted but not committed
        // while the backup is written, and is committed only afterwards.
        QVERIFY(till.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(till.exec(QStringLiteral("INSERT INTO PokladnaEET (Cislo, Text, Celkem) VALUES ('900', 'Rozepsaná', 5)")));
        QVERIFY(CompanyBackup::write(m_company.folder, archive()));
        QVERIFY(till.exec(QStringLiteral("COMMIT")));
    }
    // refresh() picks up the row the other till committed. Removing the first row and adding
    // "Káva" then leaves 3 + 1 − 1 + 1 = 4 rows in later.
    dm().TableEET->refresh();
    dm().TableEET->first();
    dm().TableEET->remove();
    addSales(dm(), {QStringLiteral("Káva")});
    writeFile(m_company.folder + QStringLiteral("/poznámky.txt"), "po záloze");
    const QStringList later = sales(dm());
    QCOMPARE(later.size(), 4);

    CompanyRestore restore(dm());
    QVERIFY(restore.prepare(archive()));
    // The archive is the company's own, so there is nothing to ask.
    QCOMPARE(restore.otherCompanyQuestion(), QString());
    const QString safety = restore.apply(archiveFolder());

    // Equal to the list taken before the backup, so row '900' is not restored even though it was
    // committed after the copy.
    QCOMPARE(sales(dm()), backedUp);
    QCOMPARE(data::DatabaseMaintenance::check(dm().ConnectionEET), QString());
    QCOMPARE(testing::fileBytes(m_company.folder + QStringLiteral("/poznámky.txt")), QByteArray("před zálohou"));
    QCOMPARE(dm().TableEET->recordCount(), 3);
    // Nothing of the work is left in the company folder.
    QCOMPARE(QDir(m_company.folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // One restore leaves exactly one safety archive, and apply() returns its full path in the
    // archive folder.
    QCOMPARE(safetyArchives().size(), 1);
    QCOMPARE(safety, archiveFolder() + u'/' + safetyArchives().first());
    QVERIFY(QFileInfo(safety).fileName().contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    CompanyRestore undo(dm());
    // Restoring the safety archive brings back the 4-row state and the later notes, so a restore
    // can be undone this way.
    QVERIFY(undo.prepare(safety));
    QCOMPARE(undo.otherCompanyQuestion(), QString());
    undo.apply(archiveFolder());
    QCOMPARE(sales(dm()), later);
    QCOMPARE(testing::fileBytes(m_company.folder + QStringLiteral("/poznámky.txt")), QByteArray("po záloze"));
}

// Archives that are refused before anything is touched: the company's
// files stay byte for byte, it stays open with its rows, and the message
// names the problem.
void TstCompanyRestore::refusedArchiveChangesNothing_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries"); // empty: the company's own archive, damaged
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");

    // A minimal eet.ini with CRLF line ends for the well-formed entries.
    const QByteArray ini("[data]\r\nVerze=2\r\n");
    const auto withDatabase = [&](const ZipEntry &extra) {
        // Each of these archives holds the database and eet.ini plus the one entry under test, so
        // that entry alone is the reason for refusal.
        return QList<ZipEntry>{{kDatabase, AE_IFREG, QByteArray(), {}}, {QStringLiteral("eet.ini"), AE_IFREG, ini, {}}, extra};
    };
    // Each message is a fragment checked with contains(), with the entry's name in „“ quotes.
    QTest::newRow("parent folder") << withDatabase({QStringLiteral("../x.txt"), AE_IFREG, "x", {}}) << ""
                                   << "„../x.txt“, která není obyčejný soubor";
    QTest::newRow("absolute path") << withDatabase({QStringLiteral("/tmp/x.txt"), AE_IFREG, "x", {}}) << ""
                                   << "„/tmp/x.txt“";
    QTest::newRow("subfolder") << withDatabase({QStringLiteral("sub/x.txt"), AE_IFREG, "x", {}}) << "" << "„sub/x.txt“";
    // Only the end of the quoted name and the reason are checked for the name with a backslash.
    QTest::newRow("backslash") << withDatabase({QStringLiteral("..\\x.txt"), AE_IFREG, "x", {}}) << "" << "x.txt“, která není obyčejný soubor";
    // A folder entry is named with a trailing "/" in the message.
    QTest::newRow("folder") << withDatabase({QStringLiteral("sub"), AE_IFDIR, {}, {}}) << "" << "„sub/“, která není obyčejný soubor";
    // AE_IFREG, AE_IFDIR and AE_IFLNK are libarchive's entry types. A link target is given only
    // for the symbolic link.
    QTest::newRow("symlink") << withDatabase({QStringLiteral("eet2.ini"), AE_IFLNK, {}, QStringLiteral("/etc/passwd")})
                             << "" << "„eet2.ini“, která není obyčejný soubor (symbolický odkaz)";
    QTest::newRow("twice") << withDatabase({QStringLiteral("eet.ini"), AE_IFREG, "x", {}}) << "" << "„eet.ini“ dvakrát";
    QTest::newRow("no database") << QList<ZipEntry>{{QStringLiteral("eet.ini"), AE_IFREG, ini, {}}} << ""
                                 << "neobsahuje databázi firmy";
    // The database entry is 4096 bytes of one repeated character, which prepare() must find
    // damaged.
    QTest::newRow("damaged database") << QList<ZipEntry>{{kDatabase, AE_IFREG, QByteArray(4096, 'x'), {}}} << ""
                                      << "databáze v archivu je poškozená";
    // Rows with no entries start from the company's real backup and damage it as the damage column
    // says.
    QTest::newRow("truncated") << QList<ZipEntry>() << "truncate" << "poškozený nebo neúplný";
    QTest::newRow("corrupt data") << QList<ZipEntry>() << "flip" << "poškozený nebo neúplný";
    QTest::newRow("no archive") << QList<ZipEntry>() << "text" << "soubor nelze otevřít jako archiv";
}

void TstCompanyRestore::refusedArchiveChangesNothing()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QString, damage);
    QFETCH(QString, message);
    addSales(dm(), {QStringLiteral("Chléb"), QStringLiteral("Mléko")});

    QVERIFY(QDir().mkpath(archiveFolder()));
    const QString file = archiveFolder() + QStringLiteral("/ZKOUSKA.FAR");
    if (entries.isEmpty()) {
        // The company's own archive, with a database large enough to be
        // damaged in the middle of its data.
        addSales(dm(), QStringList(300, QStringLiteral("Položka s delším textem, aby databáze měla více stránek")));
        QVERIFY(CompanyBackup::write(m_company.folder, file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("truncate")) {
            // Halving the file cuts off its end.
            QVERIFY(f.resize(f.size() / 2));
        } else if (damage == QLatin1String("flip")) {
            // 64 bytes are overwritten one third of the way into the file, and its length stays
            // the same.
            QVERIFY(f.seek(f.size() / 3));
            f.write(QByteArray(64, '\x5a'));
        } else {
            // The file is emptied and given one line of plain text.
            QVERIFY(f.resize(0));
            f.write("Tohle není archiv.");
        }
    } else {
        for (ZipEntry &e : entries) {
            // The database entry is filled only when the row left it empty, which every
            // withDatabase() row does.
            if (e.name == kDatabase && e.data.isEmpty())
                e.data = testing::fileBytes(databaseFile()); // a live copy: its rows are in the log, it is whole
        }
        QVERIFY(testing::writeZip(file, entries));
    }
    const QStringList afterArchive = sales(dm());
    // A map from each file in the company folder to its bytes, compared again after the refusal.
    const QMap<QString, QByteArray> state = testing::folderState(m_company.folder);

    CompanyRestore restore(dm());
    try {
        restore.prepare(file);
        // Reaching this line means prepare() returned instead of throwing.
        QFAIL("The archive was taken.");
    } catch (const core::Error &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        // Every refusal's message ends with the same closing sentence after the reason.
        QVERIFY2(e.message().endsWith(QStringLiteral("Data nebyla obnovena.")), qPrintable(e.message()));
    }
    QCOMPARE(testing::folderState(m_company.folder), state);
    QVERIFY(dm().TableEET->isOpen());
    QCOMPARE(sales(dm()), afterArchive);
    QCOMPARE(safetyArchives(), QStringList());
    QVERIFY(!QFile::exists(m_company.folder + QStringLiteral("/x.txt")));
    // "../x.txt" would land beside the company folder if it were extracted, and neither place may
    // hold it.
    QVERIFY(!QFile::exists(QDir::cleanPath(m_company.folder + QStringLiteral("/../x.txt"))));
}

// Whatever fails after the company was closed, its files go back and it
// opens as it was.
void TstCompanyRestore::failureAfterClosingPutsEverythingBack_data()
{
    QTest::addColumn<QString>("step");
    // Each row is a step name passed to the fault hook. "installed:" is followed by a file name,
    // one step per installed file.
    for (const char *step : {"closed", "movedAside", "installed:KasolkaEET.sqlite", "installed:poznámky.txt", "opened"})
        QTest::newRow(step) << QString::fromUtf8(step);
}

void TstCompanyRestore::failureAfterClosingPutsEverythingBack()
{
    QFETCH(QString, step);
    addSales(dm(), {QStringLiteral("Chléb")});
    QVERIFY(CompanyBackup::write(m_company.folder, archive()));
    addSales(dm(), {QStringLiteral("Mléko"), QStringLiteral("Máslo")});
    writeFile(m_company.folder + QStringLiteral("/poznámky.txt"), "po záloze");
    // A file missing from the archive, which must still be there after the failed restore.
    writeFile(m_company.folder + QStringLiteral("/jen-ted.txt"), "není v archivu");
    const QStringList before = sales(dm());
    const int next = dm().Settings.PristiCislo;
    const QStringList files = QDir(m_company.folder).entryList(QDir::Files, QDir::Name);

    CompanyRestore restore(dm());
    // The hook is called at each named step and throws core::Error at the row's step, so apply()
    // stops there.
    restore.fault = [&](const QString &at) {
        if (at == step)
            throw core::Error(QStringLiteral("Porucha disku"));
    };
    // prepare() still succeeds with the hook set, so none of the rows' steps is reached before
    // apply().
    QVERIFY(restore.prepare(archive()));
    try {
        restore.apply(archiveFolder());
        QFAIL("The restore went on past the failure.");
    } catch (const core::Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("Porucha disku")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("Data firmy zůstala tak, jak byla před obnovou.")), qPrintable(e.message()));
    }
    QVERIFY(dm().TableEET->isOpen());
    QVERIFY(dm().TablePrijemEET->isOpen());
    QCOMPARE(sales(dm()), before);
    QCOMPARE(dm().Settings.PristiCislo, next);
    QCOMPARE(data::DatabaseMaintenance::check(dm().ConnectionEET), QString());
    QCOMPARE(testing::fileBytes(m_company.folder + QStringLiteral("/poznámky.txt")), QByteArray("po záloze"));
    QCOMPARE(testing::fileBytes(m_company.folder + QStringLiteral("/jen-ted.txt")), QByteArray("není v archivu"));
    QStringList after = QDir(m_company.folder).entryList(QDir::Files, QDir::Name);
    // The same file names before and after, so nothing from the archive is left behind and
    // jen-ted.txt is not lost.
    QCOMPARE(after, files);
    QCOMPARE(QDir(m_company.folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The document numbers live in the database; a restored older database
// never gives a number again that a receipt already carries, on this till
// or another one.
void TstCompanyRestore::restoredOlderDataNeverRepeatsANumber()
{
    // Three sales are backed up and two more are added, so PristiCislo is 6 before the restore.
    addSales(dm(), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    QVERIFY(CompanyBackup::write(m_company.folder, archive()));
    addSales(dm(), {QStringLiteral("4"), QStringLiteral("5")});
    QCOMPARE(dm().Settings.PristiCislo, 6);
    {
        OtherTill till(databaseFile());
        // Another till's counter in CislaDokladu, written after the backup: Pokladna '2' at 50.
        QVERIFY(till.exec(QStringLiteral("INSERT INTO CislaDokladu (Pokladna, DalsiCislo) VALUES ('2', 50)")));
    }

    CompanyRestore restore(dm());
    QVERIFY(restore.prepare(archive()));
    restore.apply(archiveFolder());
    QCOMPARE(sales(dm()).size(), 3);
    // The restored database holds only 3 sales, yet PristiCislo stays 6 instead of going back, and
    // till '2' keeps 50.
    QCOMPARE(dm().Settings.PristiCislo, 6);
    QCOMPARE(data::DatabaseMaintenance::documentSequences(dm().ConnectionEET).value(QStringLiteral("2")), 50);
    addSales(dm(), {QStringLiteral("nová")});
    // The next sale takes number 6, a number no earlier receipt carries.
    QCOMPARE(dm().TableEET->asString(QStringLiteral("Cislo")), QStringLiteral("6"));
}

void TstCompanyRestore::otherCompanyQuestion_data()
{
    QTest::addColumn<QString>("archiveCompany");
    QTest::addColumn<QString>("archiveFirma");
    QTest::addColumn<QString>("archiveDic");
    QTest::addColumn<QString>("firma");
    QTest::addColumn<QString>("dic");
    QTest::addColumn<bool>("asks");

    // Each row gives the archive identity (folder name, Firma, DIČ), then the current company's
    // Firma and DIČ. The current folder is "DATA" in every row.
    QTest::newRow("own") << "DATA" << "Pekárna" << "CZ12345678" << "Pekárna" << "CZ12345678" << false;
    // Empty Firma and DIČ in the archive are not compared, and folder names match in any letter
    // case.
    QTest::newRow("own, other letter case") << "data" << "" << "" << "Pekárna" << "CZ12345678" << false;
    QTest::newRow("own, no eet.ini") << "DATA" << "" << "" << "Pekárna" << "CZ12345678" << false;
    // Firma is compared ignoring case and a trailing blank, and DIČ ignoring blanks and case.
    QTest::newRow("own, DIČ with a blank") << "DATA" << "pekárna " << "CZ 12345678" << "Pekárna" << "cz12345678" << false;
    QTest::newRow("other folder name") << "JINA" << "" << "" << "Pekárna" << "CZ12345678" << true;
    QTest::newRow("other Firma") << "DATA" << "Řeznictví" << "" << "Pekárna" << "CZ12345678" << true;
    QTest::newRow("other DIČ") << "DATA" << "" << "CZ87654321" << "Pekárna" << "CZ12345678" << true;
    // When the current settings have no Firma, the archive's Firma alone raises no question.
    QTest::newRow("settings without Firma") << "DATA" << "Řeznictví" << "" << "" << "" << false;
}

void TstCompanyRestore::otherCompanyQuestion()
{
    QFETCH(QString, archiveCompany);
    QFETCH(QString, archiveFirma);
    QFETCH(QString, archiveDic);
    QFETCH(QString, firma);
    QFETCH(QString, dic);
    QFETCH(bool, asks);
    // The brace list gives the archive identity as company, then firma, then DIČ.
    const QString question = CompanyRestore::otherCompanyQuestion({archiveCompany, archiveFirma, archiveDic},
                                                                   QStringLiteral("DATA"), firma, dic);
    QCOMPARE(!question.isEmpty(), asks);
    if (asks) {
        // A question names both folders in „“ quotes and ends by asking whether to go on.
        QVERIFY2(question.contains(u'„' + archiveCompany + u'“'), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("„DATA“")), qPrintable(question));
        QVERIFY2(question.endsWith(QStringLiteral("Mám pokračovat?")), qPrintable(question));
    }
}

// The company's archive copied under another company's name, and one
// whose "eet.ini" names another firm.
void TstCompanyRestore::anotherCompanysArchiveAsks()
{
    addSales(dm(), {QStringLiteral("Chléb")});
    dm().Settings.Firma = QStringLiteral("Pekárna");
    QVERIFY(CompanyBackup::write(m_company.folder, archive()));
    // The same archive under the name JINA; prepare() takes the archive's company from the file
    // name.
    const QString renamed = archiveFolder() + QStringLiteral("/JINA.FAR");
    QVERIFY(QFile::copy(archive(), renamed));
    CompanyRestore byName(dm());
    QVERIFY(byName.prepare(renamed));
    QCOMPARE(byName.archiveIdentity().company, QStringLiteral("JINA"));
    QVERIFY(byName.otherCompanyQuestion().contains(QStringLiteral("„JINA“")));

    {
        // eet.ini is changed on disk only while Settings.Firma stays "Pekárna", so the archive and
        // the open company now name different firms.
        settings::TLumoIniFile ini(m_company.folder + QStringLiteral("/eet.ini"));
        ini.WriteString(QStringLiteral("eet"), QStringLiteral("Firma"), QStringLiteral("Řeznictví"));
        ini.UpdateFile();
    }
    QVERIFY(CompanyBackup::write(m_company.folder, archive()));
    CompanyRestore byFirma(dm());
    QVERIFY(byFirma.prepare(archive()));
    QCOMPARE(byFirma.archiveIdentity().firma, QStringLiteral("Řeznictví"));
    // The question names both firms.
    QVERIFY2(byFirma.otherCompanyQuestion().contains(QStringLiteral("Řeznictví")), qPrintable(byFirma.otherCompanyQuestion()));
    QVERIFY(byFirma.otherCompanyQuestion().contains(QStringLiteral("Pekárna")));
}

QTEST_GUILESS_MAIN(TstCompanyRestore)
#include "tst_companyrestore.moc"
