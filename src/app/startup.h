#pragma once

#include <QString>

namespace kasolka::data {
class TDataEET;
}
namespace kasolka::settings {
struct CompanySettings;
class UserStore;
}

namespace kasolka::app {

// The steps of starting and ending the program that need no window.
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

    // "1.62" from 1, 6 and 2: the release is written right after the
    // minor number, as the program has always shown its version.
    static QString versionText(int major, int minor, int release);
    // "Verze 3.05.12" from 3, 0, 5 and 12.
    static QString aboutVersionText(int major, int minor, int release, int build);

    // "Kasolka EET verze 1.62" from 1, 6 and 2; without arguments from the
    // program's version.
    static QString mainCaption(int major, int minor, int release);
    static QString mainCaption();
    // "Verze 1.62.81" from the program's version.
    static QString aboutVersion();

    // The state kept for the next start: "DataBase" under the global key,
    // then "DPHButton" and "Zadani" under the current company's key. Throws
    // "Nepodařilo se otevřít registr" when a key cannot be opened; what was
    // written before stays written, the rest is not written.
    static void writeExitState(const settings::CompanySettings &settings, settings::UserStore &store);
};

} // namespace kasolka::app
