// The main window's sending against the real local EET service: F10, F9
// (send, then print), the connection test, and bulk sending with mixed
// outcomes and its stop. The company is set up for sending in the per-user
// store before the window opens, as the settings dialog leaves it, so the
// window finds sending on. Message boxes are answered by the MessageBoxes
// responder and recorded.
#include "../eet/eetservice.h"
#include "app/mainwindow.h"
#include "app/salesgrid.h"
#include "app/startup.h"
#include "core/czechtime.h"
#include "core/paths.h"
#include "data/tablemodel.h"
#include "data/tdataeet.h"
#include "eet/sendsale.h"
#include "settings/companysettings.h"
#include "settings/userstore.h"
#include "widgets/messageboxes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace kasolka;
using app::MainWindow;
using widgets::MessageBoxes;

namespace {

const QString kCompany = QStringLiteral("DATA");
const QString kNoPrinter = QStringLiteral("Není nainstalována žádná tiskárna");

struct Shown
{
    MessageBoxes::Kind kind;
    QString text;
    QString progress; // the bulk sending's label while the box showed
    QString fik;      // the current sale's FIK while the box showed
};

} // namespace

class TstMainWindowSending : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void f10RegistersTheSale();
    void f9SendsThenPrints_data();
    void f9SendsThenPrints();
    void f9FailedSendingDoesNotPrint();
    void connectionTest();
    void wrongPasswordNeverShown();
    void certificateAboutToEndWarnedOnceADay();
    void bulkSendingWithMixedOutcomes();
    void bulkStopDuringTheSecondSale();

private:
    // Sales "1" … "n" of 121 Kč, one a minute, the newest last; the company
    // set up to send with the service's certificate, waiting `timeout`
    // seconds. `stored` gives sales whose request is written ahead with
    // another till number (a scenario of the service), as a sending that
    // ended with the program before the request left.
    void seed(int n, int timeout, const QHash<QString, QString> &stored = {});
    std::unique_ptr<MainWindow> openWindow();
    void markAll();
    bool gotoSale(const QString &cislo);
    QString valueOf(const QString &cislo, const char *column);
    QStringList texts() const;

    testing::EetService m_service;
    QString m_p12;
    std::unique_ptr<data::TDataEET> m_data;
    MainWindow *m_window = nullptr;
    QList<Shown> m_shown;
};

void TstMainWindowSending::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    m_p12 = m_service.issueTaxpayer(QStringLiteral("CZ00000019"), QStringLiteral("heslo"));
    QVERIFY2(!m_p12.isEmpty(), qPrintable(m_service.errorString()));
    qputenv("KASOLKA_EET_URL", m_service.url().toEncoded());
    qputenv("KASOLKA_EET_CA", QFile::encodeName(m_service.caFile()));
}

void TstMainWindowSending::init()
{
    QDir(core::Paths::dataRoot()).removeRecursively();
    settings::UserStore::instance().deleteKey(QStringLiteral("\\Software"));
    app::Startup::ensureDataRoot();
    m_shown.clear();
    MessageBoxes::setResponder([this](MessageBoxes::Kind kind, const QString &, const QString &text, QString *) {
        Shown shown{kind, text, QString(), QString()};
        if (m_window) {
            if (const auto *progress = m_window->findChild<QProgressDialog *>())
                shown.progress = progress->labelText();
            if (m_data->TableEET->isOpen())
                shown.fik = m_data->TableEET->asString(QStringLiteral("FIK"));
        }
        m_shown.append(shown);
        return true;
    });
    m_data = std::make_unique<data::TDataEET>();
}

void TstMainWindowSending::cleanup()
{
    MessageBoxes::setResponder({});
    m_window = nullptr;
    m_data.reset();
}

