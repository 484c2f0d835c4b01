#pragma once

#include <QString>
#include <QStringList>

namespace kasolka::settings {
class UserStore;
}

namespace kasolka::widgets {

// The remembered sort order of a list window ("RazeniCenik", "RazeniSklad"):
// the index of the sort box's entry, an integer in the company's key of the
// per-user store. A company that never stored it (or stored a value of
// another kind) takes the value from the section "eet" of the "eet.ini" in
// its folder under the data root, or 0.
class ListSortSetting
{
public:
    ListSortSetting(settings::UserStore &store, const QString &company, const QString &valueName);

    // Opens the company's key, creating it when missing. Throws core::Error
    // "Nepodařilo se otevřít registr" when it cannot be opened or created.
    int read() const;
    // Writes the store and the folder's "eet.ini" (section "eet"), which
    // a company's backup carries; throws core::Error when either fails.
    void write(int index) const;

    // The index tag of a sort box entry; empty for an index outside the
    // list, which leaves the order as it is.
    static QString tagFor(int index, const QStringList &tags);

private:
    QString openKey() const;

    settings::UserStore &m_store;
    QString m_company;
    QString m_name;
};

} // namespace kasolka::widgets
