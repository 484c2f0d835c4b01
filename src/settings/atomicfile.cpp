#include "settings/atomicfile.h"

#include "core/error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtGlobal>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kasolka::settings {

namespace {

[[noreturn]] void fail(const QString &path)
{
    throw core::Error(writeFailedText(path));
}

} // namespace

// After a rename the new contents are what every reader sees; only the
// durability of the rename is at stake here, so a failure is a warning and
// not an error that would claim the file was not written.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        qWarning("Cannot open folder %s to flush it", qPrintable(folder));
        return;
    }
    if (::fsync(fd) != 0 && errno != EINVAL)
        qWarning("Cannot flush folder %s", qPrintable(folder));
    ::close(fd);
}

QString writeFailedText(const QString &path)
{
    return QStringLiteral("Soubor „%1“ se nepodařilo uložit.").arg(QDir::toNativeSeparators(path));
}

bool makeOwnerOnlyFolder(const QString &folder)
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(path).isDir())
        return true;
    // Each missing folder from the top down, so that none is open to
    // others even for a moment.
    QStringList missing;
    for (QString f = path; !QFileInfo::exists(f); f = QFileInfo(f).absolutePath()) {
        missing.prepend(f);
        if (QFileInfo(f).absolutePath() == f)
            break;
    }
    for (const QString &f : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(f).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(path).isDir();
}

void writeFileAtomically(const QString &path, const QByteArray &contents, FileAccess access)
{
    const QString folder = QFileInfo(path).absolutePath();
    const bool ownerOnly = access == FileAccess::OwnerOnly;
    if (!(ownerOnly ? makeOwnerOnlyFolder(folder) : QDir().mkpath(folder)))
        fail(path);

    // QSaveFile flushes the temporary file to disk before it renames it.
    // Unbuffered, because a buffered QSaveFile (Qt 6.4) takes a short write
    // (disk full, file size limit) for success and commits a cut-off file;
    // written directly, the short count shows here.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(path);
    // Set on the temporary file before any byte is written to it.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        fail(path);
    }
    if (file.write(contents) != contents.size()) {
        file.cancelWriting();
        fail(path);
    }
    if (!file.commit())
        fail(path);
    syncFolder(folder);
}

} // namespace kasolka::settings
