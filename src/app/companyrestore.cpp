/*
 * Restores a company folder from a ZIP archive in two calls. prepare() unpacks each entry into a
 * temporary folder beside the company folder and refuses paths, control characters, non-regular
 * entries, duplicates and a missing or failing database. It then reads the archive's company name,
 * Firma and DIČ for otherCompanyQuestion(). apply() writes a safety archive, closes the company,
 * sets the old files aside in a second temporary folder and moves the staged files in. It then
 * reopens the company and keeps its document sequences, and on any failure rollback() puts the old
 * files back. m_staging and m_files carry the prepared state from prepare() to apply().
 */
#include "app/companyrestore.h"

#include "app/companybackup.h"
#include "core/czechtime.h"
#include "core/error.h"
#include "settings/atomicfile.h"
#include "core/paths.h"
#include "data/connection.h"
#include "data/tdataeet.h"
#include "settings/tlumoinifile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace kasolka::app {

namespace {

const QString kDatabase = QString::fromLatin1(data::Connection::kFileName);
// These are the database's log files. Staged copies are dropped after prepare's check, and apply
// sets the live ones aside too, so no old log stays beside the restored database.
const QStringList kLogs = {kDatabase + QStringLiteral("-wal"), kDatabase + QStringLiteral("-shm"),
                           kDatabase + QStringLiteral("-journal")};

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}


// Replaces `to` when it exists, as one step.
bool moveFile(const QString &from, const QString &to)
{
    // With an error_code, rename reports failure instead of throwing. Both temporary folders are
    // siblings of the company folder, so every move here stays within one parent folder's file
    // system.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), error);
    return !error;
}

struct ArchiveReaderDeleter
{
    // archive_read_free also closes the reader, so every throw in prepare releases it.
    void operator()(archive *a) const { archive_read_free(a); }
};

QString entryName(archive_entry *entry)
{
    // The UTF-8 form of the name is preferred, and the raw name is decoded like a local file name.
    // With no name at all the result is empty, which nameProblem refuses.
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    const char *name = archive_entry_pathname(entry);
    return name ? QFile::decodeName(name) : QString();
}

QString typeProblem(archive_entry *entry)
{
    // Hard links are checked first, whatever file type they declare. A regular entry that also
    // carries a link target is refused as a symbolic link.
    if (archive_entry_hardlink(entry))
        return QStringLiteral("pevný odkaz na jiný soubor");
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return archive_entry_symlink(entry) ? QStringLiteral("symbolický odkaz") : QString();
    case AE_IFLNK:
        return QStringLiteral("symbolický odkaz");
    case AE_IFDIR:
        return QStringLiteral("složka");
    default:
        return QStringLiteral("zařízení nebo jiný zvláštní soubor");
    }
}

// "Moje firma s.r.o., DIČ CZ12345678" after the company's name, as far as
// it is known.
QString described(const QString &company, const QString &firma, const QString &dic)
{
    QStringList known;
    // Example: Firma " Moje firma " and DIČ "CZ1" give „X“ (Moje firma, DIČ CZ1); with both empty
    // the result is just „X“.
    if (!firma.trimmed().isEmpty())
        known << firma.trimmed();
    if (!dic.trimmed().isEmpty())
        known << QStringLiteral("DIČ ") + dic.trimmed();
    const QString name = QStringLiteral("„%1“").arg(company);
    return known.isEmpty() ? name : name + QStringLiteral(" (") + known.join(QStringLiteral(", ")) + u')';
}

QString normalizedDic(const QString &dic)
{
    // Example: " cz 1234 5678" gives "CZ12345678".
    return dic.simplified().remove(u' ').toUpper();
}

bool differ(const QString &a, const QString &b, bool dic)
{
    const QString left = dic ? normalizedDic(a) : a.simplified();
    const QString right = dic ? normalizedDic(b) : b.simplified();
    // An empty side never counts as a difference, so an archive without eet.ini or a company
    // without DIČ cannot raise the question through that field.
    return !left.isEmpty() && !right.isEmpty() && left.compare(right, Qt::CaseInsensitive) != 0;
}

} // namespace

CompanyRestore::CompanyRestore(data::TDataEET &data)
    : m_data(data)
{
}

CompanyRestore::~CompanyRestore() = default;

QString CompanyRestore::nameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("prázdný název");
    if (name == u'.' || name == QLatin1String(".."))
        return QStringLiteral("odkaz na složku");
    // name[1] == ':' catches drive forms such as "C:" and "C:x" as well as "/" and "\" paths, so
    // every entry lands directly inside the staging folder.
    if (name.contains(u'/') || name.contains(u'\\') || (name.size() >= 2 && name[1] == u':'))
        return QStringLiteral("cesta ke složce místo samotného názvu souboru");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("řídicí znak v názvu");
    }
    return QString();
}

