// Several tills on one company at once: three till processes post sales of
// the same five stock cards at the same moment. Every sale must be there
// whole, every card's stock must be the start less all that was sold, and
// no till may give a document number twice.

#include "companyfixture.h"
#include "core/error.h"
#include "data/tablemodel.h"
#include "data/tdataeet.h"
#include "settings/userstore.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <map>

using namespace kasolka;

class TstTills : public QObject
{
    Q_OBJECT

private slots:
    void threeTillsSellTheSameCards();
    void serverAwayWhilePosting();
    void tillsStartANewCompanyAtOnce();
    void otherTillsChangesReachOpenLists();
    void counterWithoutSlotsGetsThem();

private:
    testing::CompanyFixture m_company;
};

void TstTills::threeTillsSellTheSameCards()
{
    constexpr int kTills = 3;
    const int sales = testing::CompanyFixture::onPostgreSQL() ? 300 : 60;
    constexpr double kStart = 100000;

    m_company.open();
    data::Table *card = m_company.data->TableSkladEET;
    for (int i = 1; i <= 5; ++i) {
        card->append();
        card->setValue(QStringLiteral("Cislo"), QString::number(i));
        card->setValue(QStringLiteral("NaSkl"), kStart);
        card->post();
    }
    const QString folder = m_company.folder;
    const QString root = QFileInfo(folder).path();
    m_company.close();

    std::vector<std::unique_ptr<QProcess>> tills;
    for (int t = 1; t <= kTills; ++t) {
        auto till = std::make_unique<QProcess>();
        till->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        till->start(QCoreApplication::applicationDirPath() + QStringLiteral("/tst_data_tillchild"),
                    {folder, root + QStringLiteral("/till%1.reg").arg(t), QString::number(t), QString::number(sales)});
        QVERIFY(till->waitForStarted());
        tills.push_back(std::move(till));
    }
    for (auto &till : tills) {
        QVERIFY(till->waitForFinished(600000));
        QCOMPARE(till->exitStatus(), QProcess::NormalExit);
        QCOMPARE(till->exitCode(), 0);
        QVERIFY(till->readAllStandardOutput().startsWith("done"));
    }

    data::Connection c(QStringLiteral("check"));
    c.connectTo(folder);
    QSqlQuery count = c.exec(QStringLiteral("SELECT COUNT(*) FROM PokladnaEET"));
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), kTills * sales);
    // The row counter the lists read agrees; on a server each till counts
    // in a slot of its own, so the tills never wait on one counter row.
    QSqlQuery counter = c.exec(QStringLiteral("SELECT SUM(\"Pocet\"), COUNT(*) FROM PocetRadku WHERE \"Tabulka\" = 'PokladnaEET'"));
    QVERIFY(counter.next());
    QCOMPARE(counter.value(0).toInt(), kTills * sales);
    if (testing::CompanyFixture::onPostgreSQL())
        QVERIFY2(counter.value(1).toInt() > 1, "the tills counted in one slot");
    // Each sale's total is the sum of its items.
    QSqlQuery wrong = c.exec(QStringLiteral(
        "SELECT COUNT(*) FROM PokladnaEET p WHERE abs(p.Celkem - (SELECT COALESCE(SUM(i.Cena), 0) FROM PolPokladnaEET i "
        "WHERE i.IdPokladnaEET = p.IdPokladnaEET)) > 0.00001"));
    QVERIFY(wrong.next());
    QCOMPARE(wrong.value(0).toInt(), 0);
    // Each card: the start less everything its items took.
    QSqlQuery stock = c.exec(QStringLiteral(
        "SELECT s.Cislo, s.NaSkl, (SELECT COALESCE(SUM(i.Mnozstvi), 0) FROM PolPokladnaEET i "
        "WHERE i.IdSkladEET = s.IdSkladEET) FROM SkladEET s"));
    int cards = 0;
    while (stock.next()) {
        ++cards;
        QCOMPARE(stock.value(1).toDouble(), kStart - stock.value(2).toDouble());
        QVERIFY2(stock.value(2).toDouble() > 0, "every card was sold");
    }
    QCOMPARE(cards, 5);
    // No till gave a number twice.
    QSqlQuery twice = c.exec(QStringLiteral("SELECT Pokladna, Cislo FROM PokladnaEET GROUP BY Pokladna, Cislo "
                                            "HAVING COUNT(*) > 1"));
    if (twice.next())
        QFAIL(qPrintable(twice.value(0).toString() + u'/' + twice.value(1).toString()));
    QSqlQuery tillsSeen = c.exec(QStringLiteral("SELECT COUNT(DISTINCT Pokladna) FROM PokladnaEET"));
    QVERIFY(tillsSeen.next());
    QCOMPARE(tillsSeen.value(0).toInt(), kTills);
}

