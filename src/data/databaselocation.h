#pragma once

#include <QString>

namespace kasolka::data {

// Where a company's database lives, from section "databaze" of the
// company folder's "eet.ini":
//
//   [databaze]
//   Stroj=PostgreSQL      ; "SQLite" (also when the section is missing)
//   Sluzba=kasolka        ; a service of pg_service.conf, or:
//   Server=pokladna1      ; host name, address or socket folder
//   Port=5432
//   Databaze=obchod
//   Uzivatel=pokladna
//
// SQLite keeps the company in the file KasolkaEET.sqlite of its folder.
// A PostgreSQL company is reached with libpq's own conventions: the values
// not given here come from the service, the PG* environment variables and
// libpq's defaults, the password from ~/.pgpass (or PGPASSFILE).
struct DatabaseLocation
{
    enum class Engine { SQLite, PostgreSQL };

    Engine engine = Engine::SQLite;
    QString service;
    QString host;
    int port = 0; // 0: libpq's default
    QString database;
    QString user;
    // Given when the server wants one that libpq's own places (~/.pgpass,
    // PGPASSWORD) do not have: asked once and kept in the per-user store,
    // never written into "eet.ini".
    QString password;

    static constexpr const char *kSection = "databaze";

    bool isPostgreSQL() const { return engine == Engine::PostgreSQL; }

    // Reads the company folder's "eet.ini"; a missing file or section is
    // SQLite. Throws core::Error (Czech) for an engine it does not know.
    static DatabaseLocation read(const QString &companyFolder);
    // Writes the section (SQLite: removes it). Throws core::Error when the
    // file cannot be written.
    void write(const QString &companyFolder) const;

    // libpq's connection options beyond host, port, database and user, for
    // Qt's driver ("service=…;connect_timeout=…").
    QString connectOptions() const;
    // "PostgreSQL obchod na pokladna1:5432", for messages.
    QString describe() const;
};

} // namespace kasolka::data
