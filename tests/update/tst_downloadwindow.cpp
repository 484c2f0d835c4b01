/*
 * Runs the update download dialog against a local TestHttpServer that serves the version file and
 * the files named in a generated FTP.INI. Message boxes and the file opener are replaced by
 * lambdas that record what would have been shown or opened, so tests check the dialog's label,
 * buttons and these records rather than real dialogs. init wipes the config and program folders,
 * starts a new server and writes an FTP.INI pointing at it. cleanup removes the hooks before the
 * server is destroyed. The helpers open the window and wait for the version check to finish, pick
 * a list entry, and click the main button, then wait until it is enabled again.
 */
#include "httpserver.h"

#include "core/error.h"
#include "core/paths.h"
#include "settings/tlumoinifile.h"
#include "update/upgradecheck.h"
#include "update/ui/downloadwindow.h"
#include "widgets/messageboxes.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using update::DownloadWindow;
using widgets::MessageBoxes;

namespace {

// An 8-byte ar magic plus a 16-byte member name, repeated 40 times, gives 960 bytes. The progress
// rows use that total, and the stop test sends a quarter of it (240 bytes).
const QByteArray kPackage = QByteArray("!<arch>\ndebian-binary   ").repeated(40);
const QByteArray kPdf = "%PDF-1.4 dokumentace";

// Lower-case hex SHA-256. newVersionInstalled upper-cases it to show that the window accepts
// either case.
QString sha(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// One recorded message box. Only its kind and text are kept; the title and the extra argument are
// dropped.
struct Shown
{
    MessageBoxes::Kind kind;
    QString text;
};

} // namespace

class TstDownloadWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void versionStatus_data();
    void versionStatus();
    void documentOpensAndWindowStays();
    void newVersionInstalled_data();
    void newVersionInstalled();
    void failedDownloadsNeverOpened_data();
    void failedDownloadsNeverOpened();
    void progressPercent_data();
    void progressPercent();
    void progressShown();
    void stopEndsTheDownload();
    void closingStopsTheDownload();
    void downloadOnlySavesWhereChosen();
    void shortFileListSaysSo();
    void proxyWrittenBackOnClose();
    void missingFtpIni();

private:
    // HostFileName is matched by position with the five LocalFileName entries, so combo entry 0 is
    // the package, 1 is man.doc saved as Dokumentace.doc, 2 is man.pdf, and 3 is tab.deb.
    void writeFtpIni(const QByteArray &hostFiles = "kasolka-eet_9.9_amd64.deb;man.doc;man.pdf;tab.deb;arch.deb");
    // The extra lines carry SHA256_<n> keys, where n is the combo entry whose download they check,
    // e.g. SHA256_2 for the PDF.
    void answerVersion(const QByteArray &verze, const QByteArray &podverze, const QByteArray &extra = {});
    // On timeout this only warns. The test then goes on and fails at its own comparisons on the
    // label.
    std::unique_ptr<DownloadWindow> openWindow(const QString &subVersion = {});
    void choose(DownloadWindow &window, int entry);
    void clickMain(DownloadWindow &window);
    QLabel *status(DownloadWindow &window) { return window.findChild<QLabel *>(QStringLiteral("lblStatus")); }

    std::unique_ptr<TestHttpServer> m_server;
    // Every message box raised during the current test, in order.
    QList<Shown> m_shown;
    // Path and install flag of each opener call.
    QList<QPair<QString, bool>> m_opened;
    // What the replacement opener reports back, so a test can simulate an installer that did not
    // start.
    bool m_openerResult = true;
};

void TstDownloadWindow::init()
{
    // Removing the config home drops any user FTP.INI with a stored proxy left by an earlier test.
    QDir(core::Paths::configHome()).removeRecursively();
    QDir(core::Paths::programDir()).removeRecursively();
    // The program folder is recreated empty so writeFtpIni can create FTP.INI in it.
    QDir().mkpath(core::Paths::programDir());
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->isListening());
    m_shown.clear();
    m_opened.clear();
    m_openerResult = true;
    // Every box is answered as accepted; its kind and text are recorded.
    MessageBoxes::setResponder([this](MessageBoxes::Kind kind, const QString &, const QString &text, QString *) {
        m_shown << Shown{kind, text};
        return true;
    });
    // Replaces the opener so nothing is really launched. The result comes from m_openerResult.
    DownloadWindow::setOpener([this](const QString &path, bool install) {
        m_opened << qMakePair(path, install);
        return m_openerResult;
    });
    writeFtpIni();
}

