/*
 * Checks app::Startup's helpers against a data root rebuilt from scratch for each row. The helpers
 * covered are the window and about texts, the order that picks the current company, the exit state
 * written to a user store, first-start creation of DATA, the read-only root error, company choice,
 * display checks, the Czech locale environment and the Czech texts in Qt's dialogs. The data root
 * from core::Paths::dataRoot() and the singleton UserStore are shared by all rows. Each row
 * therefore clears them before it calls the code under test.
 */
#include "app/qtczechtexts.h"
#include "app/startup.h"
#include "core/error.h"
#include "core/paths.h"
#include "settings/companysettings.h"
#include "settings/tlumoinifile.h"
#include "settings/userstore.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using app::Startup;

class TstStartup : public QObject
{
    Q_OBJECT

private slots:
    void versionTexts_data();
    void versionTexts();
    void currentCompany_data();
    void currentCompany();
    void exitStateIsReadAtTheNextStart();
    void exitStateStopsAtAKeyThatFails_data();
    void exitStateStopsAtAKeyThatFails();
    void firstStartMakesDATA_data();
    void firstStartMakesDATA();
    void readOnlyDataRootIsNamed();
    void companyToOpen_data();
    void companyToOpen();
    void displayProblem_data();
    void displayProblem();
    void czechWithoutRegionalSettings_data();
    void czechWithoutRegionalSettings();
    void qtDialogsSpeakCzech_data();
    void qtDialogsSpeakCzech();

private:
    static void resetDataRoot(const QStringList &entries);
};

// The data root with these entries: a name ending in "/" is a folder.
void TstStartup::resetDataRoot(const QStringList &entries)
{
    // The old tree is removed first, so entries left by a previous row never show up in this one.
    // QVERIFY here returns only from this helper, so the caller runs on even though the row is
    // already marked failed.
    const QString root = core::Paths::dataRoot();
    QDir(root).removeRecursively();
    QVERIFY(QDir().mkpath(root));
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(root + entry));
        } else {
            // Opening for writing creates an empty file, which is closed when the QFile goes out
            // of scope.
            QFile file(root + entry);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
}

void TstStartup::versionTexts_data()
{
    // The four numbers go by position. The caption uses the first three; the about text also shows
    // the fourth.
    QTest::addColumn<QList<int>>("version");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("about");

    // The caption joins the second and third numbers with no separator: 6 and 2 give "62", 0 and 5
    // give "05", and 6 and 12 give "612".
    QTest::newRow("this program's numbering")
        << QList<int>{1, 6, 2, 81} << "Kasolka EET verze 1.62" << "Verze 1.62.81";
    QTest::newRow("zero minor") << QList<int>{3, 0, 5, 12} << "Kasolka EET verze 3.05" << "Verze 3.05.12";
    QTest::newRow("two-digit release runs on")
        << QList<int>{1, 6, 12, 0} << "Kasolka EET verze 1.612" << "Verze 1.612.0";
}

void TstStartup::versionTexts()
{
    QFETCH(QList<int>, version);
    QFETCH(QString, caption);
    QFETCH(QString, about);
    QCOMPARE(Startup::mainCaption(version[0], version[1], version[2]), caption);
    QCOMPARE(Startup::aboutVersionText(version[0], version[1], version[2], version[3]), about);
}

void TstStartup::currentCompany_data()
{
    QTest::addColumn<QString>("stored");   // empty: no value in the store
    QTest::addColumn<QString>("inIni");    // empty: no eet.ini in the data root
    QTest::addColumn<QString>("expected");

    QTest::newRow("stored value wins") << "Obchod" << "Sklad" << "Obchod";
    QTest::newRow("data root's eet.ini next") << "" << "Sklad" << "Sklad";
    QTest::newRow("DATA when neither has it") << "" << "" << "DATA";
}

