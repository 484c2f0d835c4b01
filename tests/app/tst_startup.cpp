#include "app/startup.h"
#include "core/error.h"
#include "core/paths.h"
#include "settings/companysettings.h"
#include "settings/tlumoinifile.h"
#include "settings/userstore.h"

#include <QDir>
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
};

void TstStartup::versionTexts_data()
{
    QTest::addColumn<QList<int>>("version");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("about");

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

    const QString root = core::Paths::dataRoot();
    QDir(root).removeRecursively();
    QVERIFY(QDir().mkpath(root));
    auto &store = settings::UserStore::instance();
    store.deleteValue(Startup::globalKey(), QStringLiteral("DataBase"));
    if (!stored.isEmpty())
        store.writeString(Startup::globalKey(), QStringLiteral("DataBase"), stored);
    if (!inIni.isEmpty()) {
        settings::TLumoIniFile ini(root + QStringLiteral("eet.ini"));
        ini.WriteString(QStringLiteral("data"), QStringLiteral("DataBase"), inIni);
    }
    QCOMPARE(Startup::currentCompany(), expected);
}

void TstStartup::exitStateIsReadAtTheNextStart()
{
    QTemporaryDir dir;
    settings::UserStore store(dir.filePath(QStringLiteral("user.reg")));
    settings::CompanySettings s;
    s.DataBase = QStringLiteral("Obchod");
    s.DPHButton = 2;
    s.Zadani = true;
    Startup::writeExitState(s, store);

    settings::UserStore next(dir.filePath(QStringLiteral("user.reg")));
    QCOMPARE(next.readString(QStringLiteral("\\Software\\ORBA\\EET\\"), QStringLiteral("DataBase")), s.DataBase);
    QCOMPARE(next.readInteger(QStringLiteral("\\Software\\ORBA\\EET\\Obchod"), QStringLiteral("DPHButton")), 2);
    QCOMPARE(next.readBool(QStringLiteral("\\Software\\ORBA\\EET\\Obchod"), QStringLiteral("Zadani")), true);
}

void TstStartup::exitStateStopsAtAKeyThatFails_data()
{
    QTest::addColumn<QString>("company");
    QTest::newRow("no company name") << QString();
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
    QCOMPARE(error, QStringLiteral("Nepodařilo se otevřít registr"));
    // The company is written; the values after the failing key are not.
    QCOMPARE(store.readString(Startup::globalKey(), QStringLiteral("DataBase")), company);
    QCOMPARE(store.valueExists(Startup::globalKey(), QStringLiteral("DPHButton")), false);
    QCOMPARE(store.keyNames(Startup::globalKey()), QStringList());
}

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
