/*
 * Keeps the per-user settings as a tree of Node keys parsed from a .reg-style text file. It
 * re-reads the file whenever its stat stamp changes and rewrites it whole for each change. Reads
 * go through current(), which returns the open batch's tree or else refreshes m_root from disk.
 * Writes are Change functions: apply() takes the WriterLock, refreshes, runs the change on a copy,
 * and saves only when the change reports a difference, replacing m_root only after the save
 * succeeded. A Batch runs changes at once on m_pending and records them, so that commitBatch() can
 * replay them under the lock onto the file as it is then.
 */
#include "settings/userstore.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/text.h"
#include "settings/atomicfile.h"
#include "settings/textdecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kasolka::settings {

using core::text::sameNoCase;

// One named value; text, dword and bytes serve String, Integer and Binary. The defaulted ==
// compares every field, the name included and case-sensitively, which is why setting() gives the
// new value the old spelling before comparing.
struct UserStore::Value
{
    QString name;
    ValueKind kind = ValueKind::None;
    QString text;
    quint32 dword = 0;
    QByteArray bytes;

    bool operator==(const Value &) const = default;
};

// A key: its name as first written, its values in file order and its subkeys. The root has an
// empty name; its values are written under "[]", which parse() maps back to the root because the
// header splits into no parts.
struct UserStore::Node
{
    QString name;
    std::vector<Value> values;
    // Lines of the file that could not be read, kept to be written back.
    QStringList unreadable;
    std::vector<Node> keys;
};

namespace {

using Node = UserStore::Node;
using Value = UserStore::Value;

// The first line of the file; recognised and written anew.
const QString kHeaderLine = QStringLiteral("; Kasolka EET user settings");

// How long a writer waits for another process to finish its write.
constexpr int kLockWaitMs = 10000;

[[noreturn]] void throwOpenFailed()
{
    throw core::Error(kRegistryOpenFailed.toString());
}

[[noreturn]] void throwBadValue(const QString &name)
{
    throw core::Error(QStringLiteral("Hodnota „%1“ v registru chybí nebo má nesprávný typ.").arg(name));
}

[[noreturn]] void throwReadFailed(const QString &path)
{
    throw core::Error(QStringLiteral("Nastavení uživatele ze souboru „%1“ se nepodařilo načíst.")
                          .arg(QDir::toNativeSeparators(path)));
}

// Rejects C0 control characters and DEL. Key names are written into headers unescaped, so a line
// break there would split the header.
bool isValidName(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

// Empty parts are dropped, so "\Software\\ORBA\" gives Software, ORBA. "" and "\" give no parts,
// which every lookup treats as the root.
QStringList splitKey(const QString &key)
{
    return key.split(u'\\', Qt::SkipEmptyParts);
}

// The parts of a key that is to be created or written.
QStringList checkedKey(const QString &key)
{
    // Throws kRegistryOpenFailed before any lock is taken or file touched.
    const QStringList parts = splitKey(key);
    for (const QString &part : parts) {
        if (!isValidName(part))
            throwOpenFailed();
    }
    return parts;
}

// A template so one walk serves both the const tree of current() and the mutable copy inside a
// Change; no parts returns the root itself.
template<typename N>
N *findNode(N &root, const QStringList &parts)
{
    N *node = &root;
    for (const QString &part : parts) {
        const auto it = std::find_if(node->keys.begin(), node->keys.end(),
                                     [&](const Node &k) { return sameNoCase(k.name, part); });
        if (it == node->keys.end())
            return nullptr;
        node = &*it;
    }
    return node;
}

// `created` is only ever set to true, so callers start it at false. A missing key is appended at
// the end with the spelling of this call, and intermediate keys are made as needed.
Node &makeNode(Node &root, const QStringList &parts, bool &created)
{
    Node *node = &root;
    for (const QString &part : parts) {
        auto it = std::find_if(node->keys.begin(), node->keys.end(),
                               [&](const Node &k) { return sameNoCase(k.name, part); });
        if (it == node->keys.end()) {
            node->keys.push_back(Node{part, {}, {}, {}});
            created = true;
            node = &node->keys.back();
        } else {
            node = &*it;
        }
    }
    return *node;
}

// Size, mtime in nanoseconds, inode and device identify one version of the file. A rename that
// replaces the file changes the inode even when size and time match. A missing file or folder
// gives the default Stamp; any other stat failure throws.
UserStore::Stamp stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throwReadFailed(path);
    }
    return {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            quint64(st.st_ino), quint64(st.st_dev)};
}

