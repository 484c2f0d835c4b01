/*
 * Checks which VAT rates sale/vatrates.h finds in force on a day, and whether VatRateCheck asks a
 * company to take them. A VAT-paying company whose rates differ from those in force is asked at
 * most once a day. VatRateCheck::of gets the last-asked date either directly or from a UserStore.
 * In the store, rememberAsked records the day under the company's database name, and
 * takeRatesInForce writes the rates in force into the company's key. The store tests reopen the
 * store file to show that both survive a fresh read.
 */
#include "sale/vatrates.h"
#include "settings/companysettings.h"
#include "settings/userstore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using sale::VatRateCheck;
using sale::VatRates;

// Lets VatRates serve as a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(kasolka::sale::VatRates)

class TstVatRates : public QObject
{
    Q_OBJECT

private slots:
    void ratesInForce_data();
    void ratesInForce();
    void whenToAsk_data();
    void whenToAsk();
    void question();
    void askedOnceADayPerCompany();
    void yesGivesTheCompanyTodaysRates();
};

void TstVatRates::ratesInForce_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<VatRates>("rates");

    // The rates change on 1 January 2024 from 21/15/10 to 21/12/12. Any earlier day, however
    // early, gets the older rates.
    QTest::newRow("before the first line") << QDate(2013, 5, 1) << VatRates{21, 15, 10};
    QTest::newRow("last day of 2023") << QDate(2023, 12, 31) << VatRates{21, 15, 10};
    QTest::newRow("first day of 2024") << QDate(2024, 1, 1) << VatRates{21, 12, 12};
    QTest::newRow("today") << QDate(2026, 12, 13) << VatRates{21, 12, 12};
}

void TstVatRates::ratesInForce()
{
    QFETCH(QDate, day);
    QFETCH(VatRates, rates);
    const VatRates found = sale::vatRatesInForce(day);
    // The text form and sameAs must both agree, so the rates match as printed and within sameAs's
    // tolerance.
    QCOMPARE(found.text(), rates.text());
    QVERIFY(found.sameAs(rates));
}

void TstVatRates::whenToAsk_data()
{
    QTest::addColumn<bool>("payer");
    QTest::addColumn<VatRates>("company");
    QTest::addColumn<QDate>("lastAsked");
    QTest::addColumn<bool>("ask");

    // A company is asked only when it pays VAT, its rates differ from those in force and it was
    // not already asked that day. A last-asked date of yesterday, or none at all, asks again.
    const QDate today(2026, 12, 13);
    QTest::newRow("payer, old rates, never asked") << true << VatRates{21, 15, 10} << QDate() << true;
    QTest::newRow("payer, old rates, asked yesterday") << true << VatRates{21, 15, 10} << today.addDays(-1) << true;
    QTest::newRow("payer, old rates, asked today") << true << VatRates{21, 15, 10} << today << false;
    QTest::newRow("payer, one rate differs") << true << VatRates{21, 12, 10} << QDate() << true;
    QTest::newRow("payer, today's rates") << true << VatRates{21, 12, 12} << QDate() << false;
    // sameAs tolerates differences of 1e-7, such as a float read back from the store, but treats
    // 0.01 as a real difference.
    QTest::newRow("payer, today's rates read back inexactly")
        << true << VatRates{21.0000001, 11.9999999, 12} << QDate() << false;
    QTest::newRow("payer, a hundredth off") << true << VatRates{21, 12.01, 12} << QDate() << true;
    QTest::newRow("non-payer, old rates") << false << VatRates{21, 15, 10} << QDate() << false;
}

void TstVatRates::whenToAsk()
{
    QFETCH(bool, payer);
    QFETCH(VatRates, company);
    QFETCH(QDate, lastAsked);
    QFETCH(bool, ask);

    settings::CompanySettings s;
    s.PlatceDPH = payer;
    s.DPHZakladni = company.zakladni;
    s.DPHSnizena1 = company.snizena1;
    s.DPHSnizena2 = company.snizena2;
    const VatRateCheck check = VatRateCheck::of(s, QDate(2026, 12, 13), lastAsked);
    QCOMPARE(check.ask, ask);
    // inForce holds the day's rates whether or not the company is asked, even for a non-payer.
    QVERIFY(check.inForce.sameAs(VatRates{21, 12, 12}));
}

