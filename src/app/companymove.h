#pragma once

#include "data/databaselocation.h"

#include <QString>
#include <QStringList>

namespace kasolka::app {

// Moving a company to PostgreSQL from the command line, for a dealer
// setting up a shop's tills from a script or over a remote shell:
//
//   kasolka -PREVOD:FIRMA -SLUZBA:kasolka
//   kasolka -PREVOD:FIRMA -SERVER:pokladna1 -PORT:5432 -DATABAZE:obchod -UZIVATEL:pokladna
//
// The switches are written like the batch's ("-" or "/", any letter case)
// and named as the keys of the company's section "databaze" of "eet.ini".
// The password comes from libpq's own places (~/.pgpass, PGPASSFILE,
// PGPASSWORD). The move is the one of the menu: one transaction, compared
// afterwards, the SQLite file left as it was.
class CompanyMove
{
public:
    struct Request
    {
        // "PREVOD:" is on the command line.
        bool requested = false;
        QString company;
        data::DatabaseLocation target;
        // Why the move cannot start (Czech); empty when it can.
        QString problem;
    };

    static Request parse(const QStringList &arguments);

    // Moves the company of the data root; progress goes to standard error
    // every tenth, the outcome to standard output (0) or to standard error
    // (1). Refused while the program runs for this user: its open company
    // would go on writing into the file. `instanceSocket` is the running
    // program's single-instance socket. Under a QCoreApplication.
    static int run(const Request &request, const QString &instanceSocket);

    // The start carries "PREVOD:".
    static bool requested(int argc, char *argv[]);
    // The whole process of such a start: Qt without a display, run() with
    // the socket of the program beside this one, its exit code.
    static int main(int argc, char *argv[]);
};

} // namespace kasolka::app