// IEEE bits stored least significant byte first: 21.0 is 0x4035000000000000 and so becomes
// 00,00,00,00,00,00,35,40.
QByteArray doubleBytes(double value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(std::bit_cast<quint64>(value), bytes.data());
    return bytes;
}

double bytesDouble(const QByteArray &bytes)
{
    // Reads 8 bytes; every caller checks the size is exactly 8 first.
    return std::bit_cast<double>(qFromLittleEndian<quint64>(bytes.constData()));
}

// --- File format -----------------------------------------------------------

bool isHexDigits(QStringView text)
{
    // Empty text passes, so callers check the length themselves.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    });
}

QString quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

// Reads a quoted text starting at `pos`; on success `pos` is past the
// closing quote.
bool readQuoted(const QString &line, qsizetype &pos, QString &out)
{
    if (pos >= line.size() || line[pos] != u'"')
        return false;
    out.clear();
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            pos = i + 1;
            return true;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i >= line.size())
            return false;
        switch (line[i].unicode()) {
        case u'\\': out += u'\\'; break;
        case u'"': out += u'"'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'u': {
            const QStringView digits = QStringView(line).mid(i + 1, 4);
            if (digits.size() != 4 || !isHexDigits(digits))
                return false;
            out += QChar(char16_t(digits.toUShort(nullptr, 16)));
            // Skips the four digits; the loop's ++i then moves past them.
            i += 4;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

bool readData(QStringView data, Value &value)
{
    if (data.startsWith(u"dword:")) {
        const QStringView digits = data.mid(6);
        // One to eight hex digits: "dword:111" gives 0x111 = 273.
        if (digits.isEmpty() || digits.size() > 8 || !isHexDigits(digits))
            return false;
        value.kind = ValueKind::Integer;
        value.dword = digits.toUInt(nullptr, 16);
        return true;
    }
    if (data.startsWith(u"hex:")) {
        QByteArray bytes;
        const QStringView list = data.mid(4);
        // "hex:" alone is a valid empty binary value. Each byte needs exactly two hex digits,
        // blanks around it allowed, so a trailing comma makes the line unreadable.
        if (!list.isEmpty()) {
            for (const QStringView byte : list.split(u',')) {
                const QStringView digits = byte.trimmed();
                if (digits.size() != 2 || !isHexDigits(digits))
                    return false;
                bytes.append(char(digits.toUInt(nullptr, 16)));
            }
        }
        value.kind = ValueKind::Binary;
        value.bytes = bytes;
        return true;
    }
    return false;
}

bool readValueLine(const QString &line, Value &value)
{
    qsizetype pos = 0;
    // The name stays empty, so on rewrite the unnamed value comes back as a `""=` line, which
    // reads back the same.
    if (line.startsWith(u'@'))
        pos = 1; // the key's unnamed value, as in .reg files
    else if (!readQuoted(line, pos, value.name))
        return false;
    if (pos >= line.size() || line[pos] != u'=')
        return false;
    ++pos;
    if (pos < line.size() && line[pos] == u'"') {
        // A string value must end the line; any text after its closing quote makes the whole line
        // unreadable.
        if (!readQuoted(line, pos, value.text) || pos != line.size())
            return false;
        value.kind = ValueKind::String;
        return true;
    }
    return readData(QStringView(line).mid(pos), value);
}

// A later line with the same name replaces the value but keeps the first spelling and position.
void setValue(Node &node, const Value &value)
{
    for (Value &old : node.values) {
        if (sameNoCase(old.name, value.name)) {
            const QString spelling = old.name;
            old = value;
            old.name = spelling;
            return;
        }
    }
    node.values.push_back(value);
}

void parse(const QByteArray &bytes, Node &root)
{
    // Null while no key can be told: before the first header and after a
    // damaged one. Lines read then are kept at the top of the file.
    Node *current = nullptr;
    // Splitting on '\n' and trimming also drops the '\r' of CR LF ends. Empty lines and the header
    // line are not kept; the header is written anew by serialize().
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = decodeText(raw).trimmed();
        if (line.isEmpty() || line == kHeaderLine)
            continue;
        if (line.startsWith(u'[')) {
            const QStringList parts = splitKey(line.mid(1, line.size() - 2));
            // A header like "[A\B]" also creates A, written later as its own empty section.
            // Repeated headers merge into one key.
            if (line.endsWith(u']') && std::all_of(parts.begin(), parts.end(), isValidName)) {
                bool created = false;
                current = &makeNode(root, parts, created);
                continue;
            }
            // A damaged header falls through: it and the lines under it are kept at the top of the
            // file.
            current = nullptr;
        }
        Value value;
        if (current && readValueLine(line, value))
            setValue(*current, value);
        else
            (current ? current : &root)->unreadable.append(line);
    }
}

QString valueLine(const Value &value)
{
    QString line = quoted(value.name) + u'=';
    switch (value.kind) {
    case ValueKind::String:
        return line + quoted(value.text);
    case ValueKind::Integer:
        // Eight lowercase hex digits, zero-padded: 273 gives dword:00000111.
        return line + QStringLiteral("dword:%1").arg(value.dword, 8, 16, QChar(u'0'));
    case ValueKind::Binary:
    case ValueKind::None:
        break;
    }
    // A None value is written like a Binary one, as its bytes.
    return line + QStringLiteral("hex:") + QString::fromLatin1(value.bytes.toHex(','));
}

void writeNode(QString &out, const Node &node, const QString &path, bool isRoot)
{
    // The root's unreadable lines are at the top of the file already.
    if (!isRoot || !node.values.empty()) {
        // Every non-root key gets a header even without values, so empty keys survive a rewrite.
        // Its unreadable lines follow its values, so they move below them.
        out += QStringLiteral("\n[") + path + QStringLiteral("]\n");
        for (const Value &value : node.values)
            out += valueLine(value) + u'\n';
        if (!isRoot) {
            for (const QString &line : node.unreadable)
                out += line + u'\n';
        }
    }
    for (const Node &key : node.keys)
        writeNode(out, key, isRoot ? key.name : path + u'\\' + key.name, false);
}

QByteArray serialize(const Node &root)
{
    // Output always has LF line ends and UTF-8 encoding.
    QString out = kHeaderLine + u'\n';
    for (const QString &line : root.unreadable)
        out += line + u'\n';
    writeNode(out, root, QString(), true);
    return out.toUtf8();
}

// --- Changes -----------------------------------------------------------------

using Change = std::function<bool(Node &)>;

Change setting(const QStringList &key, const Value &value)
{
    // Captured by value because commitBatch() may replay the change later. It returns false only
    // when the key already existed and the value equals the stored one under its stored spelling,
    // e.g. "pokladna"="1" over "Pokladna"="1", so apply() writes nothing.
    return [key, value](Node &root) {
        bool created = false;
        Node &node = makeNode(root, key, created);
        for (const Value &old : node.values) {
            if (sameNoCase(old.name, value.name)) {
                Value next = value;
                next.name = old.name;
                if (old == next)
                    return created;
                break;
            }
        }
        setValue(node, value);
        return true;
    };
}

// Excludes other writers while a change is read, made and saved: an
// advisory flock() on a lock file beside the store. The file is kept (a
// writer never unlinks it, so every writer locks the same inode) and holds
// nothing. The lock belongs to the open file description, so two stores on
// the same file exclude each other within one process too, and it goes
// away with the process of a writer that crashed.
class WriterLock
{
public:
    explicit WriterLock(const QString &storePath)
    {
        // The folder must exist before the lock file can be made beside it; any failure here
        // throws the same text as a failed save.
        if (!makeOwnerOnlyFolder(QFileInfo(storePath).absolutePath()))
            throw core::Error(writeFailedText(storePath));
        m_fd = ::open(QFile::encodeName(storePath + QStringLiteral(".lock")).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0 || !lock()) {
            // The destructor does not run when the constructor throws, so the descriptor is closed
            // here.
            release();
            throw core::Error(writeFailedText(storePath));
        }
    }
    ~WriterLock() { release(); }

    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;

private:
    bool lock()
    {
        QDeadlineTimer deadline(kLockWaitMs);
        std::chrono::milliseconds pause(1);
        // Non-blocking tries with sleeps doubling from 1 ms up to 20 ms (1, 2, 4, 8, 16, 20,
        // 20...) until the 10 s deadline. EINTR retries at once; any other error fails at once.
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK || deadline.hasExpired())
                return false;
            // The last sleep is cut to the time left, so the wait does not overrun the deadline.
            std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(deadline.remainingTime())));
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }

    void release()
    {
        // -1 marks an already released lock, so release() may run from both the failed constructor
        // and the destructor.
        if (m_fd < 0)
            return;
        // Closing the only descriptor of the open file releases the lock;
        // the explicit unlock only makes that plain.
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
};

} // namespace