void TstStartup::currentCompany()
{
    QFETCH(QString, stored);
    QFETCH(QString, inIni);
    QFETCH(QString, expected);

    // The root starts empty, so an eet.ini written by an earlier row cannot supply a company.
    const QString root = core::Paths::dataRoot();
    QDir(root).removeRecursively();
    QVERIFY(QDir().mkpath(root));
    auto &store = settings::UserStore::instance();
    // The singleton store outlives the rows, so a stored "Obchod" from the first row would
    // otherwise win in the later ones.
    store.deleteValue(Startup::globalKey(), QStringLiteral("DataBase"));
    if (!stored.isEmpty())
        store.writeString(Startup::globalKey(), QStringLiteral("DataBase"), stored);
    if (!inIni.isEmpty()) {
        // The company is written under section "data", key "DataBase", of the eet.ini in the data
        // root.
        settings::TLumoIniFile ini(root + QStringLiteral("eet.ini"));
        ini.WriteString(QStringLiteral("data"), QStringLiteral("DataBase"), inIni);
    }
    QCOMPARE(Startup::currentCompany(), expected);
}

void TstStartup::exitStateIsReadAtTheNextStart()
{
    // A private store on a temporary file is used here, so the shared singleton is left untouched.
    QTemporaryDir dir;
    settings::UserStore store(dir.filePath(QStringLiteral("user.reg")));
    settings::CompanySettings s;
    s.DataBase = QStringLiteral("Obchod");
    s.DPHButton = 2;
    s.Zadani = true;
    Startup::writeExitState(s, store);

    // Opening the same file again as a second store stands for the program's next start.
    settings::UserStore next(dir.filePath(QStringLiteral("user.reg")));
    QCOMPARE(next.readString(QStringLiteral("\\Software\\ORBA\\EET\\"), QStringLiteral("DataBase")), s.DataBase);
    // Per-company values sit under the global key with the company name appended. Global values
    // sit directly under the global key.
    QCOMPARE(next.readInteger(QStringLiteral("\\Software\\ORBA\\EET\\Obchod"), QStringLiteral("DPHButton")), 2);
    QCOMPARE(next.readBool(QStringLiteral("\\Software\\ORBA\\EET\\Obchod"), QStringLiteral("Zadani")), true);
}

void TstStartup::exitStateStopsAtAKeyThatFails_data()
{
    QTest::addColumn<QString>("company");
    QTest::newRow("no company name") << QString();
    // This name holds a control character.
    QTest::newRow("name the store cannot hold") << QStringLiteral("Ob\x01chod");
}

void TstStartup::exitStateStopsAtAKeyThatFails()
{
    QFETCH(QString, company);
    QTemporaryDir dir;
    settings::UserStore store(dir.filePath(QStringLiteral("user.reg")));
    settings::CompanySettings s;
    s.DataBase = company;
    s.DPHButton = 3;

    QString error;
    try {
        Startup::writeExitState(s, store);
    } catch (const core::Error &e) {
        error = e.message();
    }
    // The write stops with this error instead of going on silently.
    QCOMPARE(error, QStringLiteral("Nepodařilo se otevřít registr"));
    // The company is written; the values after the failing key are not.
    QCOMPARE(store.readString(Startup::globalKey(), QStringLiteral("DataBase")), company);
    QCOMPARE(store.valueExists(Startup::globalKey(), QStringLiteral("DPHButton")), false);
    // No subkey remains under the global key, so the failed company key left nothing behind.
    QCOMPARE(store.keyNames(Startup::globalKey()), QStringList());
}

void TstStartup::firstStartMakesDATA_data()
{
    QTest::addColumn<bool>("rootExists");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("companies"); // after the start

    // DATA is created only when the root is missing or has no entries at all.
    QTest::newRow("no data root") << false << QStringList{} << QStringList{"DATA"};
    QTest::newRow("empty data root") << true << QStringList{} << QStringList{"DATA"};
    QTest::newRow("a company") << true << QStringList{"Obchod/"} << QStringList{"Obchod/"};
    // Any entry counts as earlier use, whether a BACKUP folder or a lone file, and such a root is
    // left as it is.
    QTest::newRow("only backups: companies were here") << true << QStringList{"BACKUP/"} << QStringList{"BACKUP/"};
    QTest::newRow("only the global eet.ini") << true << QStringList{"eet.ini"} << QStringList{"eet.ini"};
}

