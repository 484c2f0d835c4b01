/*
 * Checks CompanyList's static helpers against real folders made in a QTemporaryDir. names() lists
 * a root's company folders, and cleanName() and nameProblem() deal with a typed name. create()
 * makes a company folder and deleteFolder() removes one. Every test is data-driven, so each row's
 * name says which rule it pins down, and make() builds the row's folder tree before the call.
 */
#include "app/companylist.h"
#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using app::CompanyList;

class TstCompanyList : public QObject
{
    Q_OBJECT

private slots:
    void listedCompanies_data();
    void listedCompanies();
    void cleanName_data();
    void cleanName();
    void nameProblem_data();
    void nameProblem();
    void create_data();
    void create();
    void deleteFolder_data();
    void deleteFolder();
};

namespace {

// Makes folders and files under `root`: a name ending with "/" is a folder.
void make(const QString &root, const QStringList &entries)
{
    // Entries are made in list order. QFile::open creates no parent folders, so a file in a
    // sub-folder needs that folder made by an earlier entry, which is why "stare/" comes before
    // "stare/kopie.ini". mkpath also makes root itself when it does not exist yet.
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/')) {
            QVERIFY(QDir(root).mkpath(entry));
        } else {
            QFile f(QDir(root).filePath(entry));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
    }
}

} // namespace

void TstCompanyList::listedCompanies_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected");

    // Only the exact upper-case "BACKUP" is left out. "Backup" is listed and sorts before "DATA"
    // because case is ignored.
    QTest::newRow("BACKUP left out, Backup listed")
        << QStringList{"DATA/", "BACKUP/", "Backup/"} << QStringList{"Backup", "DATA"};
    QTest::newRow("files are not companies")
        << QStringList{"DATA/", "eet.ini", "Obchod/"} << QStringList{"DATA", "Obchod"};
    // "DATA" and "data" compare equal when case is ignored, and this row expects "DATA" first.
    QTest::newRow("sorted without regard to case")
        << QStringList{"zelenina/", "Ovoce/", "DATA/", "data/"} << QStringList{"DATA", "data", "Ovoce", "zelenina"};
    QTest::newRow("only the backups") << QStringList{"BACKUP/"} << QStringList{};
}

void TstCompanyList::listedCompanies()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    make(root.path(), entries);
    QCOMPARE(CompanyList::names(root.path()), expected);
}

void TstCompanyList::cleanName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    // Blanks (tabs too), dashes, commas and dots are removed and everything else is kept,
    // including diacritics, "_" and "&". So " .,- " leaves an empty string.
    QTest::newRow("blank and dash") << "Moje Firma-2" << "MojeFirma2";
    QTest::newRow("comma and dots") << "Nová firma, s.r.o." << "Nováfirmasro";
    QTest::newRow("tabs are blanks too") << "Obchod\t2" << "Obchod2";
    QTest::newRow("nothing left") << " .,- " << "";
    QTest::newRow("other characters stay") << "Pekárna_U_Nováků&Syn" << "Pekárna_U_Nováků&Syn";
}

void TstCompanyList::cleanName()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QCOMPARE(CompanyList::cleanName(typed), expected);
}

void TstCompanyList::nameProblem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");

    QTest::newRow("plain name") << "Obchod" << false;
    QTest::newRow("diacritics") << "Řeznictví" << false;
    QTest::newRow("Backup in other letter case") << "Backup" << false;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("slash") << "a/b" << true;
    QTest::newRow("backslash") << "a\\b" << true;
    QTest::newRow("colon") << "C:" << true;
    // A NUL inside a string literal would end it early, so the name is built from two literals
    // around QChar(0).
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << true;
    // The literal is split after "\x01" because a hex escape takes every hex digit that follows,
    // and "\x01b" would be one character.
    QTest::newRow("control character") << "a\x01" "b" << true;
    // Only the exact "BACKUP" is refused; "Backup" in the row above is accepted.
    QTest::newRow("the backup folder") << "BACKUP" << true;
}

void TstCompanyList::nameProblem()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);
    // A name counts as refused when nameProblem() returns a non-empty message.
    QCOMPARE(!CompanyList::nameProblem(name).isEmpty(), refused);
}

void TstCompanyList::create_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("new folder") << QStringList{"DATA/"} << "Obchod" << true << QStringList{"DATA", "Obchod"};
    QTest::newRow("existing folder") << QStringList{"DATA/", "Obchod/"} << "Obchod" << false
                                     << QStringList{"DATA", "Obchod"};
    // Creating "data" where "DATA" exists is refused, so letter case is ignored when looking for
    // an existing company.
    QTest::newRow("existing in other letter case")
        << QStringList{"DATA/"} << "data" << false << QStringList{"DATA"};
    QTest::newRow("data root made with it") << QStringList{} << "DATA" << true << QStringList{"DATA"};
}

void TstCompanyList::create()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(bool, created);
    QFETCH(QStringList, after);

    QTemporaryDir dir;
    // The root is a sub-folder of the temporary folder. When a row lists nothing, make() makes
    // nothing and the root does not exist, so create() has to make it along with the company.
    const QString root = dir.filePath(QStringLiteral("koren/"));
    make(root, existing);
    const bool made = CompanyList::create(root, name) == CompanyList::Created::Created;
    QCOMPARE(made, created);
    QCOMPARE(CompanyList::names(root), after);
}

void TstCompanyList::deleteFolder_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<QStringList>("left");

    // Plain files, the SQLite "-wal" file and the hidden ".skryty" are all removed, and the folder
    // goes with them.
    QTest::newRow("files only")
        << QStringList{"KasolkaEET.sqlite", "KasolkaEET.sqlite-wal", "eet.ini", ".skryty"} << true << QStringList{};
    QTest::newRow("empty folder") << QStringList{} << true << QStringList{};
    // The sub-folder is kept with everything in it while "eet.ini" is still removed. The call then
    // returns false and the folder stays.
    QTest::newRow("a sub-folder stays with its files")
        << QStringList{"eet.ini", "stare/", "stare/kopie.ini"} << false << QStringList{"stare"};
}

void TstCompanyList::deleteFolder()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, gone);
    QFETCH(QStringList, left);

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Obchod"));
    QVERIFY(QDir().mkpath(folder));
    make(folder, entries);
    QCOMPARE(CompanyList::deleteFolder(folder), gone);
    QCOMPARE(QDir(folder).exists(), !gone);
    if (!gone)
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), left);
}

QTEST_GUILESS_MAIN(TstCompanyList)
#include "tst_companylist.moc"
