/*
 * Tests NewsCheck, which fetches the news index from the server's W9XUPG folder and compares the
 * number in its application's section with the NEWS value in a UserStore. When warranted, it
 * downloads the named news file and announces it. Each test builds its own temporary store and
 * TestHttpServer and watches the check's signals with QSignalSpy. The data rows cross stored and
 * server numbers with automatic or manual start, an unreachable server and empty or missing news.
 * Further tests cover one check at a time, a missing URL, request headers, destruction mid-check,
 * and the INI text parser.
 */
#include "httpserver.h"

#include "settings/userstore.h"
#include "update/newscheck.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using update::NewsCheck;

namespace {

const QString kKey = QStringLiteral("\\Software\\ORBA\\kasolka");
const QString kNone = QStringLiteral("<none>");

// The first section belongs to another application and has number 99, so only the own section's
// number may count.
QByteArray index(int number, const QByteArray &file = "zprava.txt")
{
    return "[Jiny]\r\nCislo=99\r\nSoubor=jina.txt\r\n[Kasolka]\r\nCislo=" + QByteArray::number(number)
        + "\r\nSoubor=" + file + "\r\n";
}

update::TLocalIniParams paramsFor(const QString &url)
{
    update::TLocalIniParams params;
    params.Aplikace = QStringLiteral("Kasolka");
    params.URL = url;
    return params;
}

// Sends 10 bytes and keeps the connection open until released.
TestHttpServer::Answer hangingAnswer(const QByteArray &body)
{
    TestHttpServer::Answer a;
    a.body = body;
    a.sendOnly = 10;
    a.hold = true;
    return a;
}

} // namespace

class TstNewsCheck : public QObject
{
    Q_OBJECT

private slots:
    void check_data();
    void check();
    void secondCheckWaitsForTheFirst();
    void noAddressNoCheck();
    void requestsCarryTheProgramsHeaders();
    void cancelledCheckSaysNothing();
    void iniTextValues();
};

void TstNewsCheck::check_data()
{
    QTest::addColumn<QString>("stored");       // kNone: no value
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<int>("serverNumber");
    QTest::addColumn<QByteArray>("news");      // empty: the news file is missing (404)
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("firstRun");
    QTest::addColumn<int>("shown");            // -1: nothing shown
    QTest::addColumn<QString>("storedAfter");
    QTest::addColumn<QString>("failure");

    const QByteArray text = "Nová zpráva";
    const QString unreachable = update::kServerUnreachable.toString();
    // Same number on both sides: an automatic start shows nothing, while the manual row below
    // shows number 4 again.
    QTest::newRow("seen at start") << "4" << true << 4 << text << false << false << -1 << "4" << "";
    QTest::newRow("seen, asked for") << "4" << true << 4 << text << true << false << 4 << "4" << "";
    QTest::newRow("newer at start") << "4" << true << 5 << text << false << false << 5 << "5" << "";
    // No stored value: firstRun fires once while the store holds "0", then the news is shown and 1
    // stored.
    QTest::newRow("first run") << kNone << true << 1 << text << false << true << 1 << "1" << "";
    // A non-numeric stored value is treated as a first run.
    QTest::newRow("not a number") << "abc" << true << 2 << text << false << true << 2 << "2" << "";
    QTest::newRow("first run, server number 0") << kNone << true << 0 << text << false << true << 0 << "0" << "";
    // An unreachable server is silent on an automatic start and emits failed with the unreachable
    // text only when asked for.
    QTest::newRow("no server at start") << "4" << false << 5 << text << false << false << -1 << "4" << "";
    QTest::newRow("no server, asked for") << "4" << false << 5 << text << true << false << -1 << "4" << unreachable;
    // Blank text, or RTF with no text, is not shown, but the stored number still moves to 5.
    QTest::newRow("empty news") << "4" << true << 5 << QByteArray("  \r\n") << false << false << -1 << "5" << "";
    QTest::newRow("empty RTF news") << "4" << true << 5 << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\par}")
                                    << false << false << -1 << "5" << "";
    // A 404 for the news file leaves the stored number at 4, so the next check tries again.
    QTest::newRow("news file missing") << "4" << true << 5 << QByteArray() << false << false << -1 << "4" << "";
}

