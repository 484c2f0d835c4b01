// "Převést firmu na PostgreSQL" from the main window: after the cashier's
// Yes the open company moves to an empty database of a throw-away server
// and the list shows it from there; a refused move leaves it on SQLite.

#include "../data/pgserver.h"
#include "app/mainwindow.h"
#include "app/salesgrid.h"
#include "app/startup.h"
#include "core/error.h"
#include "core/paths.h"
#include "data/databaselocation.h"
#include "data/tdataeet.h"
#include "settings/userstore.h"
#include "widgets/messageboxes.h"

#include <QAction>
#include <QDir>
#include <QTest>

using namespace kasolka;
using app::MainWindow;
using widgets::MessageBoxes;

// Each test gets a fresh data root, a fresh per-user store and a new TDataEET, while the
// PostgreSQL server in m_server is started once for the whole run.
class TstMainWindowConversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void movesTheOpenCompany();
    void refusedMoveKeepsSqlite();

private:
    std::unique_ptr<MainWindow> openWindowWithSales(int n);

    testing::PgServer m_server;
    std::unique_ptr<data::TDataEET> m_data;
    QStringList m_shown;
};

void TstMainWindowConversion::initTestCase()
{
    // If the server does not start, the whole run stops here with the server's own error text.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

void TstMainWindowConversion::init()
{
    // The data root and the store's key are both wiped, so no company or setting from an earlier
    // test is left; the data root is then made again.
    QDir(core::Paths::dataRoot()).removeRecursively();
    settings::UserStore::instance().deleteKey(QStringLiteral("\\Software"));
    app::Startup::ensureDataRoot();
    m_shown.clear();
    // Every box is recorded in m_shown and answered Yes, so the conversion's question is always
    // accepted.
    MessageBoxes::setResponder([this](MessageBoxes::Kind, const QString &, const QString &text, QString *) {
        m_shown << text;
        return true; // Yes, OK
    });
    m_data = std::make_unique<data::TDataEET>();
}

void TstMainWindowConversion::cleanup()
{
    // The responder is cleared before the data goes, so no box is answered into a released
    // fixture.
    MessageBoxes::setResponder({});
    m_data.reset();
}


std::unique_ptr<MainWindow> TstMainWindowConversion::openWindowWithSales(int n)
{
    // The window is built on m_data first; the sales "Tržba 1" … "Tržba n" are then posted through
    // the same TDataEET the window holds.
    auto window = std::make_unique<MainWindow>(*m_data, nullptr);
    for (int i = 0; i < n; ++i) {
        m_data->TableEET->append();
        m_data->TableEET->setValue(QStringLiteral("Text"), QStringLiteral("Tržba %1").arg(i + 1));
        m_data->TableEET->post();
    }
    return window;
}

void TstMainWindowConversion::movesTheOpenCompany()
{
    const auto window = openWindowWithSales(3);
    QVERIFY(window->actPrevodPostgreSQL->isVisible());
    const data::DatabaseLocation target = m_server.newCompanyDatabase();
    window->convertCompany(target);
    // Two texts, the question and the confirmation, because the responder said Yes.
    QCOMPARE(m_shown.size(), 2);
    QVERIFY2(m_shown[0].startsWith(QStringLiteral("Převést data firmy „DATA“ do databáze PostgreSQL")), qPrintable(m_shown[0]));
    QVERIFY2(m_shown[1].startsWith(QStringLiteral("Data firmy „DATA“ jsou převedena")), qPrintable(m_shown[1]));
    // After the move the connection runs on QPSQL, keeps all three sales, the grid shows them and
    // the current record is still the last one posted.
    QCOMPARE(m_data->ConnectionEET.dialect().driverName(), QStringLiteral("QPSQL"));
    QCOMPARE(m_data->TableEET->recordCount(), 3);
    QCOMPARE(window->Grid->model()->rowCount(), 3);
    QCOMPARE(m_data->TableEET->asString(QStringLiteral("Text")), QStringLiteral("Tržba 3"));
    // A second move is refused: the company is there already.
    window->actPrevodPostgreSQL->trigger();
    // The second move ends with this refusal.
    QCOMPARE(m_shown.constLast(), QStringLiteral("Firma „DATA“ už je v databázi PostgreSQL."));
}

void TstMainWindowConversion::refusedMoveKeepsSqlite()
{
    const auto window = openWindowWithSales(2);
    data::DatabaseLocation nowhere = m_server.newCompanyDatabase();
    // The server's location is kept but the database name is swapped, and the test expects the
    // move to fail on it.
    nowhere.database = QStringLiteral("neni_takova");
    QString error;
    // convertCompany reports the failure by throwing core::Error; without a throw error stays
    // empty and the check below fails.
    try {
        window->convertCompany(nowhere);
    } catch (const core::Error &e) {
        error = e.message();
    }
    QVERIFY2(!error.isEmpty(), "the move must fail");
    QCOMPARE(m_data->ConnectionEET.dialect().driverName(), QStringLiteral("QSQLITE"));
    // Both the live connection and the location stored at DataPath must still be SQLite.
    QVERIFY(!data::DatabaseLocation::read(m_data->Settings.DataPath).isPostgreSQL());
    QCOMPARE(m_data->TableEET->recordCount(), 2);
    QCOMPARE(window->Grid->model()->rowCount(), 2);
}

QTEST_MAIN(TstMainWindowConversion)
#include "tst_mainwindowconversion.moc"