bool CompanyRestore::prepare(const QString &archiveFile, const Progress &progress)
{
    m_archive = archiveFile;
    m_files.clear();
    m_identity = {};
    const QString folder = m_data.ConnectionEET.path();
    if (folder.isEmpty())
        throw core::Error(QStringLiteral("Databáze není otevřena."));
    // The staging folder sits beside the company folder, e.g. "FIRMA.obnova-" plus random letters,
    // so apply later moves files from it by rename.
    m_staging = std::make_unique<QTemporaryDir>(folder + QStringLiteral(".obnova-XXXXXX"));
    if (!m_staging->isValid()) {
        throw core::Error(QStringLiteral("Ve složce firmy „%1“ nelze vytvořit soubor (%2). Data nebyla obnovena.")
                              .arg(native(folder), m_staging->errorString()));
    }
    // Every refusal first deletes the staging folder with everything unpacked so far. The caller
    // then throws the returned error.
    const auto refused = [&](const QString &why) {
        m_staging.reset();
        m_files.clear();
        return core::Error(QStringLiteral("Archiv „%1“ nelze obnovit: %2. Data nebyla obnovena.").arg(native(archiveFile), why));
    };

    std::unique_ptr<archive, ArchiveReaderDeleter> zip(archive_read_new());
    archive_read_support_format_zip(zip.get());
    // 1 << 16 bytes is the read block size, the same size as the copy buffer below.
    if (archive_read_open_filename(zip.get(), QFile::encodeName(archiveFile).constData(), 1 << 16) != ARCHIVE_OK)
        throw refused(QStringLiteral("soubor nelze otevřít jako archiv (%1)").arg(QString::fromUtf8(archive_error_string(zip.get()))));
    // The total is at least 1, so an empty file never hands a zero total to the progress callback.
    const qint64 total = std::max<qint64>(QFileInfo(archiveFile).size(), 1);
    QSet<QString> names;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        archive_entry *entry = nullptr;
        const int rc = archive_read_next_header(zip.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        // Warnings are accepted. Only the worse codes, ARCHIVE_FAILED and ARCHIVE_FATAL, refuse
        // the archive.
        if (rc < ARCHIVE_WARN)
            throw refused(QStringLiteral("archiv je poškozený nebo neúplný (%1)").arg(QString::fromUtf8(archive_error_string(zip.get()))));
        const QString name = entryName(entry);
        QString problem = nameProblem(name);
        if (problem.isEmpty())
            problem = typeProblem(entry);
        if (!problem.isEmpty())
            throw refused(QStringLiteral("obsahuje položku „%1“, která není obyčejný soubor (%2)").arg(name, problem));
        if (names.contains(name))
            throw refused(QStringLiteral("obsahuje soubor „%1“ dvakrát").arg(name));
        names.insert(name);

        QFile out(m_staging->filePath(name));
        // NewOnly fails when the file already exists in staging, so no entry can overwrite
        // another.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw refused(QStringLiteral("soubor „%1“ nelze vybalit (%2)").arg(name, out.errorString()));
        for (;;) {
            const la_ssize_t read = archive_read_data(zip.get(), buffer.data(), size_t(buffer.size()));
            if (read == 0)
                break;
            if (read < 0) {
                throw refused(QStringLiteral("soubor „%1“ je v archivu poškozený nebo neúplný (%2)")
                                  .arg(name, QString::fromUtf8(archive_error_string(zip.get()))));
            }
            if (out.write(buffer.constData(), read) != read)
                throw refused(QStringLiteral("soubor „%1“ nelze vybalit (%2)").arg(name, out.errorString()));
            // Progress counts compressed bytes read from the archive against its file size. A
            // callback returning false removes the staging folder and returns false without an
            // error.
            if (progress && !progress(archive_filter_bytes(zip.get(), -1), total)) {
                m_staging.reset();
                m_files.clear();
                return false;
            }
        }
        // Each file is fsynced before it is listed, so staged data is on disk before apply moves
        // it over the company's files.
        if (!out.flush() || ::fsync(out.handle()) != 0)
            throw refused(QStringLiteral("soubor „%1“ nelze vybalit (%2)").arg(name, out.errorString()));
        m_files << name;
    }

    if (!names.contains(kDatabase))
        throw refused(QStringLiteral("neobsahuje databázi firmy (soubor „%1“)").arg(kDatabase));
    // A log stored with the database is brought into it by the check.
    const QString found = data::DatabaseMaintenance::checkFile(m_staging->filePath(kDatabase));
    if (!found.isEmpty())
        throw refused(QStringLiteral("databáze v archivu je poškozená (%1)").arg(found));
    for (const QString &log : kLogs) {
        // The logs are deleted only after the check has used them, and they leave m_files, so
        // apply never installs them.
        QFile::remove(m_staging->filePath(log));
        m_files.removeAll(log);
    }
    readIdentity();
    return true;
}