// The path is made absolute now, so later working-directory changes do not move the store;
// m_loaded stays false until the first refresh().
UserStore::UserStore(const QString &filePath)
    : m_path(QFileInfo(filePath).absoluteFilePath())
    , m_root(std::make_unique<Node>())
{
}

UserStore::~UserStore() = default;

UserStore &UserStore::instance()
{
    // A function-local static, built on the first call.
    static UserStore store(core::Paths::join(core::Paths::configHome(), QStringLiteral("user.reg")));
    return store;
}

QString UserStore::filePath() const
{
    return m_path;
}

void UserStore::refresh()
{
    const Stamp stamp = stampOf(m_path);
    // The first call always reads, even when the file is missing (whose stamp equals the default).
    if (m_loaded && stamp == m_stamp)
        return;
    // Parsing into a fresh tree leaves m_root as it was when reading throws. A missing file, e.g.
    // one deleted by another process, gives an empty store.
    auto root = std::make_unique<Node>();
    if (stamp.exists) {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            throwReadFailed(m_path);
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throwReadFailed(m_path);
        parse(bytes, *root);
    }
    m_root = std::move(root);
    m_stamp = stamp;
    m_loaded = true;
}

const UserStore::Node &UserStore::current()
{
    // While a batch is open, reads see its tree and the file is not checked.
    if (m_pending)
        return *m_pending;
    refresh();
    return *m_root;
}