void TstNewsCheck::check()
{
    QFETCH(QString, stored);
    QFETCH(bool, serverUp);
    QFETCH(int, serverNumber);
    QFETCH(QByteArray, news);
    QFETCH(bool, manual);
    QFETCH(bool, firstRun);
    QFETCH(int, shown);
    QFETCH(QString, storedAfter);
    QFETCH(QString, failure);

    QTemporaryDir dir;
    settings::UserStore store(dir.filePath(QStringLiteral("user.reg")));
    if (stored != kNone)
        store.writeString(kKey, QStringLiteral("NEWS"), stored);

    TestHttpServer server;
    QVERIFY(server.isListening());
    server.answer("/W9XUPG/newscislo.txt", index(serverNumber));
    if (!news.isEmpty())
        server.answer("/W9XUPG/zprava.txt", news);
    update::TLocalIniParams params;
    // Lower case here against the [Kasolka] section shows the section lookup ignores case.
    params.Aplikace = QStringLiteral("kasolka");
    params.URL = server.baseUrl();
    if (!serverUp) {
        // A port nobody listens on any more.
        QTcpServer closed;
        // The listener is destroyed at the closing brace, which frees its port so connections to
        // it are refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        params.URL = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    }

    NewsCheck check(params, store, kKey);
    QSignalSpy finished(&check, &NewsCheck::finished);
    QSignalSpy arrived(&check, &NewsCheck::newsArrived);
    QSignalSpy failed(&check, &NewsCheck::failed);
    QString storedAtNotice;
    int notices = 0;
    // Reads the store at the moment firstRun is emitted.
    connect(&check, &NewsCheck::firstRun, this, [&] {
        ++notices;
        storedAtNotice = store.readString(kKey, QStringLiteral("NEWS"));
    });
    QVERIFY(check.start(manual));
    QVERIFY(finished.wait(20000));

    QCOMPARE(notices, firstRun ? 1 : 0);
    if (firstRun)
        QCOMPARE(storedAtNotice, QStringLiteral("0"));
    QCOMPARE(arrived.size(), shown < 0 ? 0 : 1);
    if (shown >= 0) {
        // newsArrived carries the number and the news text.
        QCOMPARE(arrived[0][0].toInt(), shown);
        QVERIFY(arrived[0][1].toString().contains(QStringLiteral("Nová zpráva")));
    }
    QCOMPARE(store.readString(kKey, QStringLiteral("NEWS")), storedAfter);
    QCOMPARE(failed.size(), failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty())
        QCOMPARE(failed[0][0].toString(), failure);
    QVERIFY(!check.isRunning());
}

void TstNewsCheck::secondCheckWaitsForTheFirst()
{
    QTemporaryDir dir;
    settings::UserStore store(dir.filePath(QStringLiteral("user.reg")));
    store.writeString(kKey, QStringLiteral("NEWS"), QStringLiteral("1"));
    TestHttpServer server;
    server.answer("/W9XUPG/newscislo.txt", index(2));
    server.answer("/W9XUPG/zprava.txt", "Zpráva");
    const update::TLocalIniParams params = paramsFor(server.baseUrl());
    NewsCheck check(params, store, kKey);
    QSignalSpy finished(&check, &NewsCheck::finished);
    QSignalSpy arrived(&check, &NewsCheck::newsArrived);
    // A second start while one is running returns false and is not queued: one index request, one
    // arrival.
    QVERIFY(check.start(false));
    QVERIFY(!check.start(true));
    QVERIFY(finished.wait(20000));
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(server.paths.count("/W9XUPG/newscislo.txt"), 1);
    // Once done, the next one starts.
    QVERIFY(check.start(true));
    QVERIFY(finished.wait(20000));
    QCOMPARE(arrived.size(), 2);
}

void TstNewsCheck::noAddressNoCheck()
{
    QTemporaryDir dir;
    settings::UserStore store(dir.filePath(QStringLiteral("user.reg")));
    // Empty parameters have no URL. start refuses, and no NEWS value is written.
    NewsCheck check(update::TLocalIniParams{}, store, kKey);
    QVERIFY(!check.start(true));
    QVERIFY(!store.valueExists(kKey, QStringLiteral("NEWS")));
}

void TstNewsCheck::requestsCarryTheProgramsHeaders()
{
    QTemporaryDir dir;
    settings::UserStore store(dir.filePath(QStringLiteral("user.reg")));
    store.writeString(kKey, QStringLiteral("NEWS"), QStringLiteral("7"));
    TestHttpServer server;
    server.answer("/W9XUPG/newscislo.txt", index(7));
    const update::TLocalIniParams params = paramsFor(server.baseUrl());
    NewsCheck check(params, store, kKey);
    QSignalSpy finished(&check, &NewsCheck::finished);
    QVERIFY(check.start(false));
    QVERIFY(finished.wait(20000));
    QCOMPARE(server.requests.size(), 1);
    // A plain GET for the index path, on HTTP/1.0 or 1.1.
    QVERIFY(server.requests[0].startsWith("GET /W9XUPG/newscislo.txt HTTP/1."));
    QVERIFY(server.requests[0].contains("User-Agent: Mozilla/4.0 (compatible; ICS)"));
}

// The program ends during a check: nothing arrives afterwards.
void TstNewsCheck::cancelledCheckSaysNothing()
{
    QTemporaryDir dir;
    settings::UserStore store(dir.filePath(QStringLiteral("user.reg")));
    store.writeString(kKey, QStringLiteral("NEWS"), QStringLiteral("1"));
    TestHttpServer server;
    server.answer("/W9XUPG/newscislo.txt", hangingAnswer(index(5)));
    const update::TLocalIniParams params = paramsFor(server.baseUrl());
    auto check = std::make_unique<NewsCheck>(params, store, kKey);
    QSignalSpy finished(check.get(), &NewsCheck::finished);
    QSignalSpy arrived(check.get(), &NewsCheck::newsArrived);
    QVERIFY(check->start(false));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 20000);
    // Destroyed while the server holds the reply. The released data must emit nothing and leave
    // the stored 1 alone.
    check.reset();
    server.releaseHeld();
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 0);
    QCOMPARE(arrived.size(), 0);
    QCOMPARE(store.readString(kKey, QStringLiteral("NEWS")), QStringLiteral("1"));
}

void TstNewsCheck::iniTextValues()
{
    // Mixes a ';' comment, CRLF and LF, upper-case names and spaces around the key and value.
    const QByteArray text = "; comment\n[APLIKACE]\r\n cislo = 12 \nSoubor=\n[Jina]\nCislo=3\n";
    QCOMPARE(update::iniTextValue(text, QStringLiteral("aplikace"), QStringLiteral("Cislo")), QStringLiteral("12"));
    // An empty value yields the given default "x".
    QCOMPARE(update::iniTextValue(text, QStringLiteral("Aplikace"), QStringLiteral("Soubor"), QStringLiteral("x")),
             QStringLiteral("x"));
    QCOMPARE(update::iniTextValue(text, QStringLiteral("Jina"), QStringLiteral("Cislo")), QStringLiteral("3"));
    // A missing section yields the default default, an empty QString.
    QCOMPARE(update::iniTextValue(text, QStringLiteral("Zadna"), QStringLiteral("Cislo")), QString());
}

QTEST_GUILESS_MAIN(TstNewsCheck)
#include "tst_newscheck.moc"
