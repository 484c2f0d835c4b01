// A dealer moves a shop's company to PostgreSQL from a remote shell: the
// built program with "-PREVOD:", no display. What the company held is on
// the server afterwards and the company reads from there; a move that
// cannot be made says why in Czech and leaves the company on SQLite.

#include "app/instancemanager.h"
#include "data/companyfixture.h"
#include "data/tdataeet.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace kasolka;

// Each test runs the built program as a child process on the fixture's SQLite company. The result
// is judged by exit code, standard output, standard error and the location stored in the company
// folder afterwards.
class TstCompanyMove : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void movedAndOpensOnTheServer();
    void refused_data();
    void refused();
    void refusedWhileTheProgramRuns();

private:
    struct Run
    {
        // Stays -1, with both texts empty, when the program does not finish within the wait in
        // run().
        int exitCode = -1;
        QString out;
        QString err;
    };
    Run run(const QStringList &arguments);
    QStringList switchesFor(const data::DatabaseLocation &where) const;
    QString runtimeFolder() const;

    testing::CompanyFixture m_company;
};

void TstCompanyMove::init()
{
    // When the fixture reports PostgreSQL, every test here is skipped, because the move starts
    // from an SQLite company.
    if (testing::CompanyFixture::onPostgreSQL())
        QSKIP("moves a company from SQLite");
    m_company.open();
    data::TDataEET &dm = *m_company.data;
    // Adds 25 sales with i from 0 to 24. Celkem is 121 + i, so the last sale carries 145, which
    // movedAndOpensOnTheServer() checks after the move. Its text with "–" and Czech letters shows
    // those characters survive.
    for (int i = 0; i < 25; ++i) {
        dm.TableEET->append();
        dm.TableEET->setValue(QStringLiteral("Text"), QStringLiteral("Prodej %1 – šťovík").arg(i));
        dm.TableEET->setValue(QStringLiteral("Zaklad1"), 100.0 + i);
        dm.TableEET->setValue(QStringLiteral("DPH1"), 21.0);
        dm.TableEET->setValue(QStringLiteral("Celkem"), 121.0 + i);
        dm.TableEET->post();
    }
    // The shop's program is ended before the move.
    dm.CloseCompany();
}

void TstCompanyMove::cleanup()
{
    m_company.close();
}

QString TstCompanyMove::runtimeFolder() const
{
    // A "runtime" folder beside the company folder, shared by the child program and by the
    // InstanceManager in refusedWhileTheProgramRuns(), so both look for a running instance in the
    // same place. It gets owner-only permissions, as an XDG runtime folder is expected to have.
    const QString runtime = QFileInfo(m_company.folder).path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return runtime;
}

TstCompanyMove::Run TstCompanyMove::run(const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display variables the child has no window system to open, as over a remote shell.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KASOLKA_PROGRAM), arguments);
    Run r;
    // Waits up to 120000 ms, two minutes. On timeout r is returned as built, with exitCode -1, so
    // tests expecting 0 or 1 fail.
    if (!program.waitForFinished(120000))
        return r;
    r.exitCode = program.exitCode();
    r.out = QString::fromUtf8(program.readAllStandardOutput());
    r.err = QString::fromUtf8(program.readAllStandardError());
    return r;
}

QStringList TstCompanyMove::switchesFor(const data::DatabaseLocation &where) const
{
    // No password switch is built; only host, port, database and user reach the program.
    return {QStringLiteral("-SERVER:") + where.host, QStringLiteral("-PORT:%1").arg(where.port),
            QStringLiteral("-DATABAZE:") + where.database, QStringLiteral("-UZIVATEL:") + where.user};
}