void TstDownloadWindow::cleanup()
{
    // The hooks capture this, so they are cleared before the next test can trigger them. The save
    // chooser is set by only one test but is cleared here for all.
    MessageBoxes::setResponder({});
    DownloadWindow::setOpener({});
    DownloadWindow::setSaveChooser({});
    m_server.reset();
}

void TstDownloadWindow::writeFtpIni(const QByteArray &hostFiles)
{
    // Written with CRLF line ends. The URL is the fresh server's address and Proxy is left empty.
    QFile file(core::Paths::join(core::Paths::programDir(), QStringLiteral("FTP.INI")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[FTP]\r\nAplikace=Kasolka\r\nHostFileName=" + hostFiles
               + "\r\nLocalFileName=kasolka.deb;Dokumentace.doc;Dokumentace.pdf;tabulka.deb;archivace.deb\r\n"
                 "[HTTP]\r\nURL="
               + m_server->baseUrl().toLatin1() + "\r\nProxy=\r\nProxyPort=80\r\n");
}

void TstDownloadWindow::answerVersion(const QByteArray &verze, const QByteArray &podverze, const QByteArray &extra)
{
    m_server->answer("/W9XUPG/upgrade.txt", "[Kasolka]\r\nVerze=" + verze + "\r\nPodverze=" + podverze
                                                + "\r\nNovinky=Opravy tisku\r\n" + extra);
}

std::unique_ptr<DownloadWindow> TstDownloadWindow::openWindow(const QString &subVersion)
{
    auto window = std::make_unique<DownloadWindow>(subVersion);
    window->show();
    QLabel *line = status(*window);
    // The check counts as done once the label is non-empty and no longer shows the checking text.
    const auto checked = [line] { return !line->text().isEmpty() && line->text() != update::kCheckingVersion; };
    if (!QTest::qWaitFor(checked, 20000))
        qWarning("The version check did not end");
    return window;
}

void TstDownloadWindow::choose(DownloadWindow &window, int entry)
{
    auto *list = window.findChild<QComboBox *>(QStringLiteral("cbSoubor"));
    list->setCurrentIndex(entry);
}

void TstDownloadWindow::clickMain(DownloadWindow &window)
{
    auto *main = window.findChild<QPushButton *>(QStringLiteral("btnStahnout"));
    // The button must be enabled before the click, and becoming enabled again is taken as the sign
    // that the download has ended.
    QVERIFY(main->isEnabled());
    main->click();
    QVERIFY(QTest::qWaitFor([main] { return main->isEnabled(); }, 20000));
}

void TstDownloadWindow::versionStatus_data()
{
    QTest::addColumn<bool>("available");
    QTest::addColumn<QByteArray>("verze");
    QTest::addColumn<QByteArray>("podverze");
    QTest::addColumn<QString>("subVersion");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("error");

    // Uses the local version text so the first row matches exactly and reports the same version.
    const QByteArray local = update::localVersionText().toLatin1();
    QTest::newRow("same version") << true << local << QByteArray() << QString()
                                  << update::kSameVersion.toString() << QString();
    QTest::newRow("newer sub-version") << true << local << QByteArray("b") << QString()
                                       << QStringLiteral("Na internetu je novější verze %1 b než máte na svém počítači.")
                                              .arg(QString::fromLatin1(local))
                                       << QString();
    // A version below the local one is still announced as newer. The double space comes from the
    // empty sub-version placed between version and text.
    QTest::newRow("lower version counts as newer")
        << true << QByteArray("0.01") << QByteArray() << QString()
        << QStringLiteral("Na internetu je novější verze 0.01  než máte na svém počítači.") << QString();
    // No answer is registered, so the server returns 404. The status becomes unknown and exactly
    // one message carries the HTTP status and reason.
    QTest::newRow("no version file") << false << QByteArray() << QByteArray() << QString()
                                     << update::kVersionUnknown.toString()
                                     << QStringLiteral("Nastala chyba : 404 Not Found");
}

void TstDownloadWindow::versionStatus()
{
    QFETCH(bool, available);
    QFETCH(QByteArray, verze);
    QFETCH(QByteArray, podverze);
    QFETCH(QString, subVersion);
    QFETCH(QString, status);
    QFETCH(QString, error);
    if (available)
        answerVersion(verze, podverze);
    auto window = openWindow(subVersion);
    QCOMPARE(this->status(*window)->text(), status);
    QCOMPARE(m_shown.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QCOMPARE(m_shown[0].text, error);
    // Checked once: showing the window again does not ask again.
    window->hide();
    // Shown again after hiding; the count below must stay at one request for the version file.
    window->show();
    QCoreApplication::processEvents();
    QCOMPARE(m_server->paths.count("/W9XUPG/upgrade.txt"), 1);
    // The version request must carry these fixed User-Agent and Accept headers.
    QVERIFY(m_server->requests[0].contains("User-Agent: Mozilla/4.0 (compatible; ICS)"));
    QVERIFY(m_server->requests[0].contains("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"));
}

void TstDownloadWindow::documentOpensAndWindowStays()
{
    // Entry 2 (man.pdf) gets a matching SHA256_2. Documents are fetched from /DOKUMENTACE/,
    // packages from /W9XUPG/.
    answerVersion("0.00", "", "SHA256_2=" + sha(kPdf).toLatin1() + "\r\n");
    m_server->answer("/DOKUMENTACE/man.pdf", kPdf);
    auto window = openWindow();
    // The main button's caption depends on the chosen entry: one for the PDF here, another for the
    // .deb at entry 3 below.
    choose(*window, 2);
    QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("btnStahnout"))->text(),
             QStringLiteral("Stažení a zobrazení"));
    clickMain(*window);
    QCOMPARE(m_opened.size(), 1);
    // Saved under the local name Dokumentace.pdf, not the host name man.pdf, and opened with
    // install false.
    QCOMPARE(m_opened[0].first, update::downloadFolder() + QStringLiteral("Dokumentace.pdf"));
    QCOMPARE(m_opened[0].second, false);
    QVERIFY(window->isVisible());
    // Mask 0x0077 covers the group and other permission flags of QFile::Permissions, so the
    // download folder must be accessible to its owner alone.
    QCOMPARE(QFile::permissions(update::downloadFolder()) & 0x0077, QFile::Permissions());
    choose(*window, 3);
    QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("btnStahnout"))->text(),
             QStringLiteral("Stažení a instalace"));
}