void TstMainWindowSending::seed(int n, int timeout, const QHash<QString, QString> &stored)
{
    QVERIFY(QDir().mkpath(core::Paths::companyFolder(kCompany)));
    app::Startup::openCompany(*m_data, kCompany);
    data::Table *t = m_data->TableEET;
    for (int i = 1; i <= n; ++i) {
        t->append();
        t->setValue(QStringLiteral("Cislo"), QString::number(i));
        t->setValue(QStringLiteral("Datum"), core::pragueNow().addSecs(60 * (i - n - 1)));
        t->setValue(QStringLiteral("Text"), QStringLiteral("Zboží %1").arg(i));
        t->setMoney(QStringLiteral("Celkem"), core::Money::fromUnits(121));
        t->setMoney(QStringLiteral("Zaklad1"), core::Money::fromUnits(121));
        t->setMoney(QStringLiteral("DPH1"), core::Money::fromUnits(21));
        t->post();
    }
    m_data->CloseCompany();

    settings::UserStore &store = settings::UserStore::instance();
    const QString key = settings::companyKey(kCompany);
    store.writeString(key, QStringLiteral("DIC"), QStringLiteral("CZ00000019"));
    store.writeInteger(key, QStringLiteral("Provozovna"), 11);
    store.writeString(key, QStringLiteral("Pokladna"), QStringLiteral("1"));
    store.writeInteger(key, QStringLiteral("Timeout"), timeout);
    store.writeString(key, QStringLiteral("CertPath"), m_p12);
    store.writeString(key, QStringLiteral("Psw2"), QString::fromLatin1(QByteArrayLiteral("heslo").toBase64()));

    if (stored.isEmpty())
        return;
    app::Startup::openCompany(*m_data, kCompany);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        QVERIFY(m_data->TableEET->locate(QStringLiteral("Cislo"), it.key()));
        m_data->Settings.Pokladna = it.value();
        eet::SaleSending sending(*m_data, {});
        QVERIFY(sending.prepare());
    }
    m_data->CloseCompany();
}

std::unique_ptr<MainWindow> TstMainWindowSending::openWindow()
{
    auto window = std::make_unique<MainWindow>(*m_data, nullptr);
    m_window = window.get();
    QCoreApplication::processEvents();
    return window;
}

void TstMainWindowSending::markAll()
{
    QItemSelectionModel *selection = m_window->Grid->selectionModel();
    selection->clearSelection();
    for (int row = 0; row < m_window->Grid->model()->rowCount(); ++row)
        selection->select(m_window->Grid->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool TstMainWindowSending::gotoSale(const QString &cislo)
{
    m_data->TableEET->refresh();
    return m_data->TableEET->locate(QStringLiteral("Cislo"), cislo);
}

QString TstMainWindowSending::valueOf(const QString &cislo, const char *column)
{
    if (!gotoSale(cislo))
        return QStringLiteral("(no sale %1)").arg(cislo);
    return m_data->TableEET->asString(QString::fromLatin1(column));
}

QStringList TstMainWindowSending::texts() const
{
    QStringList list;
    for (const Shown &s : m_shown)
        list << s.text;
    return list;
}

// F10 in the list registers the current sale: its FIK is stored, nothing is
// shown, and sending it again is no longer offered.
void TstMainWindowSending::f10RegistersTheSale()
{
    seed(2, 5);
    const auto window = openWindow();
    QVERIFY(!m_data->SendingSuspended);
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("Cislo")), QStringLiteral("2"));

    QTest::keyClick(window->Grid, Qt::Key_F10);
    QCOMPARE(texts(), QStringList());
    QCoreApplication::processEvents();
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("Cislo")), QStringLiteral("2"));
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("FIK")).size(), 39);
    // The actions are hidden ones, never enabled in Qt's eyes: what counts
    // is that they no longer do anything.
    int triggered = 0;
    connect(window->actOdeslat, &QAction::triggered, this, [&] { ++triggered; });
    connect(window->actOdeslatTisk, &QAction::triggered, this, [&] { ++triggered; });
    QTest::keyClick(window->Grid, Qt::Key_F10);
    QTest::keyClick(window->Grid, Qt::Key_F9);
    window->actOdeslat->trigger();
    QCOMPARE(triggered, 0);
    QCOMPARE(texts(), QStringList());
    QVERIFY(valueOf(QStringLiteral("1"), "FIK").isEmpty());
}