void TstCompanyMove::movedAndOpensOnTheServer()
{
    const data::DatabaseLocation target = testing::CompanyFixture::postgres().newCompanyDatabase();
    const Run r = run(QStringList{QStringLiteral("-PREVOD:") + m_company.name} + switchesFor(target));
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("Data firmy „%1“ jsou převedena do databáze").arg(m_company.name)), qPrintable(r.out));
    // Progress goes to standard error and the success message to standard output.
    QVERIFY2(r.err.contains(QStringLiteral("Převod: 100 %")), qPrintable(r.err));

    // The location is read back from the company folder, which after the move must name the target
    // database.
    const data::DatabaseLocation now = data::DatabaseLocation::read(m_company.folder);
    QVERIFY(now.isPostgreSQL());
    QCOMPARE(now.database, target.database);
    data::TDataEET &dm = *m_company.data;
    dm.OpenCompany(m_company.folder);
    // Reopening through the data module follows that location, so the connection now uses the
    // QPSQL driver and holds the 25 sales.
    QCOMPARE(dm.ConnectionEET.dialect().driverName(), QStringLiteral("QPSQL"));
    QCOMPARE(dm.TableEET->recordCount(), 25);
    dm.TableEET->last();
    QCOMPARE(dm.TableEET->asString(QStringLiteral("Text")), QStringLiteral("Prodej 24 – šťovík"));
    QCOMPARE(dm.TableEET->asMoney(QStringLiteral("Celkem")), core::Money::fromDouble(145.0));

    // Moved once: a second move is refused.
    const Run again = run(QStringList{QStringLiteral("-PREVOD:") + m_company.name} + switchesFor(target));
    // Refused with exit code 1, as in refused(), because the stored location already names
    // PostgreSQL.
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("už je v databázi PostgreSQL")), qPrintable(again.err));
}

void TstCompanyMove::refused_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QStringList>("where");
    QTest::addColumn<QString>("message");
    const QStringList database{QStringLiteral("-DATABAZE:obchod")};
    // A company of "*" is replaced with m_company.name in refused(). Those rows name an existing
    // company, and only their switches are wrong.
    QTest::newRow("no company") << QString() << database << QStringLiteral("Chybí jméno firmy");
    QTest::newRow("no such company") << QStringLiteral("NENI") << database << QStringLiteral("Firma „NENI“ neexistuje");
    QTest::newRow("a path for a company") << QStringLiteral("../x") << database << QStringLiteral("není jméno její složky");
    QTest::newRow("no database") << QStringLiteral("*") << QStringList{QStringLiteral("-SERVER:localhost")}
                                 << QStringLiteral("Chybí databáze PostgreSQL");
    QTest::newRow("port not a number") << QStringLiteral("*") << QStringList{QStringLiteral("-DATABAZE:obchod"), QStringLiteral("-PORT:54x")}
                                       << QStringLiteral("Port „54x“ není číslo");
    // The PostgreSQL client library takes a host beginning with "/" as a socket folder. This one
    // does not exist, so the connection fails, and only the program's message prefix is checked.
    QTest::newRow("server not there") << QStringLiteral("*")
                                      << QStringList{QStringLiteral("-DATABAZE:obchod"), QStringLiteral("-SERVER:") + QDir::tempPath() + QStringLiteral("/nikde"), QStringLiteral("-PORT:1")}
                                      << QStringLiteral("Kasolka EET: ");
}

void TstCompanyMove::refused()
{
    QFETCH(QString, company);
    QFETCH(QStringList, where);
    QFETCH(QString, message);
    if (company == u'*')
        company = m_company.name;
    const Run r = run(QStringList{QStringLiteral("-PREVOD:") + company} + where);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // A refusal writes nothing to standard output, and the company keeps its SQLite location.
    QVERIFY(r.out.isEmpty());
    QVERIFY(!data::DatabaseLocation::read(m_company.folder).isPostgreSQL());
}

// The program running for this user keeps its company open on the file
// and would go on writing there after the move.
void TstCompanyMove::refusedWhileTheProgramRuns()
{
    const QString program = QFileInfo(QStringLiteral(KASOLKA_PROGRAM)).absoluteFilePath();
    // The test process registers under the instance name derived from the program's absolute path,
    // in the same runtime folder. It becomes the first instance, so the child finds the program
    // running.
    app::InstanceManager running(app::InstanceManager::instanceName(program), runtimeFolder());
    QCOMPARE(running.start({}), app::InstanceManager::Outcome::First);

    const data::DatabaseLocation target = testing::CompanyFixture::postgres().newCompanyDatabase();
    const Run r = run(QStringList{QStringLiteral("-PREVOD:") + m_company.name} + switchesFor(target));
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("Program běží.")), qPrintable(r.err));
    QVERIFY(!data::DatabaseLocation::read(m_company.folder).isPostgreSQL());
}

QTEST_GUILESS_MAIN(TstCompanyMove)
#include "tst_companymove.moc"