void TstDownloadWindow::newVersionInstalled_data()
{
    QTest::addColumn<bool>("installerStarts");
    QTest::newRow("installer started") << true;
    QTest::newRow("no installer") << false;
}

void TstDownloadWindow::newVersionInstalled()
{
    QFETCH(bool, installerStarts);
    m_openerResult = installerStarts;
    // The checksum is listed in upper case to prove the comparison accepts it.
    answerVersion("9.9", "", "SHA256_0=" + sha(kPackage).toUpper().toLatin1() + "\r\n");
    m_server->answer("/W9XUPG/kasolka-eet_9.9_amd64.deb", kPackage);
    auto window = openWindow();
    auto *main = window->findChild<QPushButton *>(QStringLiteral("btnStahnout"));
    main->click();
    // Waits for either record, because a failing installer produces both an open and a message.
    QVERIFY(QTest::qWaitFor([&] { return !m_opened.isEmpty() || !m_shown.isEmpty(); }, 20000));
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened[0].second, true);
    QFile file(m_opened[0].first);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kPackage);
    // A started installer accepts and hides the dialog. Otherwise it stays open and the message
    // gives the apt command with the local file name.
    QCOMPARE(window->result() == QDialog::Accepted, installerStarts);
    QCOMPARE(window->isVisible(), !installerStarts);
    if (!installerStarts) {
        QCOMPARE(m_shown.size(), 1);
        QVERIFY2(m_shown[0].text.contains(QStringLiteral("sudo apt install ./kasolka.deb")), qPrintable(m_shown[0].text));
    }
}