void UserStore::save(const Node &root)
{
    // The store holds the certificate's and the proxy's passwords.
    writeFileAtomically(m_path, serialize(root), FileAccess::OwnerOnly);
    // Stamping our own write keeps the next refresh() from parsing it again.
    m_stamp = stampOf(m_path);
}

void UserStore::apply(const Change &change)
{
    // Inside a batch the change runs on the pending tree at once and is kept for replay; no lock
    // is taken and no file touched.
    if (m_pending) {
        change(*m_pending);
        m_pendingChanges.push_back(change);
        return;
    }
    WriterLock lock(m_path);
    // Refreshing under the lock applies the change to the latest file, so writes of other
    // processes are kept.
    refresh();
    Node next = *m_root;
    if (!change(next))
        return;
    // If save() throws, m_root is still the tree as the file has it.
    save(next);
    *m_root = std::move(next);
}

void UserStore::commitBatch()
{
    // Pending state is cleared before anything can throw, so the batch ends even when locking or
    // saving fails; the pending tree itself is dropped, and the changes are replayed onto the
    // freshly read file.
    const std::vector<Change> changes = std::move(m_pendingChanges);
    m_pendingChanges.clear();
    m_pending.reset();
    if (changes.empty())
        return;
    WriterLock lock(m_path);
    refresh();
    Node next = *m_root;
    bool changed = false;
    for (const Change &change : changes)
        changed = change(next) || changed;
    if (!changed)
        return;
    save(next);
    *m_root = std::move(next);
}

