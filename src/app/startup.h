#pragma once

#include <QString>

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::app {

// The steps of starting the program that need no window.
class Startup
{
public:
    // The global key of the per-user store.
    static QString globalKey();

    // On a machine where the data root does not exist yet, makes it with
    // the default company folder "DATA", as an installer would.
    static void ensureDataRoot();

    // The current company: the stored "DataBase" when the store has it,
    // else "DataBase" of section "data" of the data root's "eet.ini",
    // else "DATA". Throws "Nepodařilo se otevřít registr" when the global
    // key cannot be opened.
    static QString currentCompany();

    // Loads the company's settings into the data module and opens its
    // tables; the data module's "DataBase" becomes the company's name.
    static void openCompany(data::TDataEET &dataModule, const QString &company);

    // "Kasolka EET verze 1.62" from the program's version.
    static QString mainCaption();
};

} // namespace kasolka::app