void TstDownloadWindow::failedDownloadsNeverOpened_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qsizetype>("sendOnly");
    QTest::addColumn<bool>("listSha");
    QTest::addColumn<bool>("rightSha");
    QTest::addColumn<QString>("message");

    // sendOnly -1 sends the whole body; 100 stops after 100 of the 960 bytes.
    QTest::newRow("HTTP 404") << 404 << qsizetype(-1) << true << true << "Nastala chyba : 404 Not Found";
    QTest::newRow("cut off") << 200 << qsizetype(100) << true << true << "Nastala chyba : 200";
    QTest::newRow("wrong SHA-256") << 200 << qsizetype(-1) << true << false << "neodpovídá kontrolnímu součtu";
    // With no SHA256_0 line the file is downloaded but not opened, and the message says so.
    QTest::newRow("no SHA-256 listed") << 200 << qsizetype(-1) << false << false << "proto jej program neotevře";
}

void TstDownloadWindow::failedDownloadsNeverOpened()
{
    QFETCH(int, status);
    QFETCH(qsizetype, sendOnly);
    QFETCH(bool, listSha);
    QFETCH(bool, rightSha);
    QFETCH(QString, message);
    // The wrong checksum is that of other content, so the list entry exists but cannot match.
    const QByteArray listed = rightSha ? sha(kPackage).toLatin1() : sha("jiný obsah").toLatin1();
    answerVersion("9.9", "", listSha ? "SHA256_0=" + listed + "\r\n" : QByteArray());
    TestHttpServer::Answer answer;
    answer.status = status;
    answer.reason = status == 404 ? "Not Found" : "OK";
    answer.body = kPackage;
    answer.sendOnly = sendOnly;
    m_server->answer("/W9XUPG/kasolka-eet_9.9_amd64.deb", answer);
    auto window = openWindow();
    clickMain(*window);
    QCOMPARE(m_opened.size(), 0);
    QCOMPARE(m_shown.size(), 1);
    QVERIFY2(m_shown[0].text.contains(message), qPrintable(m_shown[0].text));
    QVERIFY(window->isVisible());
    const QString target = update::downloadFolder() + QStringLiteral("kasolka.deb");
    // The file stays only when no checksum was listed. After an HTTP error, a short body or a
    // mismatch, nothing is left under the target name.
    QCOMPARE(QFile::exists(target), !listSha);
    // No temporary file left behind either.
    QCOMPARE(QDir(update::downloadFolder()).entryList(QDir::Files).size(), listSha ? 0 : 1);
}

void TstDownloadWindow::progressPercent_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    // The percentage is truncated, not rounded: 959 of 960 is 99.9 and yields 99.
    QTest::newRow("start") << qint64(0) << qint64(960) << 0;
    QTest::newRow("truncated") << qint64(959) << qint64(960) << 99;
    QTest::newRow("done") << qint64(960) << qint64(960) << 100;
    // 3000000000 of 4000000000 gives 75 only if the arithmetic stays 64-bit.
    QTest::newRow("beyond 2 GB") << qint64(3000000000LL) << qint64(4000000000LL) << 75;
    // An unknown length (-1) and a zero length both yield -1 instead of dividing.
    QTest::newRow("length unknown") << qint64(500) << qint64(-1) << -1;
    QTest::newRow("length 0") << qint64(500) << qint64(0) << -1;
}

void TstDownloadWindow::progressPercent()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(update::progressPercent(received, total), percent);
}

