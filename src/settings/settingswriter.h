#pragma once

#include "settings/companysettings.h"

#include <QString>
#include <QStringList>

namespace kasolka::settings {

// What the settings dialog reads, writes and reloads, without its widgets.
// The company is `DataBase` of the settings given, its folder `DataPath`.
// GUI thread only, like the store.
class SettingsWriter
{
public:
    // The store names of the values the dialog writes, in the order it
    // writes them: the company's identification, EET, printing, VAT rates,
    // the next document number, then the folders and the footer.
    static const QStringList &dialogValues();
    // The values reloaded into the data module's copies after OK.
    static const QStringList &reloadedValues();

    // The values the dialog shows, starting from the data module's copies.
    // A key that holds "Timeout" gives every value of dialogValues(), each
    // with its missing-value default, so a key filled by an older version
    // (without "LevyOkraj", without a setting added later) still opens;
    // the password is "Psw2" decoded, or the older "Psw". A key without
    // "Timeout" takes section "eet" of the folder's "eet.ini" with the
    // copies as defaults (the password without "Psw2" and "Psw" in the file
    // is the copy's).
    //
    // Throws core::Error with kRegistryOpenFailed when the key cannot be
    // opened or created, or the store's own error when it cannot be read.
    static CompanySettings read(const CompanySettings &copies, UserStore &store);

    // Writes dialogValues() of `values` into the company's key in one
    // atomic write: all of them or, when it throws, none. Throws core::Error
    // with kRegistryOpenFailed when the key cannot be opened or created, or
    // the store's own error when the store cannot be saved.
    static void write(const CompanySettings &values, UserStore &store);

    // Reloads the copies from the company's key as the dialog wrote it:
    // reloadedValues() with their missing-value defaults, the password from
    // "Psw2" alone (a password cleared in the dialog stays empty for this
    // run), "CenySDPH" true. "DataPath", "DataBase", the proxy and the sale
    // window's "DPHButton" and "Zadani" stay as they are. "VybratTiskarnu"
    // stays true for the run once it was: the receipt printer chosen in this
    // run keeps printing the page layouts. Throws like read(); `copies` is
    // then unchanged.
    static void reload(CompanySettings &copies, UserStore &store);

    // The message for a VAT payer's rate field whose text is no whole
    // number from 1 to 99, naming the field by its `label`; empty text when
    // the rate is fine.
    static QString vatRateProblem(const QString &label, const QString &text);

    // The warning for a taxpayer's DIČ that is empty, not "CZ" followed by
    // 8 to 10 digits, or the EET playground's test DIČ; empty text for a
    // DIČ that looks like the shopkeeper's own.
    static QString dicWarning(const QString &dic);

    // The test DIČ of the EET playground, the new-company default.
    static constexpr QStringView kTestDic = u"CZ1212121218";

private:
    static QString openKey(const CompanySettings &s, UserStore &store);
};

} // namespace kasolka::settings
