#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace kasolka::settings {

// The program's ini file reader and writer.
//
// All TLumoIniFile objects open on the same file share one in-memory copy of
// it: a value written through one is read through the others at once. The
// file is identified by its absolute, cleaned path; the case of the path is
// kept, as Linux file systems tell "EET.INI" from "eet.ini". A name without
// a folder lies in Paths::configHome(). The copy is loaded by the first
// object and released with the last one; if it was changed, the file is
// then rewritten whole: the lines before the first section, then every
// section as "[name]" followed by its lines, one empty line between
// sections. A file that had no write permission for its owner when it was
// loaded (the read-only attribute) is never rewritten; the changes then live
// only as long as the copy.
//
// Files are read as UTF-8, or as Windows-1250 when they are not valid UTF-8,
// and written as UTF-8, keeping CR LF line ends when the file had them.
// Writing is atomic: a crash leaves the old file or the new one.
//
// Section and key names are matched without regard to letter case. Empty
// lines inside sections are dropped on loading.
//
// Threading: use from the GUI thread only. The registry of shared copies is
// guarded by a mutex, but a copy itself is not.
class TLumoIniFile
{
public:
    explicit TLumoIniFile(const QString &fileName);
    // Releases the copy; the last object rewrites a changed file. A failure
    // of that write cannot be thrown from here: it is reported with
    // qWarning. Call UpdateFile() first where the caller must know.
    ~TLumoIniFile();

    TLumoIniFile(const TLumoIniFile &) = delete;
    TLumoIniFile &operator=(const TLumoIniFile &) = delete;

    // The absolute path of the file.
    QString FileName() const;
    // The file was read-only when loaded and will not be rewritten.
    bool IsReadOnly() const;

    // The text after the first "=" of the first line of the key, without
    // surrounding blanks; `defaultValue` when the key is missing or empty.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal text, or hexadecimal after "0x" or "$" (up to 8 digits, taken
    // as a 32-bit pattern); anything else yields `defaultValue`.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    // Read as an integer: non-zero is true.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    // Parsed with "." as decimal point, failing that with the decimal
    // separator of the default locale (QLocale(), the user's locale unless
    // the program set another); anything else, infinities and NaN included,
    // yields `defaultValue`.
    double ReadFloat(const QString &section, const QString &key, double defaultValue) const;

    // Sets the key, adding the section or the key at the end when missing;
    // an existing key keeps its spelling. Line breaks in the value would
    // start new lines of the file, so each is written as a blank.
    void WriteString(const QString &section, const QString &key, const QString &value);
    // Decimal text.
    void WriteInteger(const QString &section, const QString &key, int value);
    // "1" or "0".
    void WriteBool(const QString &section, const QString &key, bool value);
    // "." as decimal point, the shortest text that reads back to the same
    // double.
    void WriteFloat(const QString &section, const QString &key, double value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    // Removes the section with all its keys.
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);
    // Key names of the section as written, in file order.
    QStringList ReadSection(const QString &section) const;
    // Section names as written, in file order.
    QStringList ReadSections() const;

    // Writes a changed copy to the file now (nothing happens when it is
    // unchanged or read-only). Throws core::Error when the file cannot be
    // written; the copy then stays marked as changed.
    void UpdateFile();

    struct Copy;

private:
    std::shared_ptr<Copy> m_copy;
};

} // namespace kasolka::settings
