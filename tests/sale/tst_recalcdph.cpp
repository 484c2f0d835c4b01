/*
 * Tests RecalcDPH on a new sale held by a data module opened on a fresh company folder for each
 * test, the seller a VAT payer at 21, 15 and 10 %. vatOfRate checks the VAT worked back out of a
 * gross base at each rate, when a typed VAT survives, and that the dirty flags end cleared. total
 * checks which amount columns sum into Celkem. onlyEditableSaleOfPayer checks that only a payer's
 * sale still open to change is recomputed.
 */
#include "data/tdataeet.h"
#include "moneystring.h"
#include "sale/recalcdph.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kasolka;
using core::Money;
using data::DatasetState;
using sale::DPHDirtyFlags;
using sale::RecalcDPH;

namespace {

// Expected amounts are written as doubles in units and converted here.
Money money(double value)
{
    return Money::fromDouble(value);
}

QString zaklad(int rate)
{
    return QStringLiteral("Zaklad%1").arg(rate);
}

QString dph(int rate)
{
    return QStringLiteral("DPH%1").arg(rate);
}

// Each amount column of a sale with its own digit, so that a total shows
// which of them it holds.
const QList<QPair<QString, double>> &amounts()
{
    static const QList<QPair<QString, double>> list{
        {QStringLiteral("Zaklad1"), 100.0},        {QStringLiteral("Zaklad2"), 20.0},
        {QStringLiteral("Zaklad3"), 3.0},          {QStringLiteral("CestSluzba"), 0.4},
        {QStringLiteral("PouzZbozi1"), 0.05},      {QStringLiteral("PouzZbozi2"), 0.006},
        {QStringLiteral("PouzZbozi3"), 0.0007},    {QStringLiteral("Osvobozeno"), 1000.0},
        {QStringLiteral("KNaslCerpani"), 50000.0}, {QStringLiteral("NaslCerpani"), 700000.0},
    };
    return list;
}

// A fixed day of computation for every row that does not test the day itself.
const QDate today(2024, 6, 3);

} // namespace

class TstRecalcDPH : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void vatOfRate_data();
    void vatOfRate();
    void total_data();
    void total();
    void onlyEditableSaleOfPayer_data();
    void onlyEditableSaleOfPayer();

private:
    // A new sale in insert state, as the sale entry window holds it, dated
    // before the change of the VAT act to show that its date plays no part.
    data::Table &newSale();

    QTemporaryDir m_root;
    std::unique_ptr<data::TDataEET> m_data;
};

