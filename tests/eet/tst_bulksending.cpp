// Bulk sending against the real local EET service: mixed outcomes in one
// run, a sale gone from the list, and the stop after the current sale.
// Each sale chooses its answer by the till number of its stored request
// ("scenar:<scenario>"), written ahead as a sending that ended with the
// program before the request left.
#include "../data/companyfixture.h"
#include "core/czechtime.h"
#include "eet/bulksending.h"
#include "eetservice.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace kasolka;

namespace {

struct Progress
{
    qsizetype number;
    qsizetype count;
    bool operator==(const Progress &) const = default;
};

QString attribute(const QString &xml, const QString &name)
{
    const QRegularExpression re(QStringLiteral("\\s%1=\"([^\"]*)\"").arg(name));
    return re.match(xml).captured(1);
}

} // namespace

namespace QTest {
template<>
char *toString(const Progress &p)
{
    return qstrdup(QByteArray::number(p.number) + " z " + QByteArray::number(p.count));
}
} // namespace QTest

class TestBulkSending : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mixedOutcomes();
    void stopEndsAfterTheCurrentSale_data();
    void stopEndsAfterTheCurrentSale();

private:
    // A new sale whose request is stored with the till number `pokladna`
    // (empty: none stored, the sale is built when it goes); its key.
    QVariant addSale(const QString &pokladna = QString());
    data::Table &sales() { return *m_company.data->TableEET; }
    void gotoSale(const QVariant &key);

    testing::EetService m_service;
    QString m_p12;
    testing::CompanyFixture m_company;
};

void TestBulkSending::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    m_p12 = m_service.issueTaxpayer(QStringLiteral("CZ00000019"), QStringLiteral("heslo"));
    QVERIFY2(!m_p12.isEmpty(), qPrintable(m_service.errorString()));
    qputenv("KASOLKA_EET_URL", m_service.url().toEncoded());
    qputenv("KASOLKA_EET_CA", QFile::encodeName(m_service.caFile()));
}

void TestBulkSending::init()
{
    m_company.open(true);
    settings::CompanySettings &s = m_company.data->Settings;
    s.DIC = QStringLiteral("CZ00000019");
    s.Provozovna = 11;
    s.Pokladna = QStringLiteral("1");
    s.Rezim = 0;
    s.Timeout = 1;
    s.CertPath = m_p12;
    s.Heslo = QStringLiteral("heslo");
}

void TestBulkSending::cleanup()
{
    m_company.close();
}

QVariant TestBulkSending::addSale(const QString &pokladna)
{
    data::Table &t = sales();
    t.append();
    t.setMoney(QStringLiteral("Celkem"), core::Money::fromUnits(121));
    t.setMoney(QStringLiteral("Zaklad1"), core::Money::fromUnits(121));
    t.setMoney(QStringLiteral("DPH1"), core::Money::fromUnits(21));
    t.setValue(QStringLiteral("Datum"), core::pragueNow().addSecs(-60));
    t.post();
    const QVariant key = t.key();
    if (!pokladna.isEmpty()) {
        settings::CompanySettings &s = m_company.data->Settings;
        const QString usual = s.Pokladna;
        s.Pokladna = pokladna;
        {
            eet::SaleSending sending(*m_company.data, {});
            if (!sending.prepare())
                qWarning("the request of sale %s was not stored", qPrintable(key.toString()));
        }
        s.Pokladna = usual;
    }
    return key;
}

void TestBulkSending::gotoSale(const QVariant &key)
{
    sales().refresh();
    QVERIFY(sales().gotoKey(key));
}