bool UserStore::keyExists(const QString &key)
{
    // An empty key names the root and is always true.
    return findNode(current(), splitKey(key)) != nullptr;
}

void UserStore::createKey(const QString &key)
{
    const QStringList parts = checkedKey(key);
    try {
        // An existing key yields false and nothing is written; an empty key creates nothing.
        apply([parts](Node &root) {
            bool created = false;
            makeNode(root, parts, created);
            return created;
        });
    } catch (const core::Error &) {
        // Lock and save failures alike are reported with the kRegistryOpenFailed text.
        throwOpenFailed();
    }
}

bool UserStore::deleteKey(const QString &key)
{
    QStringList parts = splitKey(key);
    // No parts means the root, which is refused here.
    if (parts.isEmpty() || !keyExists(key))
        return false;
    const QString name = parts.takeLast();
    apply([parts, name](Node &root) {
        Node *parent = findNode(root, parts);
        if (!parent)
            return false;
        return std::erase_if(parent->keys, [&](const Node &k) { return sameNoCase(k.name, name); }) > 0;
    });
    // True even when, under the lock, another process had already deleted the key; the change then
    // writes nothing.
    return true;
}

QStringList UserStore::keyNames(const QString &key)
{
    QStringList names;
    if (const Node *node = findNode(current(), splitKey(key))) {
        for (const Node &k : node->keys)
            names.append(k.name);
    }
    return names;
}

const UserStore::Value *UserStore::findValue(const QString &key, const QString &name)
{
    // The pointer refers into the tree current() returned; callers read it before any other store
    // call.
    const Node *node = findNode(current(), splitKey(key));
    if (!node)
        return nullptr;
    for (const Value &value : node->values) {
        if (sameNoCase(value.name, name))
            return &value;
    }
    return nullptr;
}

bool UserStore::valueExists(const QString &key, const QString &name)
{
    return findValue(key, name) != nullptr;
}

ValueKind UserStore::valueKind(const QString &key, const QString &name)
{
    const Value *value = findValue(key, name);
    return value ? value->kind : ValueKind::None;
}

QStringList UserStore::valueNames(const QString &key)
{
    QStringList names;
    if (const Node *node = findNode(current(), splitKey(key))) {
        for (const Value &value : node->values)
            names.append(value.name);
    }
    return names;
}

bool UserStore::deleteValue(const QString &key, const QString &name)
{
    if (!valueExists(key, name))
        return false;
    const QStringList parts = splitKey(key);
    apply([parts, name](Node &root) {
        Node *node = findNode(root, parts);
        if (!node)
            return false;
        return std::erase_if(node->values, [&](const Value &v) { return sameNoCase(v.name, name); }) > 0;
    });
    return true;
}

void UserStore::writeString(const QString &key, const QString &name, const QString &value)
{
    Value v;
    v.name = name;
    v.kind = ValueKind::String;
    v.text = value;
    // checkedKey() runs before apply(), so a bad key name throws before the lock. Value names are
    // quoted in the file and need no check.
    apply(setting(checkedKey(key), v));
}

