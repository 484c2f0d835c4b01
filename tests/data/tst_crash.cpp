/*
 * Runs a child program that posts sales with stock into a temporary company folder, kills it at
 * random moments, then reopens the folder and checks that the stored data still agrees with
 * itself. Place points both data and settings at one temporary directory through environment
 * variables, which the child inherits. It starts the child and waits for its "ready" output. The
 * first test checks stock and sale totals after each kill. The second checks that receipt numbers
 * are unique and that counts never fall, even after the settings store is deleted.
 */
#include "data/connection.h"
#include "data/tdataeet.h"
#include "settings/userstore.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace kasolka;

namespace {

// A company folder and a settings store of their own, and the child that
// posts into them until it is killed.
struct Place
{
    Place()
    {
        // Set before the child starts: QProcess passes this process's environment on, so the child
        // and the checks below use only the temporary directory.
        qputenv("KASOLKA_DATA_ROOT", root.path().toUtf8());
        qputenv("KASOLKA_CONFIG_HOME", root.path().toUtf8());
        QDir().mkpath(folder);
    }

    // Started and posting.
    bool startChild(QProcess &p) const
    {
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tst_data_crashchild"), {folder, storePath});
        // False if nothing arrives within 20 seconds or the first output read lacks "ready", so a
        // child that failed to start fails the test.
        return p.waitForReadyRead(20000) && p.readAll().contains("ready");
    }

    // Declared before folder and storePath, whose initializers call root.path(); members are built
    // in declaration order.
    QTemporaryDir root;
    QString folder = root.path() + QStringLiteral("/CRASH");
    QString storePath = root.path() + QStringLiteral("/user.reg");
};

} // namespace

// A till can lose power at any moment. Kill a process that posts items with
// stock at random moments, and check after each kill that every card's
// quantity and every sale's total agree with the items stored.
class TstCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWhilePostingLeavesConsistentData();
    void killedWhileNumberingNeverRepeatsANumber();
};

void TstCrash::killedWhilePostingLeavesConsistentData()
{
    const Place place;
    const QString &folder = place.folder;
    const QString &storePath = place.storePath;

    // A fixed seed makes the kill moments the same on every run, so a failure can be repeated.
    QRandomGenerator random(20240501);
    int sales = 0;
    for (int round = 0; round < 8; ++round) {
        QProcess p;
        QVERIFY(place.startChild(p));
        // The child posts for 20 to 219 ms before it is killed.
        QTest::qSleep(20 + int(random.bounded(200)));
        p.kill();
        // Waiting here lets the process end before the folder is reopened for the checks.
        p.waitForFinished();

        settings::UserStore store(storePath);
        data::TDataEET dm;
        dm.Store = &store;
        dm.OpenCompany(folder);
        auto &c = dm.ConnectionEET;

        QSqlQuery cards = c.exec(QStringLiteral(
            "SELECT s.IdSkladEET, s.NaSkl, (SELECT COALESCE(SUM(p.Mnozstvi), 0) FROM PolPokladnaEET p "
            "WHERE p.IdSkladEET = s.IdSkladEET) FROM SkladEET s"));
        int cardCount = 0;
        while (cards.next()) {
            ++cardCount;
            // Stock left on a card plus all quantities sold from it must stay 100000. For example,
            // 99997 on the card and items summing to 3 pass.
            QCOMPARE(cards.value(1).toDouble() + cards.value(2).toDouble(), 100000.0);
        }
        QCOMPARE(cardCount, 3);

        QSqlQuery totals = c.exec(QStringLiteral(
            "SELECT k.IdPokladnaEET, k.Celkem, (SELECT COALESCE(SUM(p.Cena), 0) FROM PolPokladnaEET p "
            "WHERE p.IdPokladnaEET = k.IdPokladnaEET) FROM PokladnaEET k"));
        while (totals.next()) {
            // The tolerance absorbs floating-point rounding when summing item prices.
            QVERIFY2(std::abs(totals.value(1).toDouble() - totals.value(2).toDouble()) < 0.00005,
                     qPrintable(QStringLiteral("sale %1: %2 against items %3")
                                    .arg(totals.value(0).toInt())
                                    .arg(totals.value(1).toDouble())
                                    .arg(totals.value(2).toDouble())));
        }
        // Only the last round's count is kept. The table is cumulative, so it covers every round.
        sales = int(dm.TableEET->recordCount());
    }
    QVERIFY2(sales > 0, "no sale was stored before the kills");
}

// Receipt numbers under kills at random moments, with the settings store
// deleted half-way: no number is given twice and no stored sale is lost.
void TstCrash::killedWhileNumberingNeverRepeatsANumber()
{
    const Place place;
    const QString &folder = place.folder;
    const QString &storePath = place.storePath;

    QRandomGenerator random(20261213);
    qint64 sales = 0;
    qint64 highest = 0;
    for (int round = 0; round < 30; ++round) {
        // From round 15 the child starts without its settings store. Numbering must then continue
        // from the database alone.
        if (round == 15)
            QVERIFY(QFile::remove(storePath));
        QProcess p;
        QVERIFY(place.startChild(p));
        QTest::qSleep(10 + int(random.bounded(150)));
        p.kill();
        p.waitForFinished();

        // A distinct connection name for each round keeps the named connections apart.
        data::Connection c(QStringLiteral("check%1").arg(round));
        c.connectTo(folder);
        QSqlQuery twice = c.exec(QStringLiteral("SELECT Cislo, COUNT(*) FROM PokladnaEET GROUP BY Cislo HAVING COUNT(*) > 1"));
        QVERIFY2(!twice.next(), qPrintable(QStringLiteral("number %1 given %2 times, round %3")
                                               .arg(twice.value(0).toString())
                                               .arg(twice.value(1).toInt())
                                               .arg(round)));
        QSqlQuery counts = c.exec(QStringLiteral("SELECT COUNT(*), MAX(CAST(Cislo AS INTEGER)) FROM PokladnaEET"));
        QVERIFY(counts.next());
        // Totals may grow between rounds but never shrink: a smaller count or highest number means
        // committed sales were lost or renumbered.
        QVERIFY2(counts.value(0).toLongLong() >= sales, "a stored sale was lost");
        QVERIFY(counts.value(1).toLongLong() >= highest);
        sales = counts.value(0).toLongLong();
        highest = counts.value(1).toLongLong();
    }
    QVERIFY2(sales > 30, "too few sales were stored between the kills");
}

QTEST_GUILESS_MAIN(TstCrash)
#include "tst_crash.moc"