// Three sales in one run: the first accepted, the second rejected with
// code 4, the third not answered within the limit; a key of a sale that is
// no longer in the list is passed over. Each row ends in its own state and
// the cashier reads one message per sale that did not register.
void TestBulkSending::mixedOutcomes()
{
    const QVariant accepted = addSale();
    const QVariant rejected = addSale(QStringLiteral("scenar:reject:4"));
    const QVariant late = addSale(QStringLiteral("scenar:delay:3000"));
    gotoSale(late);
    const QString lateBkp = sales().asString(QStringLiteral("BKP"));
    QCOMPARE(lateBkp.size(), 44);
    const QVariant gone = QVariant(late.toInt() + 1000);

    QStringList shown;
    eet::SendSaleOptions options;
    options.interactive = true;
    options.show = [&shown](eet::MessageKind, const QString &text) { shown << text; };
    eet::BulkSending bulk(*m_company.data, {accepted, gone, rejected, late}, options);
    QList<Progress> progress;
    bulk.onSale = [&progress](qsizetype number, qsizetype count) { progress.append({number, count}); };
    QCOMPARE(bulk.run(), 4);
    QCOMPARE(progress, (QList<Progress>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    QCOMPARE(shown, (QStringList{QStringLiteral("Odeslání skončilo s chybou číslo 4: Neplatny podpis SOAP zpravy"),
                                 QStringLiteral("Byla překročena maximální doba odezvy.")}));

    data::Table &t = sales();
    gotoSale(accepted);
    QVERIFY(!t.asString(QStringLiteral("FIK")).isEmpty());
    QVERIFY(!t.isNull(QStringLiteral("DatumPrijeti")));
    QVERIFY(t.isNull(QStringLiteral("DatumOdmitnuti")));
    QCOMPARE(t.asBoolean(QStringLiteral("PrvniZaslani")), false);
    QCOMPARE(attribute(t.asString(QStringLiteral("XML")), QStringLiteral("id_pokl")), QStringLiteral("1"));

    gotoSale(rejected);
    QVERIFY(t.asString(QStringLiteral("FIK")).isEmpty());
    QVERIFY(!t.isNull(QStringLiteral("DatumOdmitnuti")));
    QCOMPARE(t.asBoolean(QStringLiteral("PrvniZaslani")), false);
    QCOMPARE(attribute(t.asString(QStringLiteral("XML")), QStringLiteral("id_pokl")),
             QStringLiteral("scenar:reject:4"));

    // Pending with its stored request and codes, to be sent again with them.
    gotoSale(late);
    QVERIFY(t.asString(QStringLiteral("FIK")).isEmpty());
    QVERIFY(t.isNull(QStringLiteral("DatumOdmitnuti")));
    QCOMPARE(t.asBoolean(QStringLiteral("PrvniZaslani")), false);
    QVERIFY(!t.isNull(QStringLiteral("DatumOdeslani")));
    QCOMPARE(t.asString(QStringLiteral("BKP")), lateBkp);
    QCOMPARE(attribute(t.asString(QStringLiteral("XML")), QStringLiteral("prvni_zaslani")), QStringLiteral("false"));
}

// The stop pressed while sale 2 of 3 is shown, or while it waits for its
// answer: sale 2 still goes and gets its answer written, sale 3 is not
// touched.
void TestBulkSending::stopEndsAfterTheCurrentSale_data()
{
    QTest::addColumn<bool>("whileWaiting");
    QTest::newRow("as the sale is shown") << false;
    QTest::newRow("while it waits for its answer") << true;
}

void TestBulkSending::stopEndsAfterTheCurrentSale()
{
    QFETCH(bool, whileWaiting);
    m_company.data->Settings.Timeout = 10;
    const QVariant first = addSale();
    const QVariant second = addSale(QStringLiteral("scenar:delay:1500"));
    const QVariant third = addSale();

    eet::BulkSending bulk(*m_company.data, {first, second, third}, {});
    QList<Progress> progress;
    bulk.onSale = [&](qsizetype number, qsizetype count) {
        progress.append({number, count});
        if (number != 2)
            return;
        if (whileWaiting)
            QTimer::singleShot(300, [&bulk] { bulk.stop(); });
        else
            bulk.stop();
    };
    QCOMPARE(bulk.run(), 2);
    QVERIFY(bulk.stopped());
    QCOMPARE(progress, (QList<Progress>{{1, 3}, {2, 3}}));

    data::Table &t = sales();
    for (const QVariant &key : {first, second}) {
        gotoSale(key);
        QVERIFY(!t.asString(QStringLiteral("FIK")).isEmpty());
    }
    gotoSale(third);
    for (const char *column : {"FIK", "BKP", "PKP", "XML"})
        QCOMPARE(t.asString(QString::fromLatin1(column)), QString());
    QVERIFY(t.isNull(QStringLiteral("DatumOdeslani")));
    QCOMPARE(t.asBoolean(QStringLiteral("PrvniZaslani")), true);
}

QTEST_GUILESS_MAIN(TestBulkSending)
#include "tst_bulksending.moc"
