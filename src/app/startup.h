#pragma once

#include <QHash>
#include <QString>

class QProcessEnvironment;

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

    // Why the program cannot show its windows, as a Czech sentence for the
    // terminal; empty when it can. Checked before Qt is started, which
    // would abort without a word a cashier understands: the platform is
    // X11 (QT_QPA_PLATFORM unset or "xcb") and neither DISPLAY nor
    // WAYLAND_DISPLAY names a display.
    static QString displayProblem(const QProcessEnvironment &environment);

    // Locale variables to set before Qt starts, so that a system without
    // regional settings (the C or POSIX locale, or none) shows dates,
    // numbers and Qt's own dialogs in Czech. Qt reads LC_ALL, then the
    // category's variable, then LANG; only categories that end at a C
    // locale are set. Empty when the user chose a locale.
    static QHash<QString, QString> czechLocaleEnvironment(const QProcessEnvironment &environment);
    // Sets those variables (after the C library took the user's settings:
    // where it has no Czech locale installed, Qt's later call then keeps
    // these instead of falling back to plain ASCII). Before Qt starts.
    static void useCzechWithoutRegionalSettings();
    // Numbers typed in and read from files follow the user's regional
    // settings; without any they are the Czech ones. After Qt starts.
    static void useCzechNumbersWithoutRegionalSettings();

    // The first start: a data root that does not exist yet, or exists with
    // nothing in it (made by an installer or by hand), gets the default
    // company folder "DATA". A root with anything in it is left alone.
    // Throws core::Error with a Czech text when the folder cannot be made,
    // CompanyList::readOnlyRootText when the root cannot be written.
    static void ensureDataRoot();

    // Which company to open when the program starts on `wanted`.
    struct CompanyChoice
    {
        enum class Kind {
            Wanted, // its folder exists: open it
            Other,  // its folder is missing: open `company`, the first in the company box
            None,   // no company folder at all: offer to create "DATA"
        };
        Kind kind = Kind::Wanted;
        QString company; // the company to open (Wanted, Other) or to create (None)
        QString wanted;

        // What the cashier is told (Other) or asked (None).
        QString text() const;
    };
    static CompanyChoice chooseCompany(const QString &wanted);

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
    // then "DPHButton" and "Zadani" under the current company's key and in
    // its folder's "eet.ini". Throws "Nepodařilo se otevřít registr" when a
    // key cannot be opened, the file's error when it cannot be written; what
    // was written before stays written, the rest is not written.
    static void writeExitState(const settings::CompanySettings &settings, settings::UserStore &store);
};

} // namespace kasolka::app
