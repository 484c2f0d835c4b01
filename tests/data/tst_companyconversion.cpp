// Moving a company from its SQLite file to a PostgreSQL database: what is
// there after the move is what was there before, the company goes on
// numbering where it stopped, and a move that cannot be made leaves the
// company on SQLite as it was.

#include "companyfixture.h"
#include "core/error.h"
#include "data/companyconversion.h"
#include "data/tdataeet.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace kasolka;

namespace {

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

} // namespace

class TstCompanyConversion : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void movedCompanyHoldsTheSameAndNumbersOn();
    void movedTablesHaveTheirStatistics();
    void targetNotEmptyLeavesTheCompanyOnSqlite();
    void stoppedMoveLeavesNothing();
    void anotherProgramCannotWriteDuringTheMove();

private:
    void fill(int sales);

    testing::CompanyFixture m_company;
};

void TstCompanyConversion::init()
{
    if (testing::CompanyFixture::onPostgreSQL())
        QSKIP("moves a company from SQLite");
    m_company.open();
}

void TstCompanyConversion::cleanup()
{
    m_company.close();
}

void TstCompanyConversion::fill(int sales)
{
    data::TDataEET &dm = *m_company.data;
    data::Table *card = dm.TableSkladEET;
    card->append();
    card->setValue(QStringLiteral("Cislo"), QStringLiteral("ROHLIK"));
    card->setValue(QStringLiteral("Nazev"), QStringLiteral("Rohlík tukový"));
    card->setValue(QStringLiteral("NaSkl"), 1000.0);
    card->post();
    const int cardKey = card->asInteger(QStringLiteral("IdSkladEET"));
    for (int i = 0; i < sales; ++i) {
        dm.TableEET->append();
        dm.TableEET->setValue(QStringLiteral("Text"), QStringLiteral("Prodej č. %1 – žluťoučký kůň").arg(i));
        dm.TableEET->post();
        dm.TablePolEET->append();
        dm.RememberedCard = cardKey;
        dm.TablePolEET->setValue(QStringLiteral("IdSkladEET"), cardKey);
        dm.TablePolEET->setValue(QStringLiteral("Mnozstvi"), 2.0);
        dm.TablePolEET->setValue(QStringLiteral("Cena"), 12.35 + i);
        dm.TablePolEET->post();
    }
}


void TstCompanyConversion::movedCompanyHoldsTheSameAndNumbersOn()
{
    fill(30);
    data::TDataEET &dm = *m_company.data;
    const QString lastNumber = dm.TableEET->asString(QStringLiteral("Cislo"));
    const double stock = [&] {
        dm.TableSkladEET->first();
        return dm.TableSkladEET->asFloat(QStringLiteral("NaSkl"));
    }();
    dm.CloseCompany();
    const QString file = m_company.folder + QStringLiteral("/KasolkaEET.sqlite");
    const QByteArray before = fileHash(file);

    const data::DatabaseLocation target = testing::CompanyFixture::postgres().newCompanyDatabase();
    qint64 lastDone = -1;
    data::CompanyConversion::toPostgreSQL(m_company.folder, target, [&](qint64 done, qint64 total) {
        lastDone = done;
        return done <= total;
    });
    QCOMPARE(lastDone, 30 + 30 + 1);
    QVERIFY(data::DatabaseLocation::read(m_company.folder).isPostgreSQL());
    QCOMPARE(fileHash(file), before); // the SQLite file stays as it was

    dm.OpenCompany(m_company.folder);
    QCOMPARE(dm.ConnectionEET.dialect().driverName(), QStringLiteral("QPSQL"));
    QCOMPARE(dm.TableEET->recordCount(), 30);
    dm.TableEET->last();
    QCOMPARE(dm.TableEET->asString(QStringLiteral("Text")), QStringLiteral("Prodej č. 29 – žluťoučký kůň"));
    QCOMPARE(dm.TableEET->asString(QStringLiteral("Cislo")), lastNumber);
    QCOMPARE(dm.TableEET->asMoney(QStringLiteral("Celkem")), core::Money::fromDouble(12.35 + 29));
    dm.TableSkladEET->first();
    QCOMPARE(dm.TableSkladEET->asFloat(QStringLiteral("NaSkl")), stock);

    // The next sale takes the next number and a new key.
    dm.TableEET->append();
    dm.TableEET->post();
    QCOMPARE(dm.TableEET->asString(QStringLiteral("Cislo")), QString::number(lastNumber.toInt() + 1));
    QCOMPARE(dm.TableEET->recordCount(), 31);
}