// The server stops while the cashier works (a restart, the network gone):
// the post fails with a Czech message, the sale keeps what was typed, and
// the same post works once the server is back.
void TstTills::serverAwayWhilePosting()
{
    if (!testing::CompanyFixture::onPostgreSQL())
        QSKIP("needs a database server to stop");
    m_company.open();
    data::Table *sale = m_company.data->TableEET;
    sale->append();
    sale->setValue(QStringLiteral("Text"), QStringLiteral("před výpadkem"));
    sale->post();

    testing::PgServer &server = testing::CompanyFixture::postgres();
    sale->append();
    sale->setValue(QStringLiteral("Text"), QStringLiteral("za výpadku"));
    server.stop();
    QString error;
    try {
        sale->post();
    } catch (const core::Error &e) {
        error = e.message();
    }
    QVERIFY2(error.startsWith(QStringLiteral("Spojení s databázovým serverem se přerušilo")), qPrintable(error));
    QCOMPARE(sale->state(), data::DatasetState::Insert);
    QCOMPARE(sale->asString(QStringLiteral("Text")), QStringLiteral("za výpadku"));

    QVERIFY2(server.restart(), qPrintable(server.errorString()));
    sale->post();
    QCOMPARE(sale->state(), data::DatasetState::Browse);
    QCOMPARE(sale->recordCount(), 2);
    // The numbering went on without a gap or a repeat.
    QCOMPARE(sale->asString(QStringLiteral("Cislo")), QStringLiteral("2"));
    m_company.close();
}