void TstStartup::firstStartMakesDATA()
{
    QFETCH(bool, rootExists);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, companies);

    resetDataRoot(entries);
    const QString root = core::Paths::dataRoot();
    // The freshly built root is removed again so this row starts with no root, as on a first
    // install.
    if (!rootExists)
        QVERIFY(QDir(root).removeRecursively());
    Startup::ensureDataRoot();
    QStringList found;
    // Entries are sorted by name, and folders get a trailing "/" so they compare in the same form
    // as the rows.
    for (const QFileInfo &entry : QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
        found << entry.fileName() + (entry.isDir() ? QStringLiteral("/") : QString());
    // A row writes just "DATA", but the entry created must be a folder, so the expectation becomes
    // "DATA/".
    if (companies == QStringList{"DATA"})
        companies = {QStringLiteral("DATA/")};
    QCOMPARE(found, companies);
}

void TstStartup::readOnlyDataRootIsNamed()
{
    resetDataRoot({});
    const QString root = core::Paths::dataRoot();
    // Write permission is taken off the root for owner and user.
    QFile::setPermissions(root, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser);
    // Some users can still write into such a folder. A probe folder is made to tell, and in that
    // case ensureDataRoot is never called.
    const bool writable = QFileInfo(root).isWritable() && QDir(root).mkdir(QStringLiteral("probe"));
    QString error;
    if (!writable) {
        try {
            Startup::ensureDataRoot();
        } catch (const core::Error &e) {
            error = e.message();
        }
    }
    // This removes the probe if it was made.
    QDir(root).rmdir(QStringLiteral("probe"));
    // Write permission comes back before QSKIP or QCOMPARE can return, so later tests can still
    // rebuild the root.
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (writable)
        QSKIP("This user may write into a read-only folder (root).");
    // The message names the root with the platform's native separators.
    QCOMPARE(error, QStringLiteral("Do datové složky „%1“ nelze zapisovat: složka je jen pro čtení. "
                                   "Povolte v ní zápis a spusťte program znovu.")
                        .arg(QDir::toNativeSeparators(root)));
}

void TstStartup::companyToOpen_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("company");

    using Kind = Startup::CompanyChoice::Kind;
    // Wanted means the requested folder exists and is opened.
    QTest::newRow("folder there") << QStringList{"Obchod/", "DATA/"} << "Obchod" << int(Kind::Wanted) << "Obchod";
    // When the wanted folder is gone, the first other company is offered. "cukrarna" comes before
    // "Obchod" only when letter case is ignored.
    QTest::newRow("folder gone: first in the company box")
        << QStringList{"Obchod/", "cukrarna/", "BACKUP/"} << "DATA" << int(Kind::Other) << "cukrarna";
    QTest::newRow("BACKUP is never opened") << QStringList{"BACKUP/", "Obchod/"} << "BACKUP" << int(Kind::Other)
                                            << "Obchod";
    // Only a folder counts as a company, so a file named DATA does not.
    QTest::newRow("a file of that name is no company")
        << QStringList{"DATA", "Obchod/"} << "DATA" << int(Kind::Other) << "Obchod";
    // With no company folder at all, the kind is None and "DATA" is still named as the offer.
    QTest::newRow("no company at all: DATA offered") << QStringList{"BACKUP/", "eet.ini"} << "Obchod" << int(Kind::None)
                                                     << "DATA";
}

void TstStartup::companyToOpen()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, wanted);
    QFETCH(int, kind);
    QFETCH(QString, company);

    resetDataRoot(folders);
    const Startup::CompanyChoice choice = Startup::chooseCompany(wanted);
    QCOMPARE(int(choice.kind), kind);
    QCOMPARE(choice.company, company);
    // The wanted name is passed back unchanged in every kind.
    QCOMPARE(choice.wanted, wanted);
    // Choosing makes nothing.
    QCOMPARE(QDir(core::Paths::dataRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), folders.size());
}

void TstStartup::displayProblem_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("problem");

    // An empty result means no problem. Any non-empty result is the text shown to the user.
    QTest::newRow("X11 display") << QStringList{"DISPLAY=:0"} << false;
    QTest::newRow("Wayland display") << QStringList{"WAYLAND_DISPLAY=wayland-0"} << false;
    QTest::newRow("no display") << QStringList{} << true;
    QTest::newRow("empty DISPLAY") << QStringList{"DISPLAY="} << true;
    // Naming xcb still needs a display.
    QTest::newRow("xcb named, no display") << QStringList{"QT_QPA_PLATFORM=xcb"} << true;
    // Platforms that draw without a display pass even with no display variables.
    QTest::newRow("offscreen needs none") << QStringList{"QT_QPA_PLATFORM=offscreen"} << false;
    QTest::newRow("VNC needs none") << QStringList{"QT_QPA_PLATFORM=vnc:size=800x600"} << false;
}

