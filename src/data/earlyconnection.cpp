#include "data/earlyconnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QSqlDriver>
#include <QSqlDriverPlugin>
#include <QSqlQuery>
#include <QThread>

#include <memory>
#include <system_error>
#include <thread>

namespace kasolka::data {

namespace {

struct Pending
{
    QString folder;
    DatabaseLocation where;
    std::thread worker;
    // Set by the worker before it ends; read after the join.
    QSqlDriver *driver = nullptr;
    QSqlError error;
};

std::unique_ptr<Pending> pending;

// Qt's PostgreSQL driver from its plugin, the way QSqlDatabase finds it:
// the "sqldrivers" folder of the library paths. The plugin's object is
// shared with QSqlDatabase's own loading, which expects it in the main
// thread: it goes there as soon as it is made.
QSqlDriver *createDriver(const QStringList &libraryPaths, QThread *mainThread)
{
    for (const QString &path : libraryPaths) {
        const QDir drivers(path + QStringLiteral("/sqldrivers"));
        for (const QFileInfo &file : drivers.entryInfoList({QStringLiteral("*qsqlpsql*")}, QDir::Files)) {
            QPluginLoader loader(file.absoluteFilePath());
            QObject *instance = loader.instance();
            if (instance && instance->thread() == QThread::currentThread())
                instance->moveToThread(mainThread);
            if (auto *plugin = qobject_cast<QSqlDriverPlugin *>(instance))
                if (QSqlDriver *driver = plugin->create(QStringLiteral("QPSQL")))
                    return driver;
        }
    }
    return nullptr;
}

bool sameLocation(const DatabaseLocation &a, const DatabaseLocation &b)
{
    return a.engine == b.engine && a.service == b.service && a.host == b.host && a.port == b.port
           && a.database == b.database && a.user == b.user && a.password == b.password;
}

std::unique_ptr<Pending> finished()
{
    std::unique_ptr<Pending> p = std::move(pending);
    if (p && p->worker.joinable())
        p->worker.join();
    return p;
}

} // namespace

void EarlyConnection::begin(const QString &companyFolder, const DatabaseLocation &where, const QStringList &settings,
                            const QString &warmUp, const QVariantList &warmUpValues)
{
    discard();
    if (!where.isPostgreSQL())
        return;
    auto p = std::make_unique<Pending>();
    p->folder = QDir::cleanPath(companyFolder);
    p->where = where;
    Pending *state = p.get();
    QThread *mainThread = QThread::currentThread();
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    auto work = [state, mainThread, libraryPaths, settings, warmUp, warmUpValues] {
        QSqlDriver *driver = createDriver(libraryPaths, mainThread);
        if (!driver) {
            // No driver: the opening says so in its own words.
            return;
        }
        const DatabaseLocation &w = state->where;
        if (!driver->open(w.database, w.user, w.password, w.host, w.port > 0 ? w.port : -1, w.connectOptions())) {
            const QSqlError error = driver->lastError();
            delete driver;
            state->error = error.isValid() ? error
                                           : QSqlError(QStringLiteral("Spojení s databází se nepodařilo."), {},
                                                       QSqlError::ConnectionError);
            return;
        }
        for (const QString &statement : settings) {
            QSqlQuery q(driver->createResult());
            if (!q.exec(statement)) {
                // The opening connects as ever and says what is wrong.
                delete driver;
                return;
            }
        }
        if (!warmUp.isEmpty()) {
            // Only for its effect on the server; the opening reads it again.
            QSqlQuery q(driver->createResult());
            if (q.prepare(warmUp)) {
                for (const QVariant &value : warmUpValues)
                    q.addBindValue(value);
                if (q.exec())
                    while (q.next()) {
                    }
            }
        }
        driver->moveToThread(mainThread);
        state->driver = driver;
    };
    try {
        p->worker = std::thread(std::move(work));
    } catch (const std::system_error &) {
        return; // no thread: the opening connects as ever
    }
    pending = std::move(p);
}

EarlyConnection::Taken EarlyConnection::take(const QString &companyFolder, const DatabaseLocation &where)
{
    const std::unique_ptr<Pending> p = finished();
    if (!p)
        return {};
    if (p->folder != QDir::cleanPath(companyFolder) || !sameLocation(p->where, where)
        || (!p->driver && !p->error.isValid())) {
        delete p->driver;
        return {};
    }
    return {p->driver, true, p->error};
}

void EarlyConnection::discard()
{
    const std::unique_ptr<Pending> p = finished();
    if (p)
        delete p->driver;
}

} // namespace kasolka::data
