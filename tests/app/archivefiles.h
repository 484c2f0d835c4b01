#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

namespace kasolka::testing {

// An entry of a ZIP file as libarchive reads it, or as a test writes it.
struct ZipEntry
{
    QString name;
    unsigned type = AE_IFREG; // AE_IFREG, AE_IFLNK, AE_IFDIR
    QByteArray data;
    QString link; // a link's target
};

// Reads a ZIP file as any archive program would; the format libarchive
// found goes to *format. Empty when the file is no readable ZIP.
inline QList<ZipEntry> readZip(const QString &file, int *format = nullptr)
{
    QList<ZipEntry> entries;
    archive *a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, QFile::encodeName(file).constData(), 1 << 16) == ARCHIVE_OK) {
        archive_entry *e = nullptr;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            ZipEntry entry{QString::fromUtf8(archive_entry_pathname(e)), archive_entry_filetype(e), {}, {}};
            char buffer[65536];
            la_ssize_t n;
            while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
                entry.data.append(buffer, n);
            entries << entry;
        }
        if (format)
            *format = archive_format(a);
    }
    archive_read_free(a);
    return entries;
}

// Writes a ZIP file of the given entries, whatever their names and kinds.
inline bool writeZip(const QString &file, const QList<ZipEntry> &entries)
{
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    bool ok = archive_write_open_filename(a, QFile::encodeName(file).constData()) == ARCHIVE_OK;
    for (const ZipEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : 0644);
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.link.toUtf8().constData());
        archive_entry_set_size(entry, e.type == AE_IFREG ? e.data.size() : 0);
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        if (e.type == AE_IFREG && !e.data.isEmpty())
            ok = ok && archive_write_data(a, e.data.constData(), size_t(e.data.size())) == e.data.size();
        archive_entry_free(entry);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// What a folder holds, below it too: each path with a hash of its
// contents ("/" after a folder's path). The database's shared-memory index
// is left out: readers write into it.
inline QMap<QString, QByteArray> folderState(const QString &folder)
{
    QMap<QString, QByteArray> state;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (name.endsWith(QLatin1String("-shm")))
            continue;
        if (it.fileInfo().isDir()) {
            state.insert(name + u'/', {});
            continue;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        state.insert(name, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
    }
    return state;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace kasolka::testing
