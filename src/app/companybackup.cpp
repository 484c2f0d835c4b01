/*
 * Writes a company backup as a ZIP archive with libarchive. write() copies the database into a
 * temporary folder beside the archive and checks the copy. It then streams the copy and the
 * folder's other regular files into a QSaveFile, which replaces the earlier archive only on
 * commit. The other functions build archive names, decide which files are left out, and keep each
 * company's last backup day in the UserStore, which dueAtExit compares with today.
 */
#include "app/companybackup.h"

#include "core/error.h"
#include "settings/atomicfile.h"
#include "core/paths.h"
#include "data/connection.h"
#include "settings/companysettings.h"
#include "settings/userstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace kasolka::app {

namespace {

const QString kDatabase = QString::fromLatin1(data::Connection::kFileName);
const QString kLastBackup = QStringLiteral("PosledniArchivace");

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}


struct ArchiveWriterDeleter
{
    void operator()(archive *a) const { archive_write_free(a); }
};

// The client is the QSaveFile given to archive_write_open. A failed write is reported as EIO with
// −1, so libarchive fails the write that needed it.
la_ssize_t writeToFile(archive *a, void *client, const void *buffer, size_t length)
{
    auto *file = static_cast<QSaveFile *>(client);
    const qint64 written = file->write(static_cast<const char *>(buffer), qint64(length));
    if (written < 0) {
        archive_set_error(a, EIO, "%s", file->errorString().toUtf8().constData());
        return -1;
    }
    return la_ssize_t(written);
}

struct Entry
{
    QString name;
    QString source;
    qint64 size = 0;
};

// The folder's files that go in beside the database, by name.
QList<Entry> folderFiles(const QString &companyFolder)
{
    QList<Entry> entries;
    const QFileInfoList files =
        QDir(companyFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &file : files) {
        // Links are no files of the company: a restore refuses them.
        if (file.isSymLink() || !file.isFile() || file.fileName() == kDatabase || CompanyBackup::excluded(file.fileName()))
            continue;
        entries.append({file.fileName(), file.filePath(), file.size()});
    }
    return entries;
}

} // namespace

QString CompanyBackup::archiveFile(const QString &archiveFolder, const QString &company)
{
    return core::Paths::join(archiveFolder, company + QStringLiteral(".FAR"));
}

