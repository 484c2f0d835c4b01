// SendSale against the real local EET service: the sale's row as each
// outcome leaves it, the messages and result texts, the stored request sent
// again, the simplified mode and the request stored ahead of its sending.
#include "../data/companyfixture.h"
#include "core/czechtime.h"
#include "eet/sendsale.h"
#include "eet/v3message.h"
#include "eetservice.h"
#include "settings/companysettings.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace kasolka;
using eet::MessageKind;

namespace {

// One message that SendSale passed to the show callback during an interactive sending, with its
// kind and its text. The messages are kept in call order, so the tests can count them and compare
// each one.
struct Shown
{
    MessageKind kind;
    QString text;
};

// Returns the value of the first attribute called name in the XML text, or an empty string if
// there is none. The leading \s stops a search for "dan1" from matching inside zakl_dan1="100.00",
// because there the name follows an underscore and not whitespace.
QString attribute(const QString &xml, const QString &name)
{
    const QRegularExpression re(QStringLiteral("\\s%1=\"([^\"]*)\"").arg(name));
    return re.match(xml).captured(1);
}

} // namespace

// Every test sends to the one local service that initTestCase starts. init reopens the company
// fixture and resets its settings, and cleanup closes it again. Most tests add a sale, send it,
// refresh the sales table and then read the stored row.
class TestSendSale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sending_data();
    void sending();
    void verification_data();
    void verification();
    void noSale();
    void registeredSaleNotSentAgain();
    void basesOfGrossAmounts_data();
    void basesOfGrossAmounts();
    void simplifiedMode();
    void storedRequestSentAgain();
    void requestStoredBeforeItLeaves();
    void rejectedThenPendingAgain();
    void unreachableServiceKeepsCodes();
    void proxy_data();
    void proxy();
    void testEnvironmentAnswer();
    void saleTimeIsCzech();
    void textsKeptWhateverThePassword_data();
    void textsKeptWhateverThePassword();
    void certificateExpiryWarning_data();
    void certificateExpiryWarning();
    void certificateFileMadeOwnerOnly_data();
    void certificateFileMadeOwnerOnly();

private:
    // The default sale has a total of 121 and VAT of 21. Zaklad1 is set to the total itself, and
    // basesOfGrossAmounts depends on that.
    void addSale(core::Money total = core::Money::fromUnits(121), core::Money vat = core::Money::fromUnits(21),
                 bool simplified = false);
    // Runs a non-interactive sending and returns the text that SendSale produces: a code, a
    // semicolon and a message.
    QString send(bool verification = false, bool bulk = false);
    // Runs an interactive sending and returns everything it showed. A non-empty return text is
    // only logged as a warning, so the tests check just the messages.
    QList<Shown> sendInteractive(bool verification = false);
    data::Table &sales() { return *m_company.data->TableEET; }
    // Counts the service log lines that contain the given message uuid. This shows how many times
    // one request actually reached the service.
    int linesOf(const QString &uuid);

    // Started once for the whole run. The certificates and the environment variables point at this
    // service.
    testing::EetService m_service;
    // Path of the certificate issued in initTestCase for the taxpayer, protected by the password
    // "heslo".
    QString m_p12;
    testing::CompanyFixture m_company;
};

void TestSendSale::initTestCase()
{
    // Every test sends to this service, so nothing else can run if it fails to start.
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    // Returns an empty path on failure, which the next line checks.
    m_p12 = m_service.issueTaxpayer(QStringLiteral("CZ00000019"), QStringLiteral("heslo"));
    QVERIFY2(!m_p12.isEmpty(), qPrintable(m_service.errorString()));
    // These variables direct the sending code to the local service and its CA. They must be set
    // before any sending. Tests that change them put back the saved values afterwards.
    qputenv("KASOLKA_EET_URL", m_service.url().toEncoded());
    qputenv("KASOLKA_EET_CA", QFile::encodeName(m_service.caFile()));
}

// Before each test, resets the settings so that every test starts from a normal-mode company with
// the valid certificate and no proxy.
void TestSendSale::init()
{
    m_company.open(true);
    settings::CompanySettings &s = m_company.data->Settings;
    s.DIC = QStringLiteral("CZ00000019");
    s.DICpover.clear();
    // The register id is also the channel for test scenarios. Tests put values such as
    // "scenar:reject:4" here, and the stored request carries the value as id_pokl.
    s.Provozovna = 11;
    s.Pokladna = QStringLiteral("1");
    s.Rezim = 0;
    // Timeout 1 is read as one second: simplifiedMode sees a response limit of 1000 ms. The
    // scenarios that delay the answer by 1500 or 2500 ms therefore end in code 104.
    s.Timeout = 1;
    s.CertPath = m_p12;
    s.Heslo = QStringLiteral("heslo");
    s.Proxy.clear();
}