void CompanyRestore::readIdentity()
{
    // Removes the "-yyyy-MM-dd-hhmm" suffix, with optional seconds, that safetyArchiveFile adds,
    // so a safety copy of FIRMA still reads as FIRMA. completeBaseName has already dropped ".FAR".
    static const QRegularExpression safetyCopy(QStringLiteral("-\\d{4}-\\d{2}-\\d{2}-\\d{4}(\\d{2})?$"));
    m_identity.company = QFileInfo(m_archive).completeBaseName().remove(safetyCopy);
    for (const QString &name : std::as_const(m_files)) {
        // eet.ini is matched in any letter case. Should several match, the last one read wins.
        if (name.compare(QLatin1String("eet.ini"), Qt::CaseInsensitive) != 0)
            continue;
        settings::TLumoIniFile ini(m_staging->filePath(name));
        m_identity.firma = ini.ReadString(QStringLiteral("eet"), QStringLiteral("Firma"), QString());
        m_identity.dic = ini.ReadString(QStringLiteral("eet"), QStringLiteral("DIC"), QString());
    }
}

QString CompanyRestore::otherCompanyQuestion(const Identity &archive, const QString &company, const QString &firma,
                                             const QString &dic)
{
    // Company names compare without letter case. Firma and DIČ differ only when both sides are
    // filled.
    const bool other = archive.company.compare(company, Qt::CaseInsensitive) != 0 || differ(archive.firma, firma, false)
                       || differ(archive.dic, dic, true);
    if (!other)
        return QString();
    return QStringLiteral("Vybraný archiv obsahuje data firmy %1, otevřená je však firma %2. Obnova nahradí data "
                          "firmy %2 daty firmy %1. Mám pokračovat?")
        .arg(described(archive.company, archive.firma, archive.dic), described(company, firma, dic));
}

QString CompanyRestore::otherCompanyQuestion() const
{
    return otherCompanyQuestion(m_identity, m_data.Settings.DataBase, m_data.Settings.Firma, m_data.Settings.DIC);
}