void TstVatRates::question()
{
    settings::CompanySettings s;
    s.PlatceDPH = true;
    s.DPHZakladni = 21;
    s.DPHSnizena1 = 15;
    s.DPHSnizena2 = 10.5;
    // Whole rates print without decimals; others print with two places and a comma, so 10.5 shows
    // as 10,50.
    QCOMPARE(VatRateCheck::of(s, QDate(2026, 12, 13), QDate()).question(),
             QStringLiteral("Firma má nastaveny sazby DPH 21 % / 15 % / 10,50 %, ale dnes platí sazby "
                            "21 % / 12 % / 12 %. Mám nastavit sazby 21 % / 12 % / 12 %?"));
}

// The day of the question is kept per company: another company opened the
// same day is still asked.
void TstVatRates::askedOnceADayPerCompany()
{
    QTemporaryDir dir;
    settings::UserStore store(dir.filePath(QStringLiteral("user.reg")));
    settings::CompanySettings s;
    s.PlatceDPH = true;
    s.DPHZakladni = 21;
    s.DPHSnizena1 = 15;
    s.DPHSnizena2 = 10;
    s.DataBase = QStringLiteral("Obchod");
    const QDate today(2026, 12, 13);

    QVERIFY(VatRateCheck::of(s, today, store).ask);
    VatRateCheck::rememberAsked(store, s.DataBase, today);
    // Rereading the file shows that rememberAsked stored the day in the file itself, not only in
    // the open store.
    settings::UserStore reread(store.filePath());
    QVERIFY(!VatRateCheck::of(s, today, reread).ask);
    QVERIFY(VatRateCheck::of(s, today.addDays(1), reread).ask);
    s.DataBase = QStringLiteral("Cukrarna");
    QVERIFY(VatRateCheck::of(s, today, reread).ask);
}

// An old company's key holds 15 and 10; taking today's rates writes them
// into its key, where the next load finds them.
void TstVatRates::yesGivesTheCompanyTodaysRates()
{
    QTemporaryDir dir;
    settings::UserStore store(dir.filePath(QStringLiteral("user.reg")));
    const QString folder = dir.filePath(QStringLiteral("Obchod"));
    QVERIFY(QDir().mkpath(folder));
    const QString key = settings::companyKey(QStringLiteral("Obchod"));
    settings::CompanySettings s;
    // Settings are loaded once before the old rates are written into the company's key and again
    // after, so s holds 15 and 10 as read back from the store.
    settings::LoadCompanySettings(s, folder, store);
    store.writeFloat(key, QStringLiteral("DPHSnizena1"), 15);
    store.writeFloat(key, QStringLiteral("DPHSnizena2"), 10);
    settings::LoadCompanySettings(s, folder, store);
    s.DataBase = QStringLiteral("Obchod");

    // This uses the real current date; the question is expected because 15 and 10 differ from the
    // rates in force today.
    const VatRateCheck check = VatRateCheck::of(s, QDate::currentDate(), store);
    QVERIFY(check.ask);
    check.takeRatesInForce(store, s.DataBase);

    settings::UserStore reread(store.filePath());
    settings::CompanySettings reloaded;
    settings::LoadCompanySettings(reloaded, folder, reread);
    QCOMPARE(reloaded.DPHZakladni, check.inForce.zakladni);
    QCOMPARE(reloaded.DPHSnizena1, check.inForce.snizena1);
    QCOMPARE(reloaded.DPHSnizena2, check.inForce.snizena2);
    QCOMPARE(reloaded.Provozovna, 273); // the rest of the key stays
    reloaded.DataBase = s.DataBase;
    // The reloaded company now holds the rates in force, so it is not asked again.
    QVERIFY(!VatRateCheck::of(reloaded, QDate::currentDate(), reread).ask);
}

QTEST_GUILESS_MAIN(TstVatRates)
#include "tst_vatrates.moc"
