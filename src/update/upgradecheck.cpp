/*
 * Helpers of the update window: the fixed list of downloads, the local version in the server's
 * form, the saved version file, the status line, the progress value and the file paths.
 * readVersionFile() takes one hash for each entry of downloadEntries(), so an entry's index is
 * also the index of its hash. downloadFolder() makes and restricts its folder on each call, and
 * throws when it cannot.
 */
#include "upgradecheck.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/version.h"
#include "settings/tlumoinifile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace kasolka::update {

const QList<DownloadEntry> &downloadEntries()
{
    // Built once, on the first call. Order matters: mainButtonCaption() and the "SHA256_<n>" keys
    // both go by index.
    static const QList<DownloadEntry> entries = {
        {QStringLiteral("Nová verze programu"), QStringLiteral("W9XUPG/"), false},
        {QStringLiteral("Dokumentace (.DOC)"), QStringLiteral("DOKUMENTACE/"), true},
        {QStringLiteral("Dokumentace (.PDF)"), QStringLiteral("DOKUMENTACE/"), true},
        {QStringLiteral("Tabulka"), QStringLiteral("W9XUPG/"), false},
        {QStringLiteral("Archivace"), QStringLiteral("W9XUPG/"), false},
    };
    return entries;
}

QString mainButtonCaption(int entry)
{
    // An index outside the list, such as -1 for no selection, gets the install caption.
    const bool document = entry >= 0 && entry < downloadEntries().size() && downloadEntries()[entry].opensDocument;
    return document ? QStringLiteral("Stažení a zobrazení") : QStringLiteral("Stažení a instalace");
}

QString localVersionText(int major, int minor, int release)
{
    // Minor and release are joined with no separator: 2, 1, 3 gives "2.13".
    return QStringLiteral("%1.%2%3").arg(major).arg(minor).arg(release);
}

QString localVersionText()
{
    return localVersionText(core::version::kMajor, core::version::kMinor, core::version::kRelease);
}

VersionInfo readVersionFile(const QString &path, const QString &section)
{
    const settings::TLumoIniFile ini(path);
    VersionInfo info;
    info.Verze = ini.ReadString(section, QStringLiteral("Verze"), QString());
    info.Podverze = ini.ReadString(section, QStringLiteral("Podverze"), QString());
    info.Novinky = ini.ReadString(section, QStringLiteral("Novinky"), QString());
    // Anything but exactly 64 hex digits, a missing key included, becomes an empty string. Valid
    // digests are kept in lower case.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    for (int i = 0; i < downloadEntries().size(); ++i) {
        const QString value = ini.ReadString(section, QStringLiteral("SHA256_%1").arg(i), QString());
        // Exactly one item is appended for each download entry, even when it is empty.
        info.sha256 << (hex.match(value).hasMatch() ? value.toLower() : QString());
    }
    return info;
}

QString versionStatus(const VersionInfo &server, const QString &localVersion, const QString &localSubVersion)
{
    // Compared as text, not as numbers: "3.05" against "3.5" counts as different.
    if (server.Verze != localVersion || server.Podverze != localSubVersion)
        return QStringLiteral("Na internetu je novější verze %1 %2 než máte na svém počítači.")
            .arg(server.Verze, server.Podverze);
    return kSameVersion.toString();
}

int progressPercent(qint64 received, qint64 total)
{
    // An unknown length (negative) or zero gives -1, so there is never a division by zero.
    if (total <= 0)
        return -1;
    // Integer division truncates, then the value is clamped: 1999 of 4000 gives 49, and more
    // received than announced gives 100.
    return int(std::clamp<qint64>(received * 100 / total, 0, 100));
}

QStringList fileNameList(const QString &text)
{
    QStringList names;
    // Items made only of blanks are dropped, and kept names are trimmed: "a.zip; ;b.zip " gives
    // "a.zip" and "b.zip".
    for (const QString &name : text.split(u';', Qt::SkipEmptyParts)) {
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    }
    return names;
}

QString upgradeIniPath()
{
    return core::Paths::join(core::Paths::configHome(), QStringLiteral("upgrade.ini"));
}

QString downloadFolder()
{
    const QString folder = core::Paths::join(core::Paths::configHome(), QStringLiteral("downloads/"));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw core::Error(QStringLiteral("Nelze vytvořit složku %1.").arg(folder));
    // Set on every call, so a folder that existed before also ends up with owner-only rights.
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw core::Error(QStringLiteral("Nelze nastavit práva složky %1.").arg(folder));
    return folder;
}

} // namespace kasolka::update
