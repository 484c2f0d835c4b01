#pragma once

#include "data/databaselocation.h"
#include "data/tdataeet.h"
#include "pgserver.h"
#include "settings/userstore.h"

#include <QTest>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace kasolka::testing {

// A company of its own for each test function: a fresh folder, per-user
// store and data module with the tables open, in a temporary data root.
// Make the fixture a member of the test object, open() it in init() and
// close() it in cleanup().
class CompanyFixture
{
public:
    // Points the data root and the per-user store at the temporary folder.
    CompanyFixture()
    {
        qputenv("KASOLKA_DATA_ROOT", m_root.path().toUtf8());
        qputenv("KASOLKA_CONFIG_HOME", (m_root.path() + QStringLiteral("/config")).toUtf8());
    }

    // A new company; `platceDPH` overrides the VAT payer setting of a new
    // company.
    void open(std::optional<bool> platceDPH = std::nullopt)
    {
        const int n = prepare();
        store = std::make_unique<settings::UserStore>(m_root.path() + QStringLiteral("/store%1.reg").arg(n));
        data = std::make_unique<data::TDataEET>();
        data->Store = store.get();
        data->LoadCompanySettings(folder);
        data->Settings.DataBase = name;
        if (platceDPH)
            data->Settings.PlatceDPH = *platceDPH;
        data->OpenCompany(folder);
    }

    // A new company's folder (and database) that nothing has opened yet;
    // returns its number.
    int prepare()
    {
        static int n = 0;
        name = QStringLiteral("FIRMA%1").arg(++n);
        folder = m_root.path() + u'/' + name;
        QDir().mkpath(folder);
        placeDatabase(folder);
        return n;
    }

    void close()
    {
        data.reset();
        store.reset();
    }

    QString name;
    QString folder;
    std::unique_ptr<settings::UserStore> store;
    std::unique_ptr<data::TDataEET> data;

    // The engine the tests run on: PostgreSQL when the environment variable
    // KASOLKA_TEST_ENGINE says "postgresql" (a throw-away server of the
    // test process holds a fresh database for each company), else SQLite.
    static bool onPostgreSQL()
    {
        return qEnvironmentVariable("KASOLKA_TEST_ENGINE").compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
    }

    // The test process's PostgreSQL server, started at the first call.
    static PgServer &postgres()
    {
        static PgServer server;
        if (!server.start())
            qFatal("PostgreSQL for the tests: %s", qPrintable(server.errorString()));
        return server;
    }

    // Points a new company folder at a fresh PostgreSQL database when the
    // tests run on PostgreSQL; nothing on SQLite.
    static void placeDatabase(const QString &companyFolder)
    {
        if (!onPostgreSQL())
            return;
        postgres().newCompanyDatabase().write(companyFolder);
    }

private:
    QTemporaryDir m_root;
};

} // namespace kasolka::testing