void UserStore::writeInteger(const QString &key, const QString &name, qint32 value)
{
    Value v;
    v.name = name;
    v.kind = ValueKind::Integer;
    // Stored as a bit pattern: -1 becomes dword:ffffffff and reads back as -1.
    v.dword = quint32(value);
    apply(setting(checkedKey(key), v));
}

void UserStore::writeBool(const QString &key, const QString &name, bool value)
{
    writeInteger(key, name, value ? 1 : 0);
}

void UserStore::writeFloat(const QString &key, const QString &name, double value)
{
    writeBinary(key, name, doubleBytes(value));
}

void UserStore::writeBinary(const QString &key, const QString &name, const QByteArray &value)
{
    Value v;
    v.name = name;
    v.kind = ValueKind::Binary;
    v.bytes = value;
    apply(setting(checkedKey(key), v));
}

QString UserStore::readString(const QString &key, const QString &name)
{
    const Value *value = findValue(key, name);
    if (!value)
        return QString();
    // Only a missing value gives empty text; a value of another kind throws.
    if (value->kind != ValueKind::String)
        throwBadValue(name);
    return value->text;
}

qint32 UserStore::readInteger(const QString &key, const QString &name)
{
    const Value *value = findValue(key, name);
    if (!value || value->kind != ValueKind::Integer)
        throwBadValue(name);
    return qint32(value->dword);
}

bool UserStore::readBool(const QString &key, const QString &name)
{
    return readInteger(key, name) != 0;
}

double UserStore::readFloat(const QString &key, const QString &name)
{
    const Value *value = findValue(key, name);
    // A Binary value of any other length than 8, e.g. 4 bytes, is not a real and throws.
    if (!value || value->kind != ValueKind::Binary || value->bytes.size() != 8)
        throwBadValue(name);
    return bytesDouble(value->bytes);
}

QByteArray UserStore::readBinary(const QString &key, const QString &name)
{
    const Value *value = findValue(key, name);
    if (!value || value->kind != ValueKind::Binary)
        throwBadValue(name);
    return value->bytes;
}

QString UserStore::readStringDef(const QString &key, const QString &name, const QString &defaultValue)
{
    const Value *value = findValue(key, name);
    return value && value->kind == ValueKind::String ? value->text : defaultValue;
}

qint32 UserStore::readIntegerDef(const QString &key, const QString &name, qint32 defaultValue)
{
    const Value *value = findValue(key, name);
    return value && value->kind == ValueKind::Integer ? qint32(value->dword) : defaultValue;
}

bool UserStore::readBoolDef(const QString &key, const QString &name, bool defaultValue)
{
    // Any non-zero stored integer, e.g. 2, reads as true.
    return readIntegerDef(key, name, defaultValue ? 1 : 0) != 0;
}

double UserStore::readFloatDef(const QString &key, const QString &name, double defaultValue)
{
    const Value *value = findValue(key, name);
    if (!value || value->kind != ValueKind::Binary || value->bytes.size() != 8)
        return defaultValue;
    return bytesDouble(value->bytes);
}

UserStore::Batch::Batch(UserStore &store)
    : m_store(store)
    , m_owner(!store.m_pending)
{
    if (m_owner) {
        // If refresh() throws, no Batch exists and m_pending stays unset.
        store.refresh();
        store.m_pending = std::make_unique<Node>(*store.m_root);
    }
}

UserStore::Batch::~Batch()
{
    // Only an owner that was never committed discards; after commit() m_open is false, and
    // commitBatch() has already cleared the pending state.
    if (m_owner && m_open) {
        m_store.m_pending.reset();
        m_store.m_pendingChanges.clear();
    }
}

void UserStore::Batch::commit()
{
    if (!m_owner || !m_open)
        return;
    // Cleared before commitBatch(), so a throw leaves nothing for the destructor to do, and a
    // second commit() does nothing.
    m_open = false;
    m_store.commitBatch();
}

} // namespace kasolka::settings