// F9 sends the sale and then prints it by the print mode. Without a printer
// here the print step says so, after the FIK was stored: the print ran
// after the sending, on the registered sale. A rejected sale prints too.
void TstMainWindowSending::f9SendsThenPrints_data()
{
    QTest::addColumn<int>("tiskarna");
    QTest::addColumn<QString>("pokladna");
    QTest::addColumn<QStringList>("before"); // shown before the print's message
    QTest::addColumn<bool>("registered");

    QTest::newRow("A4, accepted") << 0 << "1" << QStringList() << true;
    QTest::newRow("text receipt, accepted") << 1 << "1" << QStringList() << true;
    QTest::newRow("80 mm, accepted") << 2 << "1" << QStringList() << true;
    QTest::newRow("rejected: said, then printed")
        << 0 << "scenar:reject:4" << QStringList{QStringLiteral("Odeslání skončilo s chybou číslo 4: Neplatny podpis SOAP zpravy")}
        << false;
}

void TstMainWindowSending::f9SendsThenPrints()
{
    QFETCH(int, tiskarna);
    QFETCH(QString, pokladna);
    QFETCH(QStringList, before);
    QFETCH(bool, registered);
    seed(1, 5);
    settings::UserStore::instance().writeString(settings::companyKey(kCompany), QStringLiteral("Pokladna"), pokladna);
    const auto window = openWindow();
    m_data->Settings.Tiskarna = tiskarna;
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    QTest::keyClick(window->Grid, Qt::Key_F9);
    QCOMPARE(m_shown.size(), before.size() + 1);
    for (qsizetype i = 0; i < before.size(); ++i)
        QCOMPARE(m_shown[i].text, before[i]);
    const Shown &print = m_shown.last();
    QCOMPARE(print.kind, MessageBoxes::Kind::Error);
    QVERIFY2(print.text.startsWith(kNoPrinter), qPrintable(print.text));
    QCOMPARE(print.fik.isEmpty(), !registered);
    QCOMPARE(valueOf(QStringLiteral("1"), "FIK").isEmpty(), !registered);
    QCOMPARE(valueOf(QStringLiteral("1"), "BKP").size(), 44);
}

// An error of the sending itself (here the company's database refuses to
// write the sale) ends F9 with the error box: nothing is printed and the
// sale keeps what it held.
void TstMainWindowSending::f9FailedSendingDoesNotPrint()
{
    seed(1, 5);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(core::Paths::join(core::Paths::companyFolder(kCompany), QStringLiteral("KasolkaEET.sqlite")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("CREATE TRIGGER refused BEFORE UPDATE ON PokladnaEET "
                                       "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")),
                 qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    const auto window = openWindow();
    QVERIFY(!m_data->SendingSuspended);
    window->actOdeslatTisk->trigger();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::Error);
    QVERIFY2(!m_shown[0].text.startsWith(kNoPrinter), qPrintable(m_shown[0].text));
    QCOMPARE(valueOf(QStringLiteral("1"), "BKP"), QString());
    QCOMPARE(valueOf(QStringLiteral("1"), "FIK"), QString());
}

// "Ověřit funkčnost odesílání": the service's verification answer on the
// current sale, which stays as it was.
void TstMainWindowSending::connectionTest()
{
    seed(1, 5);
    const auto window = openWindow();
    window->actOvereni->trigger();
    QCOMPARE(texts(), QStringList{QStringLiteral("Ověření skončilo se stavem číslo 0: Datovou zpravu evidovane trzby "
                                                 "v overovacim modu se podarilo zpracovat")});
    QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::Message);
    for (const char *column : {"FIK", "BKP", "XML"})
        QCOMPARE(valueOf(QStringLiteral("1"), column), QString());
}