// The first morning of a shop with several tills: all of them start on a
// company nothing has opened yet, at the same moment. Each must find the
// tables another made and keep its own numbering.
void TstTills::tillsStartANewCompanyAtOnce()
{
    constexpr int kTills = 3;
    constexpr int kSales = 4;
    for (int round = 0; round < 4; ++round) {
        m_company.prepare();
        const QString folder = m_company.folder;
        const QString root = QFileInfo(folder).path();
        std::vector<std::unique_ptr<QProcess>> tills;
        for (int t = 1; t <= kTills; ++t) {
            auto till = std::make_unique<QProcess>();
            till->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            till->start(QCoreApplication::applicationDirPath() + QStringLiteral("/tst_data_tillchild"),
                        {folder, root + QStringLiteral("/new%1-%2.reg").arg(round).arg(t), QString::number(t),
                         QString::number(kSales)});
            QVERIFY(till->waitForStarted());
            tills.push_back(std::move(till));
        }
        for (auto &till : tills) {
            QVERIFY(till->waitForFinished(120000));
            QCOMPARE(till->exitStatus(), QProcess::NormalExit);
            QCOMPARE(till->exitCode(), 0);
        }

        // Every till found the company where it is.
        QFile ini(folder + QStringLiteral("/eet.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray iniText = ini.readAll();
        if (testing::CompanyFixture::onPostgreSQL())
            QVERIFY2(!QFile::exists(folder + QStringLiteral("/KasolkaEET.sqlite")), iniText.constData());

        data::Connection c(QStringLiteral("check%1").arg(round));
        c.connectTo(folder);
        QSqlQuery perTill = c.exec(QStringLiteral("SELECT Pokladna, COUNT(DISTINCT Cislo), COUNT(*) FROM PokladnaEET "
                                                  "GROUP BY Pokladna ORDER BY Pokladna"));
        QStringList seen;
        while (perTill.next())
            seen << QStringLiteral("%1:%2/%3").arg(perTill.value(0).toString(), perTill.value(1).toString(), perTill.value(2).toString());
        QCOMPARE(seen.join(u' '), QStringLiteral("1:%1/%1 2:%1/%1 3:%1/%1").arg(kSales));
        QSqlQuery sequences = c.exec(QStringLiteral("SELECT COUNT(*) FROM CislaDokladu"));
        QVERIFY(sequences.next());
        QCOMPARE(sequences.value(0).toInt(), kTills);
    }
}

// The list of sales and the open stock card of one till follow what
// another till stores, without being opened again; a sale this till is
// typing is not disturbed.
void TstTills::otherTillsChangesReachOpenLists()
{
    m_company.open();
    data::TDataEET &mine = *m_company.data;
    data::Table *card = mine.TableSkladEET;
    card->append();
    card->setValue(QStringLiteral("Cislo"), QStringLiteral("1"));
    card->setValue(QStringLiteral("NaSkl"), 10.0);
    card->post();

    settings::UserStore otherStore(QFileInfo(m_company.folder).path() + QStringLiteral("/other.reg"));
    data::TDataEET other;
    other.Store = &otherStore;
    other.LoadCompanySettings(m_company.folder);
    other.Settings.DataBase = m_company.name;
    other.Settings.Pokladna = QStringLiteral("2");
    other.OpenCompany(m_company.folder);

    data::TableModel list(mine.TableEET);
    QCOMPARE(list.rowCount(), 0);
    QSignalSpy told(mine.TableEET, &data::Table::contentsChanged);
    other.TableEET->append();
    other.TableEET->setValue(QStringLiteral("Text"), QStringLiteral("z pokladny 2"));
    other.TableEET->post();
    QTRY_VERIFY_WITH_TIMEOUT(told.count() > 0, 10000);
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.rowAt(0)->value(QStringLiteral("Text")).toString(), QStringLiteral("z pokladny 2"));

    // The open card shows the stock the other till left.
    other.TableSkladEET->first();
    other.TableSkladEET->edit();
    other.TableSkladEET->setValue(QStringLiteral("NaSkl"), 7.0);
    other.TableSkladEET->post();
    QTRY_COMPARE_WITH_TIMEOUT(card->asFloat(QStringLiteral("NaSkl")), 7.0, 10000);

    // A sale being typed here stays as typed while the other till sells.
    mine.TableEET->append();
    mine.TableEET->setValue(QStringLiteral("Text"), QStringLiteral("rozepsaný"));
    told.clear();
    other.TableEET->append();
    other.TableEET->post();
    QTest::qWait(data::Connection::kOtherChangePollMs + 4 * data::TDataEET::kOtherChangeDelayMs);
    QVERIFY(mine.TableEET->isEditing());
    QCOMPARE(mine.TableEET->asString(QStringLiteral("Text")), QStringLiteral("rozepsaný"));
    QCOMPARE(told.count(), 0);
    mine.TableEET->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(told.count() > 0, 10000);
    QCOMPARE(list.rowCount(), 2);
}

// A company whose row counter was made before it had a slot per till: the
// first opening gives it slots, and the counts stay right.
void TstTills::counterWithoutSlotsGetsThem()
{
    if (!testing::CompanyFixture::onPostgreSQL())
        QSKIP("the row counter has slots on a server only");
    m_company.prepare();
    const QString folder = m_company.folder;
    {
        data::Connection old(QStringLiteral("old"));
        old.connectTo(folder);
        old.exec(QStringLiteral("CREATE TABLE pocetradku (\"Tabulka\" VARCHAR(40) PRIMARY KEY, \"Pocet\" BIGINT NOT NULL)"));
    }
    const QString root = QFileInfo(folder).path();
    // The stores outlive the tills, which write to them when they close.
    std::vector<std::unique_ptr<settings::UserStore>> stores;
    std::vector<std::unique_ptr<data::TDataEET>> tills;
    for (int t = 1; t <= 2; ++t) {
        stores.push_back(std::make_unique<settings::UserStore>(root + QStringLiteral("/slots%1.reg").arg(t)));
        auto till = std::make_unique<data::TDataEET>();
        till->Store = stores.back().get();
        till->LoadCompanySettings(folder);
        till->Settings.DataBase = m_company.name;
        till->Settings.Pokladna = QString::number(t);
        till->OpenCompany(folder);
        tills.push_back(std::move(till));
    }
    for (int n = 0; n < 3; ++n) {
        for (auto &till : tills) {
            till->TableEET->append();
            till->TableEET->post();
        }
    }
    QCOMPARE(tills[0]->TableEET->recordCount(), 6);
    tills[1]->TableEET->first();
    tills[1]->TableEET->remove();
    QCOMPARE(tills[0]->TableEET->recordCount(), 5);
    QSqlQuery key = tills[0]->ConnectionEET.exec(
        QStringLiteral("SELECT COUNT(*) FROM pg_index WHERE indrelid = 'pocetradku'::regclass AND indisprimary AND indnatts = 2"));
    QVERIFY(key.next());
    QCOMPARE(key.value(0).toInt(), 1);
}

QTEST_GUILESS_MAIN(TstTills)
#include "tst_tills.moc"
