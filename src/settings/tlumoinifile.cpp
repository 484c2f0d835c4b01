/*
 * Keeps INI files in memory and shares one parsed copy per absolute path among all open
 * TLumoIniFile objects, so a write through one object is seen by the others at once. The
 * constructor finds or loads the copy under a global mutex and counts its readers. The last
 * reader's destructor removes the copy from the table and saves it if it changed, and UpdateFile
 * saves it earlier. Section and key lookups ignore case and take the first match. Values are read
 * as strings, then parsed as decimal or hex integers or as reals.
 */
#include "settings/tlumoinifile.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/text.h"
#include "settings/atomicfile.h"
#include "settings/textdecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>
#include <optional>

namespace kasolka::settings {

using core::text::sameNoCase;

struct TLumoIniFile::Copy
{
    struct Section
    {
        QString name;
        // Section lines are stored trimmed and without blank lines, so a rewrite drops the
        // indentation and blank lines inside sections.
        QStringList lines;
    };

    QString path;
    // The lines before the first header, kept as they were read, blanks and comments included.
    QStringList preamble;
    QList<Section> sections;
    // Set by every write that alters the copy; writeIfChanged clears it only after a successful
    // save.
    bool changed = false;
    bool readOnly = false;
    // True when the loaded file held any CRLF; serialize then ends every line with CRLF.
    bool crlf = false;
    // The number of live TLumoIniFile objects on this copy, counted under the shared mutex.
    int readers = 0;
};

namespace {

using Copy = TLumoIniFile::Copy;
using Section = Copy::Section;

struct SharedCopies
{
    QMutex mutex;
    // One entry per resolved path, kept while at least one object uses it.
    QHash<QString, std::shared_ptr<Copy>> byPath;
};

SharedCopies &sharedCopies()
{
    static SharedCopies copies;
    return copies;
}

QString resolvePath(const QString &fileName)
{
    // A name without '/' is placed in the configuration folder. A name with a slash is taken as a
    // path, and a relative one is resolved against the working directory.
    const QString name = fileName.contains(u'/')
                             ? fileName
                             : core::Paths::join(core::Paths::configHome(), fileName);
    return QDir::cleanPath(QFileInfo(name).absoluteFilePath());
}

void load(Copy &copy)
{
    QFile file(copy.path);
    // A missing file gives an empty copy that is not read-only, so writes to it are kept and saved
    // by writeIfChanged.
    if (!file.exists())
        return;
    // Read-only means the owner lacks write permission; such a copy takes writes in memory but
    // writeIfChanged never saves it.
    copy.readOnly = !(file.permissions() & QFileDevice::WriteOwner);
    if (!file.open(QIODevice::ReadOnly)) {
        // Never replace a file we could not read with what little we know.
        copy.readOnly = true;
        qWarning("Cannot read %s", qPrintable(copy.path));
        return;
    }
    const QByteArray bytes = file.readAll();
    copy.crlf = bytes.contains("\r\n");

    // Split on LF only; the CR of a CRLF is chopped per line below, so LF and CRLF files parse
    // alike.
    QStringList lines = decodeText(bytes).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the text after the final line end
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // A line is a header when its trimmed text is at least "[]"; the name inside is trimmed
        // too, so "[ eet ]" is section "eet". Repeated headers become separate sections.
        if (trimmed.size() >= 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            copy.sections.append({trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
        } else if (copy.sections.isEmpty()) {
            copy.preamble.append(line);
        } else if (!trimmed.isEmpty()) {
            // Inside a section, only non-blank lines are kept, and they are trimmed.
            copy.sections.last().lines.append(trimmed);
        }
    }
}

QByteArray serialize(const Copy &copy)
{
    const QString eol = copy.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const QString &line : copy.preamble)
        text += line + eol;
    for (qsizetype i = 0; i < copy.sections.size(); ++i) {
        // A blank line separates sections; it is the only blank line a rewrite adds after the
        // preamble.
        if (i > 0)
            text += eol;
        text += u'[' + copy.sections[i].name + u']' + eol;
        for (const QString &line : copy.sections[i].lines)
            text += line + eol;
    }
    // Always written as UTF-8, even when the file was read as Windows-1250.
    return text.toUtf8();
}

void writeIfChanged(Copy &copy)
{
    if (!copy.changed || copy.readOnly)
        return;
    // If the save throws, changed stays true, so a later call tries again.
    writeFileAtomically(copy.path, serialize(copy));
    copy.changed = false;
}

// The key of a line: the text before its first "=", without blanks; null
// for a line without "=".
QString keyOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

QString valueOf(const QString &line)
{
    // Only used on lines that keyIndex found, which contain '='. The value is everything after the
    // first '=', so "a=b=c" has the value "b=c".
    return line.mid(line.indexOf(u'=') + 1).trimmed();
}

qsizetype sectionIndex(const Copy &copy, const QString &section)
{
    const QString name = section.trimmed();
    for (qsizetype i = 0; i < copy.sections.size(); ++i) {
        // The first section of that name wins; later duplicates are never searched.
        if (sameNoCase(copy.sections[i].name, name))
            return i;
    }
    return -1;
}

qsizetype keyIndex(const Section &section, const QString &key)
{
    const QString name = key.trimmed();
    for (qsizetype i = 0; i < section.lines.size(); ++i) {
        const QString lineKey = keyOf(section.lines[i]);
        // The isNull check skips lines without '='. A line "=x" has an empty but non-null key.
        if (!lineKey.isNull() && sameNoCase(lineKey, name))
            return i;
    }
    return -1;
}

std::optional<QString> findValue(const Copy &copy, const QString &section, const QString &key)
{
    const qsizetype s = sectionIndex(copy, section);
    if (s < 0)
        return std::nullopt;
    const qsizetype k = keyIndex(copy.sections[s], key);
    if (k < 0)
        return std::nullopt;
    return valueOf(copy.sections[s].lines[k]);
}

// The value of an ASCII digit in the base, or -1.
int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<int> parseInteger(QStringView text)
{
    bool negative = false;
    // The sign comes before the base prefix, so "-0x10" and "-$10" both give -16; "0X" also works,
    // since the check ignores case.
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    } else if (text.startsWith(u'$')) {
        base = 16;
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Hexadecimal is a 32-bit pattern ("$FFFFFFFF" is -1); decimal must fit.
    if (base == 16 && text.size() > 8)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        const int digit = digitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // Stops before qint64 could overflow; a decimal that passes here may still fail the int
        // range check below.
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    // The 32 bits are taken as a signed value: "$FFFFFFFF" is 4294967295 here and becomes -1.
    if (base == 16)
        value = static_cast<qint32>(static_cast<quint32>(value));
    if (negative)
        value = -value;
    // Decimal range check: "2147483648" fails, while "-2147483648" passes.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> parseReal(const QString &text)
{
    bool ok = false;
    double value = text.toDouble(&ok);
    if (!ok) {
        // Only the decimal separator of the locale is accepted, never its
        // group separator: "21,5" must not become 215.
        const QString point = QLocale().decimalPoint();
        // The retry happens only when the locale's separator is not '.': with a comma locale,
        // "21,5" is retried as "21.5".
        if (point != u"." && text.contains(point)) {
            QString dotted = text;
            dotted.replace(point, QStringLiteral("."));
            value = dotted.toDouble(&ok);
        }
    }
    // Infinite or NaN results count as unreadable, so the caller's default applies.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

TLumoIniFile::TLumoIniFile(const QString &fileName)
{
    const QString path = resolvePath(fileName);
    SharedCopies &copies = sharedCopies();
    // The lookup, the load and the reader count all happen under the lock, so two objects opened
    // on one path get the same copy.
    QMutexLocker lock(&copies.mutex);
    auto it = copies.byPath.find(path);
    if (it == copies.byPath.end()) {
        auto copy = std::make_shared<Copy>();
        copy->path = path;
        // A new path is read from disk only here. Later objects on the same path see the in-memory
        // copy, unsaved writes included.
        load(*copy);
        it = copies.byPath.insert(path, copy);
    }
    m_copy = it.value();
    ++m_copy->readers;
}

TLumoIniFile::~TLumoIniFile()
{
    SharedCopies &copies = sharedCopies();
    QMutexLocker lock(&copies.mutex);
    // Only the last reader removes the copy and saves it. The save runs under the lock, so a
    // constructor for the same path waits and then loads the saved file.
    if (--m_copy->readers > 0)
        return;
    copies.byPath.remove(m_copy->path);
    try {
        writeIfChanged(*m_copy);
    } catch (const core::Error &error) {
        qWarning("%s", qPrintable(error.message()));
    }
}

QString TLumoIniFile::FileName() const
{
    return m_copy->path;
}

bool TLumoIniFile::IsReadOnly() const
{
    return m_copy->readOnly;
}

QString TLumoIniFile::ReadString(const QString &section, const QString &key,
                                 const QString &defaultValue) const
{
    const std::optional<QString> value = findValue(*m_copy, section, key);
    // A key that is present but has an empty value reads as missing and gives the default, and the
    // numeric readers inherit this.
    return value && !value->isEmpty() ? *value : defaultValue;
}

int TLumoIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    // The empty default makes a missing key fail to parse and fall to defaultValue; text that is
    // not a whole number gives the default too.
    return parseInteger(ReadString(section, key, QString())).value_or(defaultValue);
}

bool TLumoIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any non-zero integer is true; text such as "true" is not an integer and gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TLumoIniFile::ReadFloat(const QString &section, const QString &key, double defaultValue) const
{
    return parseReal(ReadString(section, key, QString())).value_or(defaultValue);
}

void TLumoIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    QString text = value;
    // Line breaks become blanks so the value stays on its line; CRLF is replaced first so it gives
    // one blank, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');

    Copy &copy = *m_copy;
    qsizetype s = sectionIndex(copy, section);
    if (s < 0) {
        // A missing section is appended at the end of the file, with its name trimmed.
        copy.sections.append({section.trimmed(), {}});
        s = copy.sections.size() - 1;
    }
    QStringList &lines = copy.sections[s].lines;
    const qsizetype k = keyIndex(copy.sections[s], key);
    if (k < 0) {
        // A new key goes at the end of the section, its name trimmed.
        lines.append(key.trimmed() + u'=' + text);
    } else if (valueOf(lines[k]) != text.trimmed()) {
        lines[k] = keyOf(lines[k]) + u'=' + text;
    } else {
        return;
    }
    copy.changed = true;
}

void TLumoIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TLumoIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteInteger(section, key, value ? 1 : 0);
}

void TLumoIniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    // Writes the shortest text that reads back as the same double, always with '.': 21.0 becomes
    // "21" and 0.1 becomes "0.1".
    WriteString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

bool TLumoIniFile::SectionExists(const QString &section) const
{
    return sectionIndex(*m_copy, section) >= 0;
}

bool TLumoIniFile::ValueExists(const QString &section, const QString &key) const
{
    return findValue(*m_copy, section, key).has_value();
}

void TLumoIniFile::EraseSection(const QString &section)
{
    // Repeats until none is left, since each repeated header is a separate section.
    for (qsizetype s; (s = sectionIndex(*m_copy, section)) >= 0;) {
        m_copy->sections.removeAt(s);
        m_copy->changed = true;
    }
}

void TLumoIniFile::DeleteKey(const QString &section, const QString &key)
{
    const qsizetype s = sectionIndex(*m_copy, section);
    if (s < 0)
        return;
    // Every line of the key goes, so that no later duplicate shows through.
    for (qsizetype k; (k = keyIndex(m_copy->sections[s], key)) >= 0;) {
        m_copy->sections[s].lines.removeAt(k);
        m_copy->changed = true;
    }
}

QStringList TLumoIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    const qsizetype s = sectionIndex(*m_copy, section);
    if (s < 0)
        return keys;
    for (const QString &line : m_copy->sections[s].lines) {
        const QString key = keyOf(line);
        // Lines without '=' or with an empty key are left out; a repeated key is listed each time
        // it appears.
        if (!key.isEmpty())
            keys.append(key);
    }
    return keys;
}

QStringList TLumoIniFile::ReadSections() const
{
    QStringList names;
    for (const Section &section : m_copy->sections)
        names.append(section.name);
    return names;
}

void TLumoIniFile::UpdateFile()
{
    // Saves now instead of waiting for the last destructor; it does nothing for an unchanged or
    // read-only copy.
    writeIfChanged(*m_copy);
}

} // namespace kasolka::settings