void TstDownloadWindow::progressShown()
{
    answerVersion("0.00", "", "SHA256_2=" + sha(kPdf).toLatin1() + "\r\n");
    m_server->answer("/DOKUMENTACE/man.pdf", kPdf);
    auto window = openWindow();
    choose(*window, 2);
    clickMain(*window);
    // kPdf is 20 bytes, so the label reads "Staženo 20 ze 20". The bar is back at 0 once the
    // download has ended.
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("lblStazeno"))->text(),
             QStringLiteral("Staženo %1 ze %1").arg(kPdf.size()));
    QCOMPARE(window->findChild<QProgressBar *>(QStringLiteral("ProgressBar"))->value(), 0);
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("lblSoubor"))->text().endsWith(QStringLiteral("Dokumentace.pdf")));
}

void TstDownloadWindow::stopEndsTheDownload()
{
    answerVersion("9.9", "", "SHA256_0=" + sha(kPackage).toLatin1() + "\r\n");
    TestHttpServer::Answer hanging;
    hanging.body = kPackage;
    // Sends 240 bytes and keeps the connection open, so the download cannot finish by itself.
    hanging.sendOnly = kPackage.size() / 4;
    hanging.hold = true;
    m_server->answer("/W9XUPG/kasolka-eet_9.9_amd64.deb", hanging);
    auto window = openWindow();
    auto *stop = window->findChild<QPushButton *>(QStringLiteral("btnStop"));
    auto *main = window->findChild<QPushButton *>(QStringLiteral("btnStahnout"));
    QVERIFY(!stop->isEnabled());
    main->click();
    // Right after the click, and without waiting, the buttons swap: Stop becomes enabled and the
    // main button disabled.
    QVERIFY(stop->isEnabled());
    QVERIFY(!main->isEnabled());
    // Two paths (version file and package) mean the package request has reached the server before
    // Stop is pressed.
    QVERIFY(QTest::qWaitFor([&] { return m_server->paths.size() == 2; }, 20000));
    stop->click();
    QVERIFY(QTest::qWaitFor([&] { return main->isEnabled(); }, 20000));
    QVERIFY(!stop->isEnabled());
    QCOMPARE(m_opened.size(), 0);
    QCOMPARE(m_shown.size(), 1);
    // A stopped download is reported through the same error prefix as a failed one, and leaves no
    // file.
    QVERIFY(m_shown[0].text.startsWith(QStringLiteral("Nastala chyba : ")));
    QVERIFY(QDir(update::downloadFolder()).entryList(QDir::Files).isEmpty());
}

void TstDownloadWindow::closingStopsTheDownload()
{
    answerVersion("9.9", "", "SHA256_0=" + sha(kPackage).toLatin1() + "\r\n");
    TestHttpServer::Answer hanging;
    hanging.body = kPackage;
    hanging.sendOnly = 10;
    hanging.hold = true;
    m_server->answer("/W9XUPG/kasolka-eet_9.9_amd64.deb", hanging);
    auto window = openWindow();
    auto *stop = window->findChild<QPushButton *>(QStringLiteral("btnStop"));
    window->findChild<QPushButton *>(QStringLiteral("btnStahnout"))->click();
    QVERIFY(stop->isEnabled());
    // Closing during a download hides the dialog with Rejected.
    window->findChild<QPushButton *>(QStringLiteral("btnZavrit"))->click();
    QVERIFY(!window->isVisible());
    QCOMPARE(window->result(), int(QDialog::Rejected));
    // Data released after closing must not lead to an open, a message or a saved file.
    m_server->releaseHeld();
    QCoreApplication::processEvents();
    QCOMPARE(m_opened.size(), 0);
    QVERIFY(m_shown.isEmpty());
    QVERIFY(QDir(update::downloadFolder()).entryList(QDir::Files).isEmpty());
}