void TestSendSale::cleanup()
{
    m_company.close();
}

// Appends and posts one sale. Its time is set a minute in the past on the Prague clock, and the
// simplified flag is stored on the row itself.
void TestSendSale::addSale(core::Money total, core::Money vat, bool simplified)
{
    data::Table &t = sales();
    t.append();
    t.setMoney(QStringLiteral("Celkem"), total);
    t.setMoney(QStringLiteral("Zaklad1"), total);
    t.setMoney(QStringLiteral("DPH1"), vat);
    t.setValue(QStringLiteral("Datum"), core::pragueNow().addSecs(-60));
    t.setValue(QStringLiteral("ZjednRezim"), simplified);
    t.post();
}

QString TestSendSale::send(bool verification, bool bulk)
{
    eet::SendSaleOptions options;
    options.verification = verification;
    options.bulk = bulk;
    return eet::SendSale(*m_company.data, options);
}

// The lambda holds shown by reference. This is valid because the options object, and the lambda
// with it, is used only inside this call.
QList<Shown> TestSendSale::sendInteractive(bool verification)
{
    QList<Shown> shown;
    eet::SendSaleOptions options;
    options.verification = verification;
    options.interactive = true;
    options.show = [&shown](MessageKind kind, const QString &text) { shown.append({kind, text}); };
    const QString result = eet::SendSale(*m_company.data, options);
    if (!result.isEmpty())
        qWarning("an interactive sending returned %s", qPrintable(result));
    return shown;
}

int TestSendSale::linesOf(const QString &uuid)
{
    int n = 0;
    for (const QString &line : m_service.log())
        n += line.contains(uuid) ? 1 : 0;
    return n;
}

// Each row names the register value (which picks the service scenario), the expected batch result
// and interactive message, and which columns the outcome should fill.
void TestSendSale::sending_data()
{
    QTest::addColumn<QString>("pokladna");
    QTest::addColumn<QString>("result");   // a regular expression
    QTest::addColumn<QString>("message");  // the interactive message, a regular expression; empty: none
    QTest::addColumn<bool>("registered");  // FIK, DatumPrijeti, XMLResp, Overeno
    QTest::addColumn<bool>("rejected");    // DatumOdmitnuti

    // The five rows that use these patterns have in common that the service was reached but its
    // answer could not be used. All of them end in code 103 and ask the cashier to send again.
    const QString after = QStringLiteral("103;Chyba po volání webové služby");
    const QString afterMessage = QStringLiteral("^Nastala chyba po volání webové služby - .+\\. Zkuste tržbu odeslat znovu\\.$");
    QTest::newRow("accepted") << "1" << "^0;$" << "" << true << false;
    // Code 4 sets DatumOdmitnuti and leaves the sale editable. Code -1 in the next row sets
    // neither this nor the registration columns, so the sale stays pending.
    QTest::newRow("rejected") << "scenar:reject:4" << "^4;.+" << "^Odeslání skončilo s chybou číslo 4: .+" << false
                              << true;
    QTest::newRow("temporary error stays pending")
        << "scenar:reject:-1" << "^-1;.+" << "^Odeslání skončilo s chybou číslo -1: .+" << false << false;
    // A warning from the service still counts as a registration: result "0;", FIK stored, and no
    // message shown.
    QTest::newRow("accepted with a warning") << "scenar:warning:3" << "^0;$" << "" << true << false;
    QTest::newRow("http error") << "scenar:http500" << after << afterMessage << false << false;
    QTest::newRow("soap fault") << "scenar:soapfault" << after << afterMessage << false << false;
    QTest::newRow("malformed answer") << "scenar:malformed" << after << afterMessage << false << false;
    QTest::newRow("bad signature") << "scenar:badsignature" << after << afterMessage << false << false;
    QTest::newRow("wrong echo") << "scenar:wrongbkp" << after << afterMessage << false << false;
    // The 2500 ms delay is longer than the 1 s limit set in init, so the sending gives up with
    // code 104.
    QTest::newRow("time-out") << "scenar:delay:2500" << "^104;Byla překročena maximální doba odezvy$"
                              << "^Byla překročena maximální doba odezvy\\.$" << false << false;
}