QString CompanyBackup::safetyArchiveFile(const QString &archiveFolder, const QString &company, const QDateTime &at)
{
    // Named to the minute. A second archive in the same minute gets the seconds as well.
    const QString minute = archiveFile(archiveFolder, company + u'-' + at.toString(QStringLiteral("yyyy-MM-dd-HHmm")));
    if (!QFileInfo::exists(minute))
        return minute;
    return archiveFile(archiveFolder, company + u'-' + at.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

bool CompanyBackup::excluded(const QString &fileName)
{
    // Letter case is ignored, so earlier archives lying in the company folder are not packed into
    // the new one.
    for (const char *mask : {".FAR", ".LZH", ".ZIP", ".RAR"}) {
        if (fileName.endsWith(QLatin1String(mask), Qt::CaseInsensitive))
            return true;
    }
    // The database's side files are matched by exact name, so they are left out.
    for (const char *log : {"-wal", "-shm", "-journal"}) {
        if (fileName == kDatabase + QLatin1String(log))
            return true;
    }
    return false;
}

bool CompanyBackup::write(const QString &companyFolder, const QString &archiveFile, const Progress &progress)
{
    const QString folder = QFileInfo(archiveFile).absolutePath();
    if (!QDir().mkpath(folder))
        throw core::Error(QStringLiteral("Složku pro archivaci „%1“ se nepodařilo vytvořit.").arg(native(folder)));

    // The database copy lies beside the archive until it is written.
    QTemporaryDir work(folder + QStringLiteral("/.archivace-XXXXXX"));
    // QTemporaryDir removes the folder and the copy when write() returns or throws.
    if (!work.isValid()) {
        throw core::Error(QStringLiteral("Ve složce pro archivaci „%1“ nelze vytvořit soubor (%2).")
                              .arg(native(folder), work.errorString()));
    }
    const QString copy = work.filePath(kDatabase);
    data::DatabaseMaintenance::snapshot(core::Paths::join(companyFolder, kDatabase), copy);
    const QString found = data::DatabaseMaintenance::checkFile(copy);
    // A non-empty text from the check means a fault. Nothing has been opened for writing yet, so
    // the old archive stays.
    if (!found.isEmpty()) {
        throw core::Error(QStringLiteral("Kontrola databáze před archivací našla chybu (%1). Archiv nebyl zapsán, "
                                         "dosavadní archiv „%2“ zůstal beze změny. Databázi opravte příkazem "
                                         "„Přeindexování databáze“, nebo ji obnovte z archivu příkazem „Obnova dat“.")
                              .arg(found, native(archiveFile)));
    }

    // The database comes first, then the folder's files. Their sizes add up to the total that
    // progress gets.
    QList<Entry> entries{{kDatabase, copy, QFileInfo(copy).size()}};
    entries += folderFiles(companyFolder);
    qint64 total = 0;
    for (const Entry &e : entries)
        total += e.size;

    // Each throw below leaves the QSaveFile uncommitted, so the earlier archive is kept.
    const auto failed = [&](const QString &why) {
        return core::Error(QStringLiteral("Archiv „%1“ se nepodařilo zapsat (%2). Dosavadní archiv zůstal beze změny.")
                               .arg(native(archiveFile), why));
    };
    QSaveFile out(archiveFile);
    if (!out.open(QIODevice::WriteOnly))
        throw failed(out.errorString());
    std::unique_ptr<archive, ArchiveWriterDeleter> zip(archive_write_new());
    archive_write_set_format_zip(zip.get());
    // Names are stored as UTF-8, so names with diacritics keep their letters.
    archive_write_set_options(zip.get(), "zip:hdrcharset=UTF-8");
    if (archive_write_open(zip.get(), &out, nullptr, writeToFile, nullptr) != ARCHIVE_OK)
        throw failed(QString::fromUtf8(archive_error_string(zip.get())));

    qint64 done = 0;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (const Entry &e : entries) {
        QFile in(e.source);
        if (!in.open(QIODevice::ReadOnly))
            throw failed(QStringLiteral("%1: %2").arg(e.name, in.errorString()));
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> header(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname_utf8(header.get(), e.name.toUtf8().constData());
        archive_entry_set_filetype(header.get(), AE_IFREG);
        archive_entry_set_perm(header.get(), 0644);
        // The size comes from the open file, and the loop reads exactly that many bytes. A file
        // that shrinks meanwhile makes read() return 0 and fail.
        archive_entry_set_size(header.get(), in.size());
        archive_entry_set_mtime(header.get(), QFileInfo(e.source).lastModified().toSecsSinceEpoch(), 0);
        if (archive_write_header(zip.get(), header.get()) != ARCHIVE_OK)
            throw failed(QString::fromUtf8(archive_error_string(zip.get())));
        qint64 left = in.size();
        while (left > 0) {
            // Reads at most 64 KiB at a time, and never more than is left.
            const qint64 read = in.read(buffer.data(), std::min<qint64>(buffer.size(), left));
            if (read <= 0)
                throw failed(QStringLiteral("%1: %2").arg(e.name, in.errorString()));
            // A short count from libarchive counts as a failure.
            if (archive_write_data(zip.get(), buffer.constData(), size_t(read)) != read)
                throw failed(QString::fromUtf8(archive_error_string(zip.get())));
            left -= read;
            done += read;
            // A progress callback that returns false cancels the write: the earlier archive stays
            // and write() returns false.
            if (progress && !progress(done, total)) {
                out.cancelWriting();
                return false;
            }
        }
    }
    // Finishes the archive before commit, so an archive that was not finished never replaces the
    // earlier one.
    if (archive_write_close(zip.get()) != ARCHIVE_OK)
        throw failed(QString::fromUtf8(archive_error_string(zip.get())));
    // Written out to the disk, then put in place of the earlier archive.
    if (!out.commit())
        throw failed(out.errorString());
    settings::syncFolder(folder);
    return true;
}

QDate CompanyBackup::lastBackup(settings::UserStore &store, const QString &company)
{
    // A missing or malformed value gives an invalid QDate, which never equals today, so dueAtExit
    // is true.
    return QDate::fromString(store.readStringDef(settings::companyKey(company), kLastBackup, QString()), Qt::ISODate);
}

void CompanyBackup::recordBackup(settings::UserStore &store, const QString &company, const QDate &day)
{
    const QString key = settings::companyKey(company);
    // The key is created first when it is missing.
    if (!store.keyExists(key))
        store.createKey(key);
    store.writeString(key, kLastBackup, day.toString(Qt::ISODate));
}

bool CompanyBackup::dueAtExit(const settings::CompanySettings &settings, settings::UserStore &store, const QDate &today)
{
    // Needs the setting on and a company name; then it is due once per calendar day.
    return settings.ArchivovatPriUkonceni && !settings.DataBase.isEmpty()
           && lastBackup(store, settings.DataBase) != today;
}

} // namespace kasolka::app