void TstRecalcDPH::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The data, config and program folders are pointed into m_root once, before init opens any
    // company.
    qputenv("KASOLKA_DATA_ROOT", m_root.path().toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (m_root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("KASOLKA_PROGRAM_DIR", (m_root.path() + QStringLiteral("/program")).toUtf8());
}

void TstRecalcDPH::init()
{
    // The counter gives each test a company folder of its own, so no rows carry over between
    // tests.
    static int n = 0;
    const QString folder = m_root.path() + QStringLiteral("/FIRMA%1").arg(++n);
    QVERIFY(QDir().mkpath(folder));
    m_data = std::make_unique<data::TDataEET>();
    m_data->OpenCompany(folder);
    m_data->Settings.PlatceDPH = true;
    m_data->Settings.DPHZakladni = 21;
    m_data->Settings.DPHSnizena1 = 15;
    m_data->Settings.DPHSnizena2 = 10;
}

void TstRecalcDPH::cleanup()
{
    // Drops the data module after each test; the folders remain until m_root is removed.
    m_data.reset();
}

data::Table &TstRecalcDPH::newSale()
{
    data::Table &sale = *m_data->TableEET;
    sale.append();
    sale.setValue(QStringLiteral("Datum"), QDateTime(QDate(2019, 3, 1), QTime(10, 0)));
    return sale;
}

void TstRecalcDPH::vatOfRate_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("gross");
    QTest::addColumn<double>("typedVat");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<double>("vat");

    // VAT is taken out of a gross base: 100 × 21/121 = 17.355, rounded to 17.36. At 15 %, 100 ×
    // 15/115 gives 13.04, and at 10 %, 100 × 10/110 gives 9.09.
    QTest::newRow("100AtBasicRate") << 1 << 100.0 << 0.0 << false << false << today << 17.36;
    QTest::newRow("100AtFirstReducedRate") << 2 << 100.0 << 0.0 << false << false << today << 13.04;
    QTest::newRow("100AtSecondReducedRate") << 3 << 100.0 << 0.0 << false << false << today << 9.09;
    QTest::newRow("121AtBasicRate") << 1 << 121.0 << 0.0 << false << false << today << 21.0;
    QTest::newRow("refund") << 1 << -100.0 << 0.0 << false << false << today << -17.36;
    // A gross of 0.10 or less in magnitude gives no VAT; 0.11 × 21/121 = 0.019 gives 0.02.
    QTest::newRow("grossAtLimit") << 1 << 0.10 << 0.0 << false << false << today << 0.0;
    QTest::newRow("refundAtLimit") << 1 << -0.10 << 0.0 << false << false << today << 0.0;
    QTest::newRow("grossAboveLimit") << 1 << 0.11 << 0.0 << false << false << today << 0.02;
    // The day passed to RecalcDPH, not the sale's own date, is the one used; this row expects
    // 173.6 for a gross of 1000.
    QTest::newRow("computedForGivenDay") << 1 << 1000.0 << 0.0 << false << false << QDate(2019, 3, 31) << 173.6;

    // A typed VAT of at least 0.10 in magnitude is kept when its rate is neither dirty nor forced;
    // a typed 0.09 is replaced by the computed VAT.
    QTest::newRow("typedVatKept") << 1 << 100.0 << 20.0 << false << false << today << 20.0;
    QTest::newRow("typedVatAtLimitKept") << 2 << 100.0 << 0.10 << false << false << today << 0.10;
    QTest::newRow("typedNegativeVatKept") << 3 << 100.0 << -0.10 << false << false << today << -0.10;
    QTest::newRow("typedVatBelowLimitReplaced") << 1 << 100.0 << 0.09 << false << false << today << 17.36;
    QTest::newRow("dirtyReplacesTypedVat") << 2 << 100.0 << 20.0 << true << false << today << 13.04;
    QTest::newRow("forceReplacesTypedVat") << 3 << 100.0 << 20.0 << false << true << today << 9.09;
    // A dirty rate whose gross is within the 0.10 limit gets VAT 0, even over a typed 20.
    QTest::newRow("dirtyWithoutGrossClearsVat") << 1 << 0.05 << 20.0 << true << false << today << 0.0;
}

void TstRecalcDPH::vatOfRate()
{
    QFETCH(int, rate);
    QFETCH(double, gross);
    QFETCH(double, typedVat);
    QFETCH(bool, dirty);
    QFETCH(bool, force);
    QFETCH(QDate, day);
    QFETCH(double, vat);

    data::Table &sale = newSale();
    sale.setMoney(zaklad(rate), money(gross));
    sale.setMoney(dph(rate), money(typedVat));
    DPHDirtyFlags flags{};
    // Flags are indexed from 0, so rate 1 is flags[0].
    flags[rate - 1] = dirty;

    RecalcDPH(*m_data, force, flags, day);

    // The sale must still be in insert state afterwards: RecalcDPH changes its values without
    // posting it.
    QCOMPARE(sale.state(), DatasetState::Insert);
    QCOMPARE(sale.asMoney(dph(rate)), money(vat));
    // Only the tested rate's VAT may change; the other two stay zero.
    for (int other = 1; other <= 3; ++other) {
        if (other != rate)
            QCOMPARE(sale.asMoney(dph(other)), Money());
    }
    // Every flag ends false, whether it started dirty or not.
    QCOMPARE(flags, (DPHDirtyFlags{false, false, false}));
}