// Each row runs twice, first as a batch sending and then interactively. Every run uses a new sale,
// and the checks then read that sale.
void TestSendSale::sending()
{
    QFETCH(QString, pokladna);
    QFETCH(QString, result);
    QFETCH(QString, message);
    QFETCH(bool, registered);
    QFETCH(bool, rejected);
    m_company.data->Settings.Pokladna = pokladna;

    for (const bool interactive : {false, true}) {
        addSale();
        // Taken one second earlier, which leaves a second of slack for the stored sending time.
        const QDateTime before = core::pragueNow().addSecs(-1);
        if (interactive) {
            const QList<Shown> shown = sendInteractive();
            if (message.isEmpty()) {
                QCOMPARE(shown.size(), 0);
            } else {
                QCOMPARE(shown.size(), 1);
                QCOMPARE(shown[0].kind, MessageKind::Message);
                QVERIFY2(QRegularExpression(message).match(shown[0].text).hasMatch(), qPrintable(shown[0].text));
            }
        } else {
            const QString text = send();
            QVERIFY2(QRegularExpression(result).match(text).hasMatch(), qPrintable(text));
        }
        sales().refresh();
        data::Table &t = sales();
        // A 44-character BKP, a PKP, the request XML containing that BKP, and a cleared
        // PrvniZaslani are expected whatever the outcome. In every row the request left for the
        // service.
        QCOMPARE(t.asString(QStringLiteral("BKP")).size(), 44);
        QVERIFY(!t.asString(QStringLiteral("PKP")).isEmpty());
        QVERIFY(t.asString(QStringLiteral("XML")).contains(t.asString(QStringLiteral("BKP"))));
        QCOMPARE(t.asBoolean(QStringLiteral("PrvniZaslani")), false);
        QVERIFY(t.asDateTime(QStringLiteral("DatumOdeslani")) >= before);
        // FIK, DatumPrijeti, XMLResp and Overeno are filled together or not at all, and only for
        // an accepted sale. DatumOdmitnuti is filled only for a rejected one.
        QCOMPARE(t.asString(QStringLiteral("FIK")).isEmpty(), !registered);
        QCOMPARE(t.isNull(QStringLiteral("DatumPrijeti")), !registered);
        QCOMPARE(t.asString(QStringLiteral("XMLResp")).isEmpty(), !registered);
        QCOMPARE(t.asBoolean(QStringLiteral("Overeno")), registered);
        QCOMPARE(t.isNull(QStringLiteral("DatumOdmitnuti")), !rejected);
        QVERIFY(!t.asString(QStringLiteral("SerCisloCert")).isEmpty());
        // A pending or rejected sale keeps its request; a rejected one may be
        // changed again.
        QCOMPARE(m_company.data->SaleEditable(), rejected);
    }
}

// registeredFirst makes the sale go through a normal sending first. This checks that a
// verification still runs for a sale that is already registered.
void TestSendSale::verification_data()
{
    QTest::addColumn<QString>("pokladna");
    QTest::addColumn<bool>("registeredFirst");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("message");

    QTest::newRow("verified") << "1" << false << "^0;Datovou zpravu evidovane trzby v overovacim modu"
                              << "^Ověření skončilo se stavem číslo 0: Datovou zpravu";
    QTest::newRow("verified, registered sale") << "1" << true << "^0;Datovou zpravu" << "^Ověření skončilo se stavem číslo 0: ";
    QTest::newRow("rejected") << "scenar:reject:5" << false << "^5;.+" << "^Ověření skončilo se stavem číslo 5: .+";
    QTest::newRow("http error") << "scenar:http500" << false << "^103;Chyba po volání webové služby$"
                                << "^Nastala chyba po volání webové služby - ";
    QTest::newRow("time-out") << "scenar:delay:2500" << false << "^104;Byla překročena maximální doba odezvy$"
                              << "^Byla překročena maximální doba odezvy\\.$";
}

// Records the row, then runs a verification both as a batch and interactively. Afterwards every
// listed column must hold its earlier value, in all five rows, including the failed ones.
void TestSendSale::verification()
{
    QFETCH(QString, pokladna);
    QFETCH(bool, registeredFirst);
    QFETCH(QString, result);
    QFETCH(QString, message);

    addSale();
    if (registeredFirst)
        QCOMPARE(send(), QStringLiteral("0;"));
    // Changed only after the first sending, so a sale with registeredFirst was accepted under
    // register "1".
    m_company.data->Settings.Pokladna = pokladna;
    sales().refresh();
    // Row snapshot taken after the refresh, so it includes whatever the normal sending stored.
    const data::Row before = sales().currentRow();

    const QString text = send(true);
    QVERIFY2(QRegularExpression(result).match(text).hasMatch(), qPrintable(text));
    const QList<Shown> shown = sendInteractive(true);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(QRegularExpression(message).match(shown[0].text).hasMatch(), qPrintable(shown[0].text));

    sales().refresh();
    for (const char *column : {"BKP", "PKP", "FIK", "XML", "XMLResp", "PrvniZaslani", "DatumOdeslani",
                               "DatumPrijeti", "DatumOdmitnuti", "SerCisloCert"})
        QCOMPARE(sales().value(QString::fromLatin1(column)), before.value(QString::fromLatin1(column)));
}