// The server knows the moved tables' contents at once, not only when its
// autovacuum comes round (never, when it is off): the company is opened
// right after the move, and without statistics the list's count of the
// sales past the newest one reads the whole table.
void TstCompanyConversion::movedTablesHaveTheirStatistics()
{
    fill(5);
    m_company.data->CloseCompany();
    data::CompanyConversion::toPostgreSQL(m_company.folder, testing::CompanyFixture::postgres().newCompanyDatabase());
    data::Connection c(QStringLiteral("statistics"));
    c.connectTo(m_company.folder);
    for (const auto &[table, column] : {std::pair{"PokladnaEET", "Datum"}, std::pair{"PolPokladnaEET", "IdPokladnaEET"}}) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stats WHERE schemaname = current_schema() "
                                            "AND tablename = lower(?) AND attname = lower(?)"),
                             {QString::fromLatin1(table), QString::fromLatin1(column)});
        QVERIFY(q.next());
        QVERIFY2(q.value(0).toInt() == 1, table);
    }
}

void TstCompanyConversion::targetNotEmptyLeavesTheCompanyOnSqlite()
{
    fill(2);
    m_company.data->CloseCompany();
    const data::DatabaseLocation target = testing::CompanyFixture::postgres().newCompanyDatabase();
    // Another company is there already.
    {
        testing::CompanyFixture other;
        other.open();
        target.write(other.folder);
        other.data->OpenCompany(other.folder);
    }
    QString error;
    try {
        data::CompanyConversion::toPostgreSQL(m_company.folder, target);
    } catch (const core::Error &e) {
        error = e.message();
    }
    QVERIFY2(error.contains(QStringLiteral("není prázdná")), qPrintable(error));
    QVERIFY(error.endsWith(QStringLiteral("Firma zůstává v souboru SQLite.")));
    QVERIFY(!data::DatabaseLocation::read(m_company.folder).isPostgreSQL());
}

void TstCompanyConversion::stoppedMoveLeavesNothing()
{
    fill(600);
    m_company.data->CloseCompany();
    const data::DatabaseLocation target = testing::CompanyFixture::postgres().newCompanyDatabase();
    QString error;
    try {
        data::CompanyConversion::toPostgreSQL(m_company.folder, target, [](qint64 done, qint64) { return done < 500; });
    } catch (const core::Error &e) {
        error = e.message();
    }
    QVERIFY2(error.startsWith(QStringLiteral("Převod byl přerušen.")), qPrintable(error));
    QVERIFY(!data::DatabaseLocation::read(m_company.folder).isPostgreSQL());
    // The server holds none of it: the same database takes the move later.
    data::CompanyConversion::toPostgreSQL(m_company.folder, target);
    QVERIFY(data::DatabaseLocation::read(m_company.folder).isPostgreSQL());
}

// A sale another program stored in the file while the move copies would
// stay behind there: the file stays locked for writing until the company
// reads from the server.
void TstCompanyConversion::anotherProgramCannotWriteDuringTheMove()
{
    fill(600);
    m_company.data->CloseCompany();
    const QString file = m_company.folder + QStringLiteral("/KasolkaEET.sqlite");
    const auto tryToWrite = [&] {
        bool written = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
            if (db.open()) {
                QSqlQuery q(db);
                written = q.exec(QStringLiteral("UPDATE SkladEET SET NaSkl = NaSkl - 1"));
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        return written;
    };

    const data::DatabaseLocation target = testing::CompanyFixture::postgres().newCompanyDatabase();
    int refused = 0;
    int asked = 0;
    data::CompanyConversion::toPostgreSQL(m_company.folder, target, [&](qint64, qint64) {
        if (asked++ < 2)
            refused += tryToWrite() ? 0 : 1;
        return true;
    });
    QCOMPARE(refused, 2);
    QVERIFY(tryToWrite()); // free again once the company has moved

    data::TDataEET &dm = *m_company.data;
    dm.OpenCompany(m_company.folder);
    QCOMPARE(dm.TableEET->recordCount(), 600);
    dm.TableSkladEET->first();
    QCOMPARE(dm.TableSkladEET->asFloat(QStringLiteral("NaSkl")), 1000.0 - 2 * 600);
}

QTEST_GUILESS_MAIN(TstCompanyConversion)
#include "tst_companyconversion.moc"
