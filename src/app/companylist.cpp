/*
 * Lists, checks, creates and deletes company folders under the data root, touching only the file
 * system. names() and create() both read the root's sub-folders, hidden ones included, and
 * create() compares them without letter case, so a folder that differs only in case counts as
 * existing. cleanName() runs before nameProblem(), which checks the cleaned form. A failed
 * create() throws core::Error with Czech text, while deleteFolder() reports only through its
 * result.
 */
#include "companylist.h"

#include "core/error.h"
#include "core/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kasolka::app {

QStringList CompanyList::names(const QString &dataRoot)
{
    // Hidden folders are listed too. removeAll drops only an exact-case "BACKUP", so a folder
    // "Backup" stays in the list.
    QStringList list = QDir(dataRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    list.removeAll(kBackupFolder.toString());
    // When the caseless comparison ties, the exact comparison decides, so "ABC" and "abc" come out
    // in one fixed order whatever order the directory returned them in.
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        const int c = core::text::compareNoCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return list;
}

QString CompanyList::cleanName(const QString &typed)
{
    QString name;
    name.reserve(typed.size());
    // Example: " A.b-c" gives "Abc". Any other punctuation passes through unchanged.
    for (const QChar c : typed) {
        if (c.isSpace() || c == u'.' || c == u',' || c == u'-')
            continue;
        name += c;
    }
    return name;
}

QString CompanyList::nameProblem(const QString &cleaned)
{
    if (cleaned.isEmpty())
        return QStringLiteral("Zadejte název databáze. Mezery, tečky, čárky a pomlčky se z názvu vynechávají.");
    for (const QChar c : cleaned) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            return QStringLiteral("Název databáze nesmí obsahovat znaky / \\ : ani řídicí znaky.");
    }
    // The comparison keeps letter case, so "Backup" passes this check.
    if (cleaned == kBackupFolder)
        return QStringLiteral("Název „BACKUP“ patří složce záloh, zvolte jiný název databáze.");
    return QString();
}

CompanyList::Created CompanyList::create(const QString &dataRoot, const QString &cleaned)
{
    const QDir root(dataRoot);
    // The listing is read just before mkpath, so an existing "firma" blocks creating "FIRMA" and
    // returns Exists.
    const QStringList existing = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : existing) {
        if (core::text::sameNoCase(name, cleaned))
            return Created::Exists;
    }
    // Such a name was caught above. On failure, a root that exists but cannot be written gets the
    // read-only text, and any other cause names the folder that could not be made.
    if (!root.mkpath(cleaned)) {
        if (root.exists() && !QFileInfo(root.absolutePath()).isWritable())
            throw core::Error(readOnlyRootText(dataRoot));
        throw core::Error(QStringLiteral("Nepodařilo se vytvořit složku databáze „%1“.")
                              .arg(QDir::toNativeSeparators(root.filePath(cleaned))));
    }
    return Created::Created;
}

QString CompanyList::readOnlyRootText(const QString &dataRoot)
{
    return QStringLiteral("Do datové složky „%1“ nelze zapisovat: složka je jen pro čtení. "
                          "Povolte v ní zápis a spusťte program znovu.")
        .arg(QDir::toNativeSeparators(dataRoot));
}

bool CompanyList::deleteFolder(const QString &folder)
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // Real sub-folders are skipped and leave the folder non-empty, so rmdir below fails and
        // the result is false. A symbolic link to a folder is deleted as a file.
        if (entry.isDir() && !entry.isSymLink())
            continue;
        if (!QFile::remove(entry.filePath()))
            return false;
    }
    const QString name = dir.dirName();
    // cdUp moves to the parent so that the folder can be removed by its own name. rmdir removes
    // only an empty folder.
    return dir.cdUp() && dir.rmdir(name);
}

} // namespace kasolka::app