// With no sale at all, the batch text is "-1;" plus the sentence. The interactive sending shows
// the same sentence, without the code, as an Error.
void TestSendSale::noSale()
{
    QCOMPARE(send(), QStringLiteral("-1;Nemáte založenou žádnou tržbu."));
    const QList<Shown> shown = sendInteractive();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageKind::Error);
    QCOMPARE(shown[0].text, QStringLiteral("Nemáte založenou žádnou tržbu."));
}

// A sale that already holds a FIK is skipped. The result is empty, nothing is shown, and the
// stored XML is unchanged. The log size being unchanged proves the service was not contacted.
void TestSendSale::registeredSaleNotSentAgain()
{
    addSale();
    QCOMPARE(send(), QStringLiteral("0;"));
    sales().refresh();
    const QString xml = sales().asString(QStringLiteral("XML"));
    const int lines = m_service.log().size();
    QCOMPARE(send(), QString());
    QCOMPARE(sendInteractive().size(), 0);
    sales().refresh();
    QCOMPARE(sales().asString(QStringLiteral("XML")), xml);
    QCOMPARE(m_service.log().size(), lines);
}

// With a total of 121, VAT of 21 and Zaklad1 stored as 121: when prices include VAT, the base sent
// is 121 - 21 = 100.00. Otherwise the stored 121.00 is sent as it is.
void TestSendSale::basesOfGrossAmounts_data()
{
    QTest::addColumn<bool>("cenaSDPH");
    QTest::addColumn<QString>("zaklad");
    QTest::newRow("gross") << true << "100.00";
    QTest::newRow("net") << false << "121.00";
}

void TestSendSale::basesOfGrossAmounts()
{
    QFETCH(bool, cenaSDPH);
    QFETCH(QString, zaklad);
    addSale();
    // CenaSDPH is set after addSale, so the sale is edited and posted again before sending.
    sales().edit();
    sales().setValue(QStringLiteral("CenaSDPH"), cenaSDPH);
    sales().post();
    QCOMPARE(send(), QStringLiteral("0;"));
    sales().refresh();
    const QString xml = sales().asString(QStringLiteral("XML"));
    QCOMPARE(attribute(xml, QStringLiteral("zakl_dan1")), zaklad);
    QCOMPARE(attribute(xml, QStringLiteral("dan1")), QStringLiteral("21.00"));
    QCOMPARE(attribute(xml, QStringLiteral("celk_trzba")), QStringLiteral("121.00"));
}

void TestSendSale::simplifiedMode()
{
    // The sale's own mode counts, not today's setting.
    m_company.data->Settings.Rezim = 0;
    // A sale flagged as simplified while the company setting is normal. The result is empty,
    // nothing is shown, and no log line is added, yet the request is built and stored with rezim 1
    // and PrvniZaslani still true.
    addSale(core::Money::fromUnits(121), core::Money::fromUnits(21), true);
    const int lines = m_service.log().size();
    QCOMPARE(send(), QString());
    QCOMPARE(sendInteractive().size(), 0);
    QCOMPARE(m_service.log().size(), lines);
    sales().refresh();
    data::Table &t = sales();
    const QString bkp = t.asString(QStringLiteral("BKP"));
    QCOMPARE(bkp.size(), 44);
    QVERIFY(!t.asString(QStringLiteral("PKP")).isEmpty());
    QCOMPARE(attribute(t.asString(QStringLiteral("XML")), QStringLiteral("rezim")), QStringLiteral("1"));
    QCOMPARE(t.asBoolean(QStringLiteral("PrvniZaslani")), true);
    QVERIFY(t.isNull(QStringLiteral("DatumOdeslani")));
    QVERIFY(t.asString(QStringLiteral("FIK")).isEmpty());

    // Bulk sending waits for the answer and sends the stored request.
    eet::SendSaleOptions options;
    options.bulk = true;
    // SaleSending is used directly: prepare finds the stored request, and send delivers it. The
    // limit of 1000 ms follows from Timeout 1 in init.
    eet::SaleSending sending(*m_company.data, options);
    QVERIFY(sending.prepare());
    QVERIFY(sending.storedRequest());
    QCOMPARE(sending.responseLimitMs(), 1000);
    QCOMPARE(sending.send(), QStringLiteral("0;"));
    sales().refresh();
    // The BKP is unchanged, which shows that the stored request went out and was not rebuilt.
    QCOMPARE(t.asString(QStringLiteral("BKP")), bkp);
    QVERIFY(!t.asString(QStringLiteral("FIK")).isEmpty());
    QCOMPARE(attribute(t.asString(QStringLiteral("XML")), QStringLiteral("rezim")), QStringLiteral("1"));
    // Even a normal-mode company sends a stored simplified request in its
    // mode.
}