// A wrong certificate password: the cashier reads why the sale did not go,
// and neither that message nor anything the program logs holds the
// password.
void TstMainWindowSending::wrongPasswordNeverShown()
{
    const QString password = QStringLiteral("Vrba-u-potoka-77");
    seed(1, 5);
    settings::UserStore::instance().writeString(settings::companyKey(kCompany), QStringLiteral("Psw2"),
                                                QString::fromLatin1(password.toUtf8().toBase64()));
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { logged << text; });
    {
        const auto window = openWindow();
        QCOMPARE(m_data->Settings.Heslo, password);
        window->actOdeslat->trigger();
        window->actOvereni->trigger();
    }
    qInstallMessageHandler(previous);
    QCOMPARE(m_shown.size(), 2);
    for (const Shown &shown : std::as_const(m_shown)) {
        QVERIFY2(shown.text.startsWith(QStringLiteral("Nastala chyba před voláním webové služby - ")),
                 qPrintable(shown.text));
        QVERIFY2(!shown.text.contains(password), qPrintable(shown.text));
    }
    for (const QString &line : std::as_const(logged))
        QVERIFY2(!line.contains(password), qPrintable(line));
    QCOMPARE(valueOf(QStringLiteral("1"), "FIK"), QString());
}

// A certificate that ends in 10 days: the first F10 of the day names its
// last day before the sale goes, the next one says nothing; the day is kept
// in the company's key.
void TstMainWindowSending::certificateAboutToEndWarnedOnceADay()
{
    const QString p12 = m_service.issueTaxpayer(QStringLiteral("CZ00000019"), QStringLiteral("heslo"), 10);
    QVERIFY2(!p12.isEmpty(), qPrintable(m_service.errorString()));
    seed(2, 5);
    const QString key = settings::companyKey(kCompany);
    settings::UserStore::instance().writeString(key, QStringLiteral("CertPath"), p12);
    const auto window = openWindow();
    const QDate lastDay = core::pragueWallTime(QDateTime::currentDateTimeUtc().addDays(10)).date();

    window->actOdeslat->trigger();
    QCOMPARE(texts(), QStringList{QStringLiteral("Platnost certifikátu pro EET končí %1. Včas si vyžádejte nový certifikát.")
                                      .arg(lastDay.toString(QStringLiteral("d.M.yyyy")))});
    QCOMPARE(m_shown[0].fik, QString()); // said before the sale went
    QCOMPARE(valueOf(QStringLiteral("2"), "FIK").size(), 39);
    QCOMPARE(settings::UserStore::instance().readStringDef(key, QStringLiteral("DotazCertifikat"), QString()),
             core::pragueNow().date().toString(Qt::ISODate));

    m_shown.clear();
    QVERIFY(gotoSale(QStringLiteral("1")));
    window->actOdeslat->trigger();
    QCOMPARE(texts(), QStringList());
    QCOMPARE(valueOf(QStringLiteral("1"), "FIK").size(), 39);
}

