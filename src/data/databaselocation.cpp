/*
 * Reads and writes the "databaze" section of a company folder's "eet.ini", which chooses between
 * SQLite and a PostgreSQL server. It also builds the libpq option string and the one-line
 * description used in messages. The password is never read from or written to that file.
 */
#include "databaselocation.h"

#include "core/error.h"
#include "core/paths.h"
#include "settings/tlumoinifile.h"

#include <QStringList>

namespace kasolka::data {

namespace {

QString iniFile(const QString &companyFolder)
{
    return core::Paths::join(companyFolder, QStringLiteral("eet.ini"));
}

// A value of libpq's "key=value" options: quoted when it holds a blank,
// a quote or a backslash.
QString optionValue(const QString &value)
{
    // An empty value, or one holding ';', is quoted as well. So an empty value becomes '' and a
    // value never runs into the next option of the ';'-joined string.
    if (!value.isEmpty() && !value.contains(u' ') && !value.contains(u'\'') && !value.contains(u'\\')
        && !value.contains(u';'))
        return value;
    // Backslashes are escaped before quotes, so the backslash added for a quote is not doubled.
    // For example, a\b becomes 'a\\b' and O'Neil becomes 'O\'Neil'.
    QString quoted = value;
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + quoted + u'\'';
}

} // namespace

DatabaseLocation DatabaseLocation::read(const QString &companyFolder)
{
    DatabaseLocation where;
    settings::TLumoIniFile ini(iniFile(companyFolder));
    const QString section = QString::fromLatin1(kSection);
    if (!ini.SectionExists(section))
        return where;
    // A missing key counts as SQLite. The name is matched without regard to case, so "postgresql"
    // is accepted.
    const QString engine = ini.ReadString(section, QStringLiteral("Stroj"), QStringLiteral("SQLite"));
    if (engine.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        where.engine = Engine::PostgreSQL;
    else if (engine.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) != 0)
        throw core::Error(QStringLiteral("Databázový stroj „%1“ v souboru „%2“ (oddíl [%3], klíč Stroj) program nezná; "
                                         "použijte SQLite nebo PostgreSQL.")
                              .arg(engine, iniFile(companyFolder), section));
    where.service = ini.ReadString(section, QStringLiteral("Sluzba"), QString());
    where.host = ini.ReadString(section, QStringLiteral("Server"), QString());
    where.port = ini.ReadInteger(section, QStringLiteral("Port"), 0);
    where.database = ini.ReadString(section, QStringLiteral("Databaze"), QString());
    where.user = ini.ReadString(section, QStringLiteral("Uzivatel"), QString());
    // For SQLite the server fields are read as well, and unused. A missing Port reads as 0,
    // libpq's default.
    return where;
}

void DatabaseLocation::write(const QString &companyFolder) const
{
    settings::TLumoIniFile ini(iniFile(companyFolder));
    const QString section = QString::fromLatin1(kSection);
    // The section is erased first, so a key left empty now does not keep an old value. For SQLite
    // nothing is written back, and read() then finds no section and falls back to SQLite.
    ini.EraseSection(section);
    if (isPostgreSQL()) {
        ini.WriteString(section, QStringLiteral("Stroj"), QStringLiteral("PostgreSQL"));
        const auto put = [&](const char *key, const QString &value) {
            // Empty values are left out, so on reading they stay empty and libpq fills them from
            // the service, the environment or its defaults.
            if (!value.isEmpty())
                ini.WriteString(section, QString::fromLatin1(key), value);
        };
        put("Sluzba", service);
        put("Server", host);
        if (port > 0)
            ini.WriteInteger(section, QStringLiteral("Port"), port);
        put("Databaze", database);
        put("Uzivatel", user);
    }
    ini.UpdateFile();
}

QString DatabaseLocation::connectOptions() const
{
    // connect_timeout is in seconds for libpq: an unreachable server fails after about 5 s instead
    // of waiting for the network to give up.
    QStringList options{QStringLiteral("connect_timeout=5"), QStringLiteral("application_name='Kasolka EET'")};
    if (!service.isEmpty())
        options << QStringLiteral("service=") + optionValue(service);
    return options.join(u';');
}

QString DatabaseLocation::describe() const
{
    if (!isPostgreSQL())
        return QStringLiteral("SQLite");
    QString text = QStringLiteral("PostgreSQL");
    // The database name is preferred to the service. For example, database "obchod", host
    // "pokladna1" and port 5432 give "PostgreSQL obchod na pokladna1:5432". With port 0 the
    // ":port" part is left out.
    if (!database.isEmpty())
        text += u' ' + database;
    else if (!service.isEmpty())
        text += QStringLiteral(" (služba %1)").arg(service);
    if (!host.isEmpty())
        text += QStringLiteral(" na ") + host + (port > 0 ? u':' + QString::number(port) : QString());
    return text;
}

} // namespace kasolka::data
