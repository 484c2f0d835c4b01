/*
 * Reads and writes one integer in two places: the company's key of the user store, and "eet.ini"
 * in the company folder. read() prefers the store and falls back to the file; write() writes both,
 * the store first. Both start with openKey(), so every store error reaches the caller as the
 * single registry message.
 */
#include "widgets/listsortsetting.h"

#include "core/error.h"
#include "core/paths.h"
#include "settings/companysettings.h"
#include "settings/tlumoinifile.h"
#include "settings/userstore.h"

namespace kasolka::widgets {

ListSortSetting::ListSortSetting(settings::UserStore &store, const QString &company, const QString &valueName)
    : m_store(store)
    , m_company(company)
    , m_name(valueName)
{
}

QString ListSortSetting::openKey() const
{
    const QString key = settings::companyKey(m_company);
    try {
        // An empty company name counts as a failure to open. It is thrown into the catch below, so
        // it ends as the same message.
        if (m_company.isEmpty())
            throw core::Error(QString());
        m_store.createKey(key);
    } catch (const core::Error &) {
        throw core::Error(settings::kRegistryOpenFailed.toString());
    }
    return key;
}

int ListSortSetting::read() const
{
    const QString key = openKey();
    // Only an integer value counts; a missing value, or one of another kind, falls through to the
    // file.
    if (m_store.valueKind(key, m_name) == settings::ValueKind::Integer)
        return m_store.readInteger(key, m_name);
    // The older settings file of the company folder.
    const settings::TLumoIniFile ini(core::Paths::join(core::Paths::companyFolder(m_company), QStringLiteral("eet.ini")));
    // Zero when the file does not hold the value either.
    return ini.ReadInteger(QStringLiteral("eet"), m_name, 0);
}

void ListSortSetting::write(int index) const
{
    const QString key = openKey();
    try {
        // A store failure throws before the file is touched.
        m_store.writeInteger(key, m_name, index);
    } catch (const core::Error &) {
        throw core::Error(settings::kRegistryOpenFailed.toString());
    }
    // The company's settings travel with its folder (its backup) too.
    settings::TLumoIniFile ini(core::Paths::join(core::Paths::companyFolder(m_company), QStringLiteral("eet.ini")));
    ini.WriteInteger(QStringLiteral("eet"), m_name, index);
    ini.UpdateFile();
}

QString ListSortSetting::tagFor(int index, const QStringList &tags)
{
    // Any index outside the list, a negative one included, gives an empty tag.
    return index >= 0 && index < tags.size() ? tags[index] : QString();
}

} // namespace kasolka::widgets