void TstRecalcDPH::total_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<double>("total");

    for (const auto &[column, value] : amounts()) {
        // KNaslCerpani and NaslCerpani are expected to add nothing to Celkem.
        const bool counted = column != QLatin1String("KNaslCerpani") && column != QLatin1String("NaslCerpani");
        QTest::newRow(qPrintable(column)) << QStringList{column} << (counted ? value : 0.0);
    }
    QStringList all;
    for (const auto &amount : amounts())
        all << amount.first;
    // Each value fills its own decimal place: 1000 + 100 + 20 + 3 + 0.4 + 0.05 + 0.006 + 0.0007 =
    // 1123.4567, with the two excluded columns adding none of their digits.
    QTest::newRow("all") << all << 1123.4567;
}

void TstRecalcDPH::total()
{
    QFETCH(QStringList, columns);
    QFETCH(double, total);

    data::Table &sale = newSale();
    // Celkem starts at 9.99, a value no expected total has, so an unchanged total would fail.
    sale.setMoney(QStringLiteral("Celkem"), money(9.99));
    for (const auto &[column, value] : amounts()) {
        if (columns.contains(column))
            sale.setMoney(column, money(value));
    }
    DPHDirtyFlags flags{};

    RecalcDPH(*m_data, false, flags, today);

    QCOMPARE(sale.asMoney(QStringLiteral("Celkem")), money(total));
}

void TstRecalcDPH::onlyEditableSaleOfPayer_data()
{
    QTest::addColumn<bool>("payer");
    QTest::addColumn<QString>("bkp");
    QTest::addColumn<bool>("rejected");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("recomputed");

    // Only an unsent sale and a rejected one with no acceptance are recomputed. A BKP of "-", any
    // acceptance date or a seller who is not a VAT payer leaves the sale as it was.
    QTest::newRow("unsent") << true << QString() << false << false << true;
    QTest::newRow("rejected") << true << QStringLiteral("BKP") << true << false << true;
    QTest::newRow("sendingSuspended") << true << QStringLiteral("-") << false << false << false;
    QTest::newRow("accepted") << true << QStringLiteral("BKP") << false << true << false;
    QTest::newRow("rejectedThenAccepted") << true << QStringLiteral("BKP") << true << true << false;
    QTest::newRow("nonPayer") << false << QString() << false << false << false;
}

void TstRecalcDPH::onlyEditableSaleOfPayer()
{
    QFETCH(bool, payer);
    QFETCH(QString, bkp);
    QFETCH(bool, rejected);
    QFETCH(bool, accepted);
    QFETCH(bool, recomputed);

    m_data->Settings.PlatceDPH = payer;
    // The same answer time serves as both the rejection and the acceptance date.
    const QDateTime answered(QDate(2024, 6, 1), QTime(12, 0));
    data::Table &sale = newSale();
    // Amounts left inconsistent on purpose: any recomputation shows.
    sale.setMoney(QStringLiteral("Zaklad1"), Money::fromUnits(100));
    sale.setMoney(QStringLiteral("DPH1"), Money());
    sale.setMoney(QStringLiteral("Celkem"), Money());
    sale.setValue(QStringLiteral("BKP"), bkp);
    if (rejected)
        sale.setValue(QStringLiteral("DatumOdmitnuti"), answered);
    if (accepted)
        sale.setValue(QStringLiteral("DatumPrijeti"), answered);
    // The sale is posted first, so a recomputation has to put it back into edit state, which the
    // state check shows.
    sale.post();
    DPHDirtyFlags flags{true, true, true};

    // Forced, with every rate dirty, so only the sale's status and the payer setting decide.
    RecalcDPH(*m_data, true, flags, today);

    QCOMPARE(sale.state(), recomputed ? DatasetState::Edit : DatasetState::Browse);
    // 17.36 is 100 × 21/121, and Celkem becomes the 100 of Zaklad1.
    QCOMPARE(sale.asMoney(QStringLiteral("DPH1")), recomputed ? money(17.36) : Money());
    QCOMPARE(sale.asMoney(QStringLiteral("Celkem")), recomputed ? Money::fromUnits(100) : Money());
    // The flags are cleared only when the sale was recomputed; otherwise all three stay set.
    QCOMPARE(flags, (DPHDirtyFlags{!recomputed, !recomputed, !recomputed}));
}

QTEST_GUILESS_MAIN(TstRecalcDPH)
#include "tst_recalcdph.moc"