void TestSendSale::storedRequestSentAgain()
{
    // The 1500 ms delay is longer than the 1 s limit, so this first sending ends in 104. It still
    // leaves a stored request with prvni_zaslani "true".
    m_company.data->Settings.Pokladna = QStringLiteral("scenar:delay:1500");
    addSale();
    QCOMPARE(send(), QStringLiteral("104;Byla překročena maximální doba odezvy"));
    sales().refresh();
    const QString bkp = sales().asString(QStringLiteral("BKP"));
    const QString firstXml = sales().asString(QStringLiteral("XML"));
    const QString firstUuid = attribute(firstXml, QStringLiteral("uuid_zpravy"));
    QCOMPARE(attribute(firstXml, QStringLiteral("prvni_zaslani")), QStringLiteral("true"));

    // Raised to 5 s, so that the same 1500 ms delay now fits. The register value in the request is
    // still the scenario value.
    m_company.data->Settings.Timeout = 5;
    m_company.data->Settings.Pokladna = QStringLiteral("1"); // not used: the stored request goes
    // Default options, so a normal, non-bulk sending.
    eet::SaleSending sending(*m_company.data, {});
    QVERIFY(sending.prepare());
    QVERIFY(sending.storedRequest());
    QCOMPARE(sending.send(), QStringLiteral("0;"));
    sales().refresh();
    const QString xml = sales().asString(QStringLiteral("XML"));
    QCOMPARE(sales().asString(QStringLiteral("BKP")), bkp);
    // A resent stored request keeps the BKP and the register id but gets a new uuid_zpravy, and
    // prvni_zaslani becomes "false".
    QVERIFY(attribute(xml, QStringLiteral("uuid_zpravy")) != firstUuid);
    QCOMPARE(attribute(xml, QStringLiteral("prvni_zaslani")), QStringLiteral("false"));
    QCOMPARE(attribute(xml, QStringLiteral("id_pokl")), QStringLiteral("scenar:delay:1500"));
    QVERIFY(!sales().asString(QStringLiteral("FIK")).isEmpty());
}

// Running prepare alone already writes the BKP, PKP and XML, clears PrvniZaslani and locks the
// sale against editing. Only then does the request go out.
void TestSendSale::requestStoredBeforeItLeaves()
{
    m_company.data->Settings.Timeout = 5;
    addSale();
    {
        eet::SaleSending sending(*m_company.data, {});
        QVERIFY(sending.prepare());
        // The program ends here, before the request leaves.
    }
    data::Table &t = sales();
    t.refresh();
    const QString bkp = t.asString(QStringLiteral("BKP"));
    const QString storedUuid = attribute(t.asString(QStringLiteral("XML")), QStringLiteral("uuid_zpravy"));
    QCOMPARE(bkp.size(), 44);
    QVERIFY(!t.asString(QStringLiteral("PKP")).isEmpty());
    QVERIFY(t.asString(QStringLiteral("FIK")).isEmpty());
    QVERIFY(t.isNull(QStringLiteral("DatumOdmitnuti")));
    QCOMPARE(t.asBoolean(QStringLiteral("PrvniZaslani")), false);
    QVERIFY(!m_company.data->SaleEditable());

    // The next sending picks up that stored request.
    eet::SaleSending again(*m_company.data, {});
    QVERIFY(again.prepare());
    QVERIFY(again.storedRequest());
    QCOMPARE(again.send(), QStringLiteral("0;"));
    t.refresh();
    const QString uuid = attribute(t.asString(QStringLiteral("XML")), QStringLiteral("uuid_zpravy"));
    QCOMPARE(t.asString(QStringLiteral("BKP")), bkp);
    QVERIFY(!t.asString(QStringLiteral("FIK")).isEmpty());
    // The log is polled because it may lag the answer. The new uuid must appear exactly once, and
    // the uuid stored by the abandoned attempt never.
    QTRY_COMPARE(linesOf(uuid), 1);
    QCOMPARE(linesOf(storedUuid), 0);
    // Once registered, a further send returns an empty result and adds no log line for this uuid.
    QCOMPARE(send(), QString());
    QCOMPARE(linesOf(uuid), 1);
}

