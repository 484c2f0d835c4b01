#pragma once

#include <QString>

namespace kasolka::core {

// Where the program keeps things. Each place can be moved by an environment
// variable, so tests and benchmarks run in temporary folders:
//   KASOLKA_DATA_ROOT    company folders, "BACKUP" and the global "eet.ini"
//                        (default: the user's XDG data folder + "KasolkaEET")
//   KASOLKA_CONFIG_HOME  the per-user settings store
//                        (default: the user's XDG config folder + "KasolkaEET")
//   KASOLKA_PROGRAM_DIR  "FTP.INI", the help page, "upgrade.ini"
//                        (default: the executable's folder)
// Every folder returned ends with "/".
class Paths
{
public:
    static QString dataRoot();
    static QString configHome();
    static QString programDir();

    // The folder of a company: data root + name + "/".
    static QString companyFolder(const QString &company);

    // The "FTP.INI" that is read: the user's copy in the config folder,
    // where the program writes (the proxy of the update window), when it
    // exists; else the one beside the program.
    static QString ftpIni();

    // Joins a folder and a file name with exactly one "/".
    static QString join(const QString &folder, const QString &name);
};

} // namespace kasolka::core
