// A company on a PostgreSQL server that wants a password libpq's own
// places (~/.pgpass, PGPASSWORD) do not give: the cashier is asked once,
// the password taken is kept scrambled for the company, and the next
// opening needs nobody.

#include "companyfixture.h"
#include "core/error.h"
#include "data/earlyconnection.h"
#include "data/tdataeet.h"
#include "settings/companysettings.h"
#include "settings/userstore.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QUuid>

using namespace kasolka;

class TstDatabasePassword : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void askedOnceThenKept();
    void refusedOrNotGiven();
    void connectionBegunAtTheStart();

private:
    // A company folder on a database of the role "kasir", which logs in
    // only with its password.
    QString newCompany();

    testing::CompanyFixture m_company;
    QTemporaryDir m_dir;
    const QString m_password = QStringLiteral("Tajné heslo 1;\"x\"");
};

void TstDatabasePassword::initTestCase()
{
    if (testing::CompanyFixture::onPostgreSQL())
        QSKIP("runs once, with its own server roles");
    testing::PgServer &server = testing::CompanyFixture::postgres();
    QString escaped = m_password;
    escaped.replace(u'\'', QStringLiteral("''"));
    server.admin(QStringLiteral("CREATE ROLE kasir LOGIN PASSWORD '%1'").arg(escaped));
    // The role logs in over the socket with its password; everyone else
    // as before.
    QString hbaFile;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("hba"));
        db.setHostName(server.socketDir());
        db.setPort(server.port());
        db.setUserName(server.user());
        db.setDatabaseName(QStringLiteral("postgres"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SHOW hba_file")) && q.next());
        hbaFile = q.value(0).toString();
        QFile hba(hbaFile);
        QVERIFY(hba.open(QIODevice::ReadOnly));
        const QByteArray rules = hba.readAll();
        hba.close();
        QVERIFY(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hba.write("local all kasir scram-sha-256\n" + rules);
        hba.close();
        QVERIFY(q.exec(QStringLiteral("SELECT pg_reload_conf()")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("hba"));
    // libpq's own places have no password for it.
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", QFile::encodeName(m_dir.filePath(QStringLiteral("pgpass-none"))));
}

QString TstDatabasePassword::newCompany()
{
    testing::PgServer &server = testing::CompanyFixture::postgres();
    data::DatabaseLocation where = server.newCompanyDatabase();
    server.admin(QStringLiteral("ALTER DATABASE \"%1\" OWNER TO kasir").arg(where.database));
    where.user = QStringLiteral("kasir");
    const QString folder = m_dir.filePath(QStringLiteral("FIRMA_") + QUuid::createUuid().toString(QUuid::Id128).left(8));
    QDir().mkpath(folder);
    where.write(folder);
    return folder;
}

void TstDatabasePassword::askedOnceThenKept()
{
    const QString folder = newCompany();
    settings::UserStore store(m_dir.filePath(QStringLiteral("store.reg")));
    QStringList reasons;
    {
        data::TDataEET dm;
        dm.Store = &store;
        dm.LoadCompanySettings(folder);
        // A wrong password first, then the right one.
        dm.AskDatabasePassword = [&](const data::DatabaseLocation &, const QString &why) {
            reasons << why;
            return reasons.size() == 1 ? QStringLiteral("spatne") : m_password;
        };
        dm.OpenCompany(folder);
        QVERIFY(dm.ConnectionEET.isConnected());
        dm.TableEET->append();
        dm.TableEET->post();
    }
    QCOMPARE(reasons.size(), 2);
    QVERIFY2(reasons[0].contains(QStringLiteral("chce heslo uživatele „kasir“")), qPrintable(reasons[0]));
    QVERIFY2(reasons[1].contains(QStringLiteral("nepřijala heslo")), qPrintable(reasons[1]));

    // Kept scrambled: the store file does not hold it readable.
    QFile file(m_dir.filePath(QStringLiteral("store.reg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(stored.contains("HesloDatabaze"));
    QVERIFY(!stored.contains(m_password.toUtf8()));
    QVERIFY(!stored.contains("Tajn"));

    // The next opening, by the same user, asks nobody.
    data::TDataEET again;
    again.Store = &store;
    again.LoadCompanySettings(folder);
    again.AskDatabasePassword = [](const data::DatabaseLocation &, const QString &why) {
        qWarning("asked again: %s", qPrintable(why));
        return QString();
    };
    // Begun while the window is built, as the program's start does.
    again.BeginOpening(folder);
    again.OpenCompany(folder);
    QCOMPARE(again.TableEET->recordCount(), 1);
}

void TstDatabasePassword::refusedOrNotGiven()
{
    const QString folder = newCompany();
    settings::UserStore store(m_dir.filePath(QStringLiteral("store2.reg")));
    // Nobody to ask (a batch): a Czech message, no company.
    {
        data::TDataEET dm;
        dm.Store = &store;
        dm.LoadCompanySettings(folder);
        QString message;
        try {
            dm.OpenCompany(folder);
        } catch (const core::Error &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(QStringLiteral("chce heslo")), qPrintable(message));
        QVERIFY(!dm.ConnectionEET.isConnected());
    }
    // The cashier gives up: the same, and nothing is kept.
    {
        data::TDataEET dm;
        dm.Store = &store;
        dm.LoadCompanySettings(folder);
        int asked = 0;
        dm.AskDatabasePassword = [&](const data::DatabaseLocation &, const QString &) {
            ++asked;
            return asked == 1 ? QStringLiteral("spatne") : QString();
        };
        QVERIFY_THROWS_EXCEPTION(data::DatabasePasswordNeeded, dm.OpenCompany(folder));
        QCOMPARE(asked, 2);
        QVERIFY(dm.RememberedDatabasePassword(folder).isEmpty());
    }
    // A kept password the server no longer takes is asked for again and
    // replaced.
    {
        data::TDataEET dm;
        dm.Store = &store;
        dm.LoadCompanySettings(folder);
        dm.RememberDatabasePassword(folder, QStringLiteral("stare heslo"));
        // The start's early connection fails with it: one question all
        // the same.
        dm.BeginOpening(folder);
        int asked = 0;
        dm.AskDatabasePassword = [&](const data::DatabaseLocation &, const QString &) {
            ++asked;
            return m_password;
        };
        dm.OpenCompany(folder);
        QCOMPARE(asked, 1);
        QCOMPARE(dm.RememberedDatabasePassword(folder), m_password);
    }
}

// The connection the start begins is taken over only by the opening of
// the same folder and location, lives on in the main thread, and is made
// again with the same values when the server comes back.
void TstDatabasePassword::connectionBegunAtTheStart()
{
    const QString folder = newCompany();
    data::DatabaseLocation where = data::DatabaseLocation::read(folder);
    where.password = m_password;

    data::EarlyConnection::begin(folder, where, {QStringLiteral("SET client_min_messages = warning")});
    data::EarlyConnection::Taken taken = data::EarlyConnection::take(folder, where);
    QVERIFY(taken.attempted);
    QVERIFY(taken.driver && taken.driver->isOpen());
    QCOMPARE(taken.driver->thread(), QThread::currentThread());
    {
        QSqlQuery setting(taken.driver->createResult());
        QVERIFY(setting.exec(QStringLiteral("SHOW client_min_messages")) && setting.next());
        QCOMPARE(setting.value(0).toString(), QStringLiteral("warning"));
    }
    delete taken.driver;

    // Another folder, another password, or nothing begun: not taken.
    data::EarlyConnection::begin(folder, where, {QStringLiteral("SET client_min_messages = warning")});
    taken = data::EarlyConnection::take(folder + QStringLiteral("-jina"), where);
    QVERIFY(!taken.attempted && !taken.driver);
    data::EarlyConnection::begin(folder, where, {QStringLiteral("SET client_min_messages = warning")});
    data::DatabaseLocation other = where;
    other.password = QStringLiteral("jine");
    taken = data::EarlyConnection::take(folder, other);
    QVERIFY(!taken.attempted && !taken.driver);
    taken = data::EarlyConnection::take(folder, where);
    QVERIFY(!taken.attempted && !taken.driver);

    // A refused attempt hands over its error instead of a second try.
    data::DatabaseLocation wrong = where;
    wrong.password = QStringLiteral("spatne");
    data::EarlyConnection::begin(folder, wrong, {});
    taken = data::EarlyConnection::take(folder, wrong);
    QVERIFY(taken.attempted && !taken.driver);
    QVERIFY(taken.error.isValid());

    // The opening takes it over and works on; after the server restarts,
    // the connection is made again with the same values.
    settings::UserStore store(m_dir.filePath(QStringLiteral("store3.reg")));
    data::TDataEET dm;
    dm.Store = &store;
    dm.LoadCompanySettings(folder);
    dm.RememberDatabasePassword(folder, m_password);
    dm.AskDatabasePassword = [](const data::DatabaseLocation &, const QString &why) {
        qWarning("asked: %s", qPrintable(why));
        return QString();
    };
    dm.BeginOpening(folder);
    dm.OpenCompany(folder);
    dm.TableEET->append();
    dm.TableEET->setValue(QStringLiteral("Text"), QStringLiteral("před restartem"));
    dm.TableEET->post();
    QVERIFY(testing::CompanyFixture::postgres().restart());
    // The first step after the restart may report the broken connection;
    // the cashier's retry works.
    const auto postOne = [&dm] {
        if (!dm.TableEET->isEditing())
            dm.TableEET->append();
        dm.TableEET->setValue(QStringLiteral("Text"), QStringLiteral("po restartu"));
        dm.TableEET->post();
    };
    try {
        postOne();
    } catch (const core::Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("akci opakujte")), qPrintable(e.message()));
        postOne();
    }
    dm.CloseCompany();
    dm.OpenCompany(folder);
    QCOMPARE(dm.TableEET->recordCount(), 2);
}

QTEST_GUILESS_MAIN(TstDatabasePassword)
#include "tst_databasepassword.moc"