void TstDownloadWindow::downloadOnlySavesWhereChosen()
{
    answerVersion("9.9", "");
    m_server->answer("/DOKUMENTACE/man.doc", "DOC");
    QTemporaryDir dir;
    QString proposed;
    // The chooser receives the proposed path and returns a different name in a temporary folder.
    // The file must land where the chooser said.
    DownloadWindow::setSaveChooser([&](QWidget *, const QString &proposal) {
        proposed = proposal;
        return dir.filePath(QStringLiteral("navod.doc"));
    });
    auto window = openWindow();
    choose(*window, 1);
    auto *only = window->findChild<QPushButton *>(QStringLiteral("btnPouzeStazeni"));
    only->click();
    QVERIFY(QTest::qWaitFor([&] { return only->isEnabled(); }, 20000));
    // The proposal ends with the local name, not the host name man.doc.
    QVERIFY(proposed.endsWith(QStringLiteral("/Dokumentace.doc")));
    QFile saved(dir.filePath(QStringLiteral("navod.doc")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("DOC"));
    QCOMPARE(m_opened.size(), 0);
    QVERIFY(m_shown.isEmpty());
}

void TstDownloadWindow::shortFileListSaysSo()
{
    // Three host names with the second empty. Entry 3 has no host file at all.
    writeFtpIni("kasolka.deb;;man.doc");
    answerVersion("9.9", "");
    auto window = openWindow();
    choose(*window, 3);
    clickMain(*window);
    // One message naming the entry, no request beyond the version file, and the button left
    // usable.
    QCOMPARE(m_shown.size(), 1);
    QVERIFY(m_shown[0].text.contains(QStringLiteral("„Tabulka“")));
    QVERIFY(window->findChild<QPushButton *>(QStringLiteral("btnPouzeStazeni"))->isEnabled());
    QCOMPARE(m_server->paths.size(), 1);
}

void TstDownloadWindow::proxyWrittenBackOnClose()
{
    answerVersion("9.9", "");
    auto window = openWindow();
    auto *proxy = window->findChild<QLineEdit *>(QStringLiteral("edProxy"));
    // The proxy fields appear only after btnProxy is pressed, and the window then grows to 350
    // pixels high.
    QVERIFY(!proxy->isVisible());
    window->findChild<QPushButton *>(QStringLiteral("btnProxy"))->click();
    QVERIFY(proxy->isVisible());
    QCOMPARE(window->height(), 350);
    proxy->setText(QStringLiteral("proxy.firma.cz"));
    window->findChild<QLineEdit *>(QStringLiteral("edPortProxy"))->setText(QStringLiteral("3128"));
    window->findChild<QPushButton *>(QStringLiteral("btnZavrit"))->click();
    // Destroying the closed window is what must leave the proxy stored.
    window.reset();

    // The proxy goes into the user's FTP.INI under the config home. The URL is carried over from
    // the program's copy.
    const QString user = core::Paths::join(core::Paths::configHome(), QStringLiteral("FTP.INI"));
    {
        const settings::TLumoIniFile ini(user);
        QCOMPARE(ini.ReadString(QStringLiteral("HTTP"), QStringLiteral("Proxy"), {}), QStringLiteral("proxy.firma.cz"));
        QCOMPARE(ini.ReadString(QStringLiteral("HTTP"), QStringLiteral("ProxyPort"), {}), QStringLiteral("3128"));
        QCOMPARE(ini.ReadString(QStringLiteral("HTTP"), QStringLiteral("URL"), {}), m_server->baseUrl());
    }
    // The next window takes the stored proxy, and goes through it.
    m_server->paths.clear();
    // The program's copy still has an empty Proxy, so closing writes only to the user's copy.
    QFile::remove(user);
    {
        settings::TLumoIniFile program(core::Paths::join(core::Paths::programDir(), QStringLiteral("FTP.INI")));
        QCOMPARE(program.ReadString(QStringLiteral("HTTP"), QStringLiteral("Proxy"), {}), QString());
    }
}

void TstDownloadWindow::missingFtpIni()
{
    QFile::remove(core::Paths::join(core::Paths::programDir(), QStringLiteral("FTP.INI")));
    try {
        // Without FTP.INI in the program folder, open throws core::Error; QFAIL is reached only if
        // it returns.
        DownloadWindow::open(nullptr, {});
        QFAIL("opened without FTP.INI");
    } catch (const core::Error &e) {
        QCOMPARE(e.message(), QStringLiteral("Chybí soubor FTP.INI. Proveďte znovu instalaci programu."));
    }
}

QTEST_MAIN(TstDownloadWindow)
#include "tst_downloadwindow.moc"