QString CompanyRestore::apply(const QString &archiveFolder, const Progress &progress)
{
    // apply needs a successful prepare: after a stop, a refusal or an earlier apply, m_staging is
    // null.
    if (!m_staging)
        throw core::Error(QStringLiteral("Archiv pro obnovu dat nebyl připraven."));
    const QString folder = m_data.ConnectionEET.path();
    const QString company = QDir(folder).dirName();
    for (const QString &name : std::as_const(m_files)) {
        const QFileInfo present(core::Paths::join(folder, name));
        // A real sub-folder with the name of an archived file would block moving that file into
        // place. The restore therefore stops here, before anything is written.
        if (present.isDir() && !present.isSymLink()) {
            throw core::Error(QStringLiteral("Archiv „%1“ nelze obnovit: ve složce firmy je podsložka „%2“ se jménem "
                                             "souboru z archivu. Data nebyla obnovena.")
                                  .arg(native(m_archive), name));
        }
    }

    // A wrong restore can be undone from this copy.
    const QString safety = CompanyBackup::safetyArchiveFile(archiveFolder, company, core::pragueNow());
    // The safety archive comes first. If progress stops it, apply returns an empty string and the
    // data is untouched, while its errors propagate as thrown.
    if (!CompanyBackup::write(folder, safety, progress))
        return QString();
    // The document sequences are read while the old database is still open. After the restored one
    // opens, keepDocumentSequences applies them.
    const QHash<QString, qint64> sequences = data::DatabaseMaintenance::documentSequences(m_data.ConnectionEET);

    QTemporaryDir asideDir(folder + QStringLiteral(".puvodni-XXXXXX"));
    if (!asideDir.isValid()) {
        throw core::Error(QStringLiteral("Ve složce firmy „%1“ nelze vytvořit soubor (%2). Data nebyla obnovena.")
                              .arg(native(folder), asideDir.errorString()));
    }
    // The aside folder is kept on failure, so any files rollback cannot move back stay there. On
    // success it is removed below.
    asideDir.setAutoRemove(false);
    const QString aside = asideDir.path();

    // Everything that holds the database file is closed before any file is moved.
    m_data.CloseCompany();
    m_data.Query.close();
    m_data.QueryPohyb.close();
    m_data.ConnectionEET.disconnect();
    QStringList moved;
    QStringList installed;
    try {
        // fault, when set, is called with the name of each stage reached. Anything it throws is
        // handled like any other failure below.
        if (fault)
            fault(QStringLiteral("closed"));
        // Every log name is set aside along with the archived files, so no log of the old database
        // sits beside the new one.
        QStringList replaced = m_files;
        for (const QString &log : kLogs) {
            if (!replaced.contains(log))
                replaced << log;
        }
        for (const QString &name : std::as_const(replaced)) {
            const QString path = core::Paths::join(folder, name);
            // A symbolic link whose target is gone fails exists() but is still moved aside.
            if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
                continue;
            if (!moveFile(path, core::Paths::join(aside, name)))
                throw core::Error(QStringLiteral("Soubor „%1“ nelze odložit stranou.").arg(native(path)));
            // moved and installed record how far the steps got, so rollback reverses only what
            // happened.
            moved << name;
        }
        if (fault)
            fault(QStringLiteral("movedAside"));
        for (const QString &name : std::as_const(m_files)) {
            const QString path = core::Paths::join(folder, name);
            if (!moveFile(m_staging->filePath(name), path))
                throw core::Error(QStringLiteral("Soubor „%1“ nelze vytvořit.").arg(native(path)));
            installed << name;
            if (fault)
                fault(QStringLiteral("installed:") + name);
        }
        settings::syncFolder(folder);
        // The key of the company stays; only a missing one is filled.
        m_data.LoadCompanySettings(QDir::cleanPath(folder));
        m_data.OpenCompany(QDir::cleanPath(folder));
        data::DatabaseMaintenance::keepDocumentSequences(m_data.ConnectionEET, sequences);
        m_data.SyncNumbering();
        if (fault)
            fault(QStringLiteral("opened"));
    } catch (const std::exception &error) {
        // A core::Error keeps its Czech message. Other standard exceptions give their what() text.
        const QString why = dynamic_cast<const core::Error *>(&error)
                                ? static_cast<const core::Error &>(error).message()
                                : QString::fromLocal8Bit(error.what());
        // The staged files are dropped too, so another attempt needs a new prepare.
        m_staging.reset();
        m_files.clear();
        QString back;
        try {
            // If rollback itself fails, its message, which names the files left aside, replaces
            // the sentence saying the data is unchanged.
            rollback(folder, aside, moved, installed);
            back = QStringLiteral("Data firmy zůstala tak, jak byla před obnovou.");
        } catch (const core::Error &left) {
            back = left.message();
        }
        throw core::Error(QStringLiteral("Obnova dat z archivu „%1“ se nezdařila: %2\n\n%3")
                              .arg(native(m_archive), why, back));
    }
    // On success the old files are removed and the safety archive's path is returned to the
    // caller.
    QDir(aside).removeRecursively();
    m_staging.reset();
    m_files.clear();
    return safety;
}

void CompanyRestore::rollback(const QString &folder, const QString &aside, const QStringList &moved,
                              const QStringList &installed)
{
    // rollback may run after the restored company was already opened, so everything is closed
    // again first.
    m_data.CloseCompany();
    m_data.Query.close();
    m_data.QueryPohyb.close();
    m_data.ConnectionEET.disconnect();
    for (const QString &name : installed)
        QFile::remove(core::Paths::join(folder, name));
    // Logs written by the restored database are deleted unless the original had one of that name,
    // which is moved back next.
    for (const QString &log : kLogs) {
        if (!moved.contains(log))
            QFile::remove(core::Paths::join(folder, log));
    }
    QStringList stuck;
    // Each file is tried even after one fails, and the failures are collected.
    for (const QString &name : moved) {
        if (!moveFile(core::Paths::join(aside, name), core::Paths::join(folder, name)))
            stuck << name;
    }
    settings::syncFolder(folder);
    // When files are stuck, the aside folder stays and the company is not reopened.
    if (!stuck.isEmpty()) {
        throw core::Error(QStringLiteral("Původní soubory firmy (%1) se nepodařilo vrátit na místo; jsou uloženy ve "
                                         "složce „%2“. Data lze také obnovit z archivu pořízeného před obnovou.")
                              .arg(stuck.join(QStringLiteral(", ")), native(aside)));
    }
    QDir(aside).removeRecursively();
    // With every file back, the original company is loaded and opened again.
    m_data.LoadCompanySettings(QDir::cleanPath(folder));
    m_data.OpenCompany(QDir::cleanPath(folder));
}

} // namespace kasolka::app