void TstStartup::displayProblem()
{
    QFETCH(QStringList, environment);
    QFETCH(bool, problem);
    // A default-constructed QProcessEnvironment is empty, so the test machine's own DISPLAY never
    // leaks into a row.
    QProcessEnvironment env;
    for (const QString &pair : environment)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    const QString text = Startup::displayProblem(env);
    QCOMPARE(!text.isEmpty(), problem);
    if (problem)
        QVERIFY(text.contains(QStringLiteral("grafické prostředí")));
}

void TstStartup::czechWithoutRegionalSettings_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("set"); // sorted names; each gets cs_CZ.UTF-8

    // These six categories are the ones set when nothing chosen by the user covers them.
    const QStringList categories{"LC_COLLATE", "LC_MEASUREMENT", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME"};
    QTest::newRow("nothing set") << QStringList{} << categories;
    // C and POSIX count as nothing chosen.
    QTest::newRow("LANG C.UTF-8") << QStringList{"LANG=C.UTF-8"} << categories;
    QTest::newRow("LANG POSIX") << QStringList{"LANG=POSIX"} << categories;
    QTest::newRow("LANG German: the user's choice") << QStringList{"LANG=de_DE.UTF-8"} << QStringList{};
    QTest::newRow("LANG Czech") << QStringList{"LANG=cs_CZ.UTF-8"} << QStringList{};
    // LC_ALL=C overrides LANG, so only LC_ALL is replaced, even though LANG names a real language.
    QTest::newRow("LC_ALL C beats LANG") << QStringList{"LC_ALL=C", "LANG=de_DE.UTF-8"} << QStringList{"LC_ALL"};
    QTest::newRow("LC_ALL chosen") << QStringList{"LC_ALL=en_GB.UTF-8"} << QStringList{};
    // The category the user set, LC_TIME, is kept, and the other five get Czech.
    QTest::newRow("only the time chosen")
        << QStringList{"LANG=C.UTF-8", "LC_TIME=en_GB.UTF-8"}
        << QStringList{"LC_COLLATE", "LC_MEASUREMENT", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC"};
}

void TstStartup::czechWithoutRegionalSettings()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, set);
    QProcessEnvironment env;
    for (const QString &pair : environment)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    const QHash<QString, QString> result = Startup::czechLocaleEnvironment(env);
    // Keys are sorted because QHash order is unspecified.
    QStringList names = result.keys();
    names.sort();
    QCOMPARE(names, set);
    for (const QString &value : result)
        QCOMPARE(value, QStringLiteral("cs_CZ.UTF-8"));
}

void TstStartup::qtDialogsSpeakCzech_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("czech");

    // From Qt's own translation: it must be found where Qt keeps it.
    QTest::newRow("file dialog's column") << "QFileSystemModel" << "Date Modified" << "Datum změny";
    // Missing from it, given by the program.
    QTest::newRow("folder type") << "QAbstractFileIconProvider" << "Folder" << "Složka";
    QTest::newRow("drive type") << "QAbstractFileIconProvider" << "Drive" << "Jednotka";
}

void TstStartup::qtDialogsSpeakCzech()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, czech);

    QTranslator qtTexts;
    // Qt's own Czech file is loaded from Qt's translations folder. If it cannot be found, the
    // failure message shows that path.
    QVERIFY2(qtTexts.load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)),
             qPrintable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    app::QtCzechTexts missing;
    QCoreApplication::installTranslator(&qtTexts);
    // Translators installed later are searched first, so the program's texts are asked before Qt's
    // file.
    QCoreApplication::installTranslator(&missing);
    // translate takes narrow strings, and all contexts and sources here are ASCII.
    const QString translated = QCoreApplication::translate(context.toLatin1().constData(), source.toLatin1().constData());
    // Both translators come off before the comparison, so a failing QCOMPARE does not leave these
    // local objects installed.
    QCoreApplication::removeTranslator(&missing);
    QCoreApplication::removeTranslator(&qtTexts);
    QCOMPARE(translated, czech);
}

// The test runs without a GUI but still creates a core application, which installing translators
// needs.
QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