// Three marked sales: "1" accepted, "2" rejected with code 4 (its stored
// request carries the till number that asks the service for it), "3" not
// answered within the one second the company waits. The cashier reads the
// question, one message for each sale that did not register while the
// progress names it, and the end.
void TstMainWindowSending::bulkSendingWithMixedOutcomes()
{
    seed(3, 1, {{QStringLiteral("2"), QStringLiteral("scenar:reject:4")},
                {QStringLiteral("3"), QStringLiteral("scenar:delay:3000")}});
    const auto window = openWindow();
    const QString lateBkp = valueOf(QStringLiteral("3"), "BKP");
    QCOMPARE(lateBkp.size(), 44);
    markAll();
    window->actHromadneOdeslani->trigger();

    QCOMPARE(texts(), (QStringList{QStringLiteral("Funkce odešle označené tržby, mám pokračovat?"),
                                   QStringLiteral("Odeslání skončilo s chybou číslo 4: Neplatny podpis SOAP zpravy"),
                                   QStringLiteral("Byla překročena maximální doba odezvy."),
                                   QStringLiteral("Odesílání skončilo.")}));
    QCOMPARE(m_shown[1].progress, QStringLiteral("Odesílám 2 z 3"));
    QCOMPARE(m_shown[2].progress, QStringLiteral("Odesílám 3 z 3"));

    data::Table &t = *m_data->TableEET;
    QVERIFY(gotoSale(QStringLiteral("1")));
    QCOMPARE(t.asString(QStringLiteral("FIK")).size(), 39);
    QVERIFY(!t.isNull(QStringLiteral("DatumPrijeti")));
    QCOMPARE(t.asBoolean(QStringLiteral("PrvniZaslani")), false);

    QVERIFY(gotoSale(QStringLiteral("2")));
    QCOMPARE(t.asString(QStringLiteral("FIK")), QString());
    QVERIFY(!t.isNull(QStringLiteral("DatumOdmitnuti")));
    QCOMPARE(t.asBoolean(QStringLiteral("PrvniZaslani")), false);
    QVERIFY(t.asString(QStringLiteral("XML")).contains(QStringLiteral("id_pokl=\"scenar:reject:4\"")));

    QVERIFY(gotoSale(QStringLiteral("3")));
    QCOMPARE(t.asString(QStringLiteral("FIK")), QString());
    QVERIFY(t.isNull(QStringLiteral("DatumOdmitnuti")));
    QCOMPARE(t.asBoolean(QStringLiteral("PrvniZaslani")), false);
    QCOMPARE(t.asString(QStringLiteral("BKP")), lateBkp);
    QVERIFY(t.asString(QStringLiteral("XML")).contains(QStringLiteral("id_pokl=\"scenar:delay:3000\"")));
    QVERIFY(!m_data->SaleEditable());
}

// "Zastavit" pressed while sale 2 of 3 waits for its answer: sale 2 is
// still registered, sale 3 is not touched, and the run ends as usual.
void TstMainWindowSending::bulkStopDuringTheSecondSale()
{
    seed(3, 10, {{QStringLiteral("2"), QStringLiteral("scenar:delay:1500")}});
    const auto window = openWindow();
    markAll();
    QString pressedAt;
    QTimer press;
    press.setInterval(20);
    connect(&press, &QTimer::timeout, this, [&] {
        auto *progress = window->findChild<QProgressDialog *>();
        if (!progress || progress->labelText() != QStringLiteral("Odesílám 2 z 3"))
            return;
        press.stop();
        for (QPushButton *button : progress->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Zastavit")) {
                pressedAt = progress->labelText();
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    });
    press.start();
    window->actHromadneOdeslani->trigger();
    press.stop();

    QCOMPARE(pressedAt, QStringLiteral("Odesílám 2 z 3"));
    QCOMPARE(texts(), (QStringList{QStringLiteral("Funkce odešle označené tržby, mám pokračovat?"),
                                   QStringLiteral("Odesílání skončilo.")}));
    QCOMPARE(valueOf(QStringLiteral("1"), "FIK").size(), 39);
    QCOMPARE(valueOf(QStringLiteral("2"), "FIK").size(), 39);
    for (const char *column : {"FIK", "BKP", "PKP", "XML", "DatumOdeslani"})
        QCOMPARE(valueOf(QStringLiteral("3"), column), QString());
    QVERIFY(gotoSale(QStringLiteral("3")));
    QCOMPARE(m_data->TableEET->asBoolean(QStringLiteral("PrvniZaslani")), true);
}

QTEST_MAIN(TstMainWindowSending)
#include "tst_mainwindowsending.moc"