// After a rejection the next prepare does not reuse the stored request (storedRequest is false).
// It builds one anew from the row and the current register value. A time-out then leaves the sale
// pending: DatumOdmitnuti is cleared, and the sale is locked again.
void TestSendSale::rejectedThenPendingAgain()
{
    m_company.data->Settings.Pokladna = QStringLiteral("scenar:reject:4");
    addSale();
    QVERIFY(send().startsWith(QStringLiteral("4;")));
    sales().refresh();
    QVERIFY(!sales().isNull(QStringLiteral("DatumOdmitnuti")));
    const QString rejectedBkp = sales().asString(QStringLiteral("BKP"));

    // Built anew from the row, then left waiting: pending, not rejected.
    m_company.data->Settings.Pokladna = QStringLiteral("scenar:delay:2500");
    eet::SaleSending sending(*m_company.data, {});
    QVERIFY(sending.prepare());
    QVERIFY(!sending.storedRequest());
    QCOMPARE(sending.send(), QStringLiteral("104;Byla překročena maximální doba odezvy"));
    sales().refresh();
    QVERIFY(sales().isNull(QStringLiteral("DatumOdmitnuti")));
    QVERIFY(sales().asString(QStringLiteral("FIK")).isEmpty());
    QCOMPARE(attribute(sales().asString(QStringLiteral("XML")), QStringLiteral("id_pokl")),
             QStringLiteral("scenar:delay:2500"));
    QVERIFY(!m_company.data->SaleEditable());
    Q_UNUSED(rejectedBkp);
}

// Port 1 on the loopback address has no listener, so the request cannot leave, and the result is
// code 102. The URL is restored right after each call so that the final sending in this test
// reaches the service.
void TestSendSale::unreachableServiceKeepsCodes()
{
    addSale();
    const QByteArray url = qgetenv("KASOLKA_EET_URL");
    qputenv("KASOLKA_EET_URL", "https://127.0.0.1:1/eet/services/EETServiceSOAP/v3");
    const QString text = send();
    qputenv("KASOLKA_EET_URL", url);
    QVERIFY2(text.startsWith(QStringLiteral("102;")), qPrintable(text));
    data::Table &t = sales();
    t.refresh();
    const QString bkp = t.asString(QStringLiteral("BKP"));
    QCOMPARE(bkp.size(), 44);
    QVERIFY(!t.asString(QStringLiteral("XML")).isEmpty());
    QVERIFY(t.asString(QStringLiteral("FIK")).isEmpty());
    // The request never left: still the first sending.
    QCOMPARE(t.asBoolean(QStringLiteral("PrvniZaslani")), true);
    QVERIFY(t.isNull(QStringLiteral("DatumOdeslani")));

    // The cashier reads one sentence: the cause's own full stop is not doubled.
    qputenv("KASOLKA_EET_URL", "https://127.0.0.1:1/eet/services/EETServiceSOAP/v3");
    const QList<Shown> shown = sendInteractive();
    qputenv("KASOLKA_EET_URL", url);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("Nastala chyba před voláním webové služby - ")), qPrintable(shown[0].text));
    QVERIFY2(!shown[0].text.contains(QStringLiteral("..")), qPrintable(shown[0].text));

    // With the service reachable again, the same BKP goes out and is registered.
    QCOMPARE(send(), QStringLiteral("0;"));
    t.refresh();
    QCOMPARE(t.asString(QStringLiteral("BKP")), bkp);
    QVERIFY(!t.asString(QStringLiteral("FIK")).isEmpty());
}

void TestSendSale::proxy_data()
{
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("heslo");
    QTest::addColumn<QString>("result");

    QTest::newRow("no proxy, its other values ignored") << "" << "heslo" << "^0;$";
    QTest::newRow("proxy refusing") << "127.0.0.1" << "heslo" << "^102;.+";
    QTest::newRow("wrong certificate password") << "" << "spatneheslo" << "^102;.+";
}

// Neither the batch result nor the first interactive message may contain the proxy password or the
// certificate password, whatever the outcome.
void TestSendSale::proxy()
{
    QFETCH(QString, proxy);
    QFETCH(QString, heslo);
    QFETCH(QString, result);
    settings::CompanySettings &s = m_company.data->Settings;
    s.Proxy = proxy;
    // Proxy port, user and password are filled in every row. The first row checks that they are
    // ignored while Proxy is empty.
    s.ProxyPort = QStringLiteral("1");
    s.ProxyUsername = QStringLiteral("uzivatel");
    s.ProxyPassword = QStringLiteral("tajneproxyheslo");
    s.Heslo = heslo;
    addSale();
    const QString text = send();
    QVERIFY2(QRegularExpression(result).match(text).hasMatch(), qPrintable(text));
    const QList<Shown> shown = sendInteractive();
    for (const QString &t : {text, shown.isEmpty() ? QString() : shown[0].text}) {
        QVERIFY(!t.contains(s.ProxyPassword));
        QVERIFY(!t.contains(heslo));
    }
}

// A second service, started with "--playground" and its own state directory, answers with a FIK
// that is not valid. The sending reports 106, stores no FIK and no DatumPrijeti, and keeps the
// answer in XMLResp without marking the sale rejected.
void TestSendSale::testEnvironmentAnswer()
{
    testing::EetService playground;
    QVERIFY2(playground.start({QStringLiteral("--playground")}, m_service.stateDir() + QStringLiteral("-playground")),
             qPrintable(playground.errorString()));
    const QByteArray url = qgetenv("KASOLKA_EET_URL");
    const QByteArray ca = qgetenv("KASOLKA_EET_CA");
    qputenv("KASOLKA_EET_URL", playground.url().toEncoded());
    qputenv("KASOLKA_EET_CA", QFile::encodeName(playground.caFile()));
    m_company.data->Settings.CertPath = playground.issueTaxpayer(QStringLiteral("CZ00000019"), QStringLiteral("heslo"));
    addSale();
    const QString text = send();
    const QList<Shown> shown = sendInteractive();
    // Restored before any check, so that a failing comparison cannot leave later tests pointed at
    // the second service.
    qputenv("KASOLKA_EET_URL", url);
    qputenv("KASOLKA_EET_CA", ca);

    QCOMPARE(text, QStringLiteral("106;FIK byl získán z testovacího prostředí a není platný"));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("FIK byl získán z testovacího prostředí a není platný"));
    sales().refresh();
    QVERIFY(sales().asString(QStringLiteral("FIK")).isEmpty());
    QVERIFY(sales().isNull(QStringLiteral("DatumPrijeti")));
    QVERIFY(!sales().asString(QStringLiteral("XMLResp")).isEmpty());
    QVERIFY(sales().isNull(QStringLiteral("DatumOdmitnuti")));
}

// A summer wall time stored as Datum is sent with the Prague offset +02:00. dat_odesl must equal
// DatumOdeslani converted to a Prague instant and formatted by V3Message. The send result itself
// is not checked.
void TestSendSale::saleTimeIsCzech()
{
    addSale();
    const QDateTime wall(QDate(2024, 7, 1), QTime(10, 15, 30));
    sales().edit();
    sales().setValue(QStringLiteral("Datum"), wall);
    sales().post();
    send();
    sales().refresh();
    QCOMPARE(attribute(sales().asString(QStringLiteral("XML")), QStringLiteral("dat_trzby")),
             QStringLiteral("2024-07-01T10:15:30+02:00"));
    const QDateTime sent = sales().asDateTime(QStringLiteral("DatumOdeslani"));
    QCOMPARE(attribute(sales().asString(QStringLiteral("XML")), QStringLiteral("dat_odesl")),
             eet::V3Message::formatDate(core::pragueInstant(sent)));
}

// A password is kept out of what the cashier and the calling program read,
// but the program's own codes and sentences stay whole whatever the
// password is: a certificate protected by "0" still reports "0;".
void TestSendSale::textsKeptWhateverThePassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("pokladna");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("message"); // empty: none

    // Each password equals part of the expected text: the code "0", the code "4", or the word
    // "doba". A masked password would damage these texts.
    QTest::newRow("accepted, password 0") << "0" << "1" << "0;" << "";
    QTest::newRow("rejected, password 4") << "4" << "scenar:reject:4" << "4;Neplatny podpis SOAP zpravy"
                                          << "Odeslání skončilo s chybou číslo 4: Neplatny podpis SOAP zpravy";
    QTest::newRow("time-out, password of a word of the message")
        << "doba" << "scenar:delay:2500" << "104;Byla překročena maximální doba odezvy"
        << "Byla překročena maximální doba odezvy.";
}

// Issues a certificate protected by the row's password. It then sends one sale as a batch,
// comparing the exact text, and one interactively, comparing the exact message.
void TestSendSale::textsKeptWhateverThePassword()
{
    QFETCH(QString, password);
    QFETCH(QString, pokladna);
    QFETCH(QString, result);
    QFETCH(QString, message);
    const QString p12 = m_service.issueTaxpayer(QStringLiteral("CZ00000019"), password);
    QVERIFY2(!p12.isEmpty(), qPrintable(m_service.errorString()));
    settings::CompanySettings &s = m_company.data->Settings;
    s.CertPath = p12;
    s.Heslo = password;
    s.Pokladna = pokladna;
    addSale();
    QCOMPARE(send(), result);
    addSale();
    const QList<Shown> shown = sendInteractive();
    QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(shown[0].text, message);
}

// A certificate that ends within 30 days is named, with its last day,
// before an interactive sending, once a day per company ("DotazCertifikat"
// in the company's key holds the day); a later one, or a sending nobody
// watches (the batch), says nothing.
void TestSendSale::certificateExpiryWarning_data()
{
    QTest::addColumn<int>("validDays");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<bool>("warned");

    QTest::newRow("ends in 10 days") << 10 << true << true;
    QTest::newRow("ends tomorrow") << 1 << true << true;
    QTest::newRow("ends in 40 days") << 40 << true << false;
    QTest::newRow("ends in 10 days, batch") << 10 << false << false;
}

void TestSendSale::certificateExpiryWarning()
{
    QFETCH(int, validDays);
    QFETCH(bool, interactive);
    QFETCH(bool, warned);
    // The certificate ends validDays days from now. lastDay is that instant on the Prague
    // calendar, printed as d.M.yyyy with no leading zeros.
    const QString p12 = m_service.issueTaxpayer(QStringLiteral("CZ00000019"), QStringLiteral("heslo"), validDays);
    QVERIFY2(!p12.isEmpty(), qPrintable(m_service.errorString()));
    m_company.data->Settings.CertPath = p12;
    const QDate lastDay = core::pragueWallTime(QDateTime::currentDateTimeUtc().addDays(validDays)).date();
    const QString warning = QStringLiteral("Platnost certifikátu pro EET končí %1. Včas si vyžádejte nový certifikát.")
                                .arg(lastDay.toString(QStringLiteral("d.M.yyyy")));
    // Settings key of this company's database, under which DotazCertifikat is read and written
    // below.
    const QString key = settings::companyKey(m_company.data->Settings.DataBase);

    // Two sales are sent on the same day. Only the first interactive sending shows the warning,
    // and every sale is still registered.
    for (int sale = 1; sale <= 2; ++sale) {
        addSale();
        QStringList texts;
        if (interactive) {
            for (const Shown &shown : sendInteractive())
                texts << shown.text;
        } else {
            QCOMPARE(send(), QStringLiteral("0;"));
        }
        // The first sale of the day is warned of, the second not.
        QCOMPARE(texts, (warned && sale == 1) ? QStringList{warning} : QStringList());
        sales().refresh();
        QVERIFY(!sales().asString(QStringLiteral("FIK")).isEmpty());
    }
    // After the loop, DotazCertifikat holds today's Prague date in ISO form if the warning was
    // shown. Otherwise it is empty.
    QCOMPARE(m_company.store->readStringDef(key, QStringLiteral("DotazCertifikat"), QString()),
             warned ? core::pragueNow().date().toString(Qt::ISODate) : QString());

    // The next day it comes again.
    if (warned) {
        // Moving the stored day back by one makes the next sending treat today as a new day.
        m_company.store->writeString(key, QStringLiteral("DotazCertifikat"),
                                     core::pragueNow().date().addDays(-1).toString(Qt::ISODate));
        addSale();
        const QList<Shown> shown = sendInteractive();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, warning);
    }
}

// The certificate file holds the taxpayer's private key: a file of the
// user's own that group or others may read is made the owner's alone
// before it is read; the sending goes on.
void TestSendSale::certificateFileMadeOwnerOnly_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expected");

    // As the rows show, the group and other bits are cleared and the owner bits kept: 0644 and
    // 0660 end as 0600, and 0400 stays 0400.
    QTest::newRow("readable by all") << 0644 << 0600;
    QTest::newRow("writable by the group") << 0660 << 0600;
    QTest::newRow("owner only") << 0600 << 0600;
    QTest::newRow("read-only for the owner") << 0400 << 0400;
}

void TestSendSale::certificateFileMadeOwnerOnly()
{
    QFETCH(int, mode);
    QFETCH(int, expected);
    // A copy in the company folder gets the row's mode, so the shared certificate m_p12 is not
    // changed.
    const QString copy = m_company.folder + QStringLiteral("/certifikat.p12");
    QFile::remove(copy);
    QVERIFY(QFile::copy(m_p12, copy));
    // chmod sets the mode exactly, unlike file creation, which the umask can alter.
    QVERIFY(::chmod(QFile::encodeName(copy).constData(), mode_t(mode)) == 0);
    m_company.data->Settings.CertPath = copy;
    addSale();
    QCOMPARE(send(), QStringLiteral("0;"));
    // Converts Qt's permission flags back to Unix mode bits. For example, ReadOwner and WriteOwner
    // give 0400 | 0200 = 0600.
    const auto bits = [](QFileDevice::Permissions p) {
        int m = 0;
        const std::pair<QFileDevice::Permission, int> map[] = {
            {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
            {QFileDevice::ReadGroup, 040},  {QFileDevice::WriteGroup, 020},  {QFileDevice::ExeGroup, 010},
            {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},   {QFileDevice::ExeOther, 01}};
        for (const auto &[permission, bit] : map)
            m |= p.testFlag(permission) ? bit : 0;
        return m;
    };
    // Compared as octal text, so a failure prints modes such as 644 and 600.
    QCOMPARE(QString::number(bits(QFileInfo(copy).permissions()), 8), QString::number(expected, 8));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Runs the tests without a GUI. The moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestSendSale)
#include "tst_sendsale.moc"
