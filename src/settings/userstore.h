#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kasolka::settings {

// The error of a registry key that cannot be opened or created.
inline constexpr QStringView kRegistryOpenFailed = u"Nepodařilo se otevřít registr";

// How a value is stored. Booleans are stored as integers (0 or 1), reals as
// the 8 raw bytes of an IEEE double, least significant byte first.
enum class ValueKind { None, String, Integer, Binary };

// The per-user settings store, in place of the Windows registry's
// HKEY_CURRENT_USER: a tree of keys written like "\Software\ORBA\EET\DATA"
// (the leading and a trailing backslash are optional), each key holding
// named values. Key and value names are matched without regard to letter
// case and keep the spelling they were first written with.
//
// The store lives in one text file in the style of a Windows .reg export:
//     [Software\ORBA\EET\DATA]
//     "Pokladna"="1"
//     "Provozovna"=dword:00000111
//     "DPHZakladni"=hex:00,00,00,00,00,00,35,40
// Strings escape \\ \" and line breaks (\n \r \t, other control characters
// as \uXXXX). Lines the store cannot read (a damaged or hand-edited file)
// are kept verbatim with the key they appear in, or at the top of the file
// when no key can be told, and are written back on every rewrite; a damaged
// section header makes the lines under it such lines too, so that values
// never move to another key.
//
// Every change is durable and atomic: the whole file is rewritten through a
// temporary file and a rename, and the folder is flushed, so a crash leaves
// the old store or the new one. Writers (of this process or others) take
// turns by an advisory lock on a lock file beside the store, the store's
// name with ".lock" added, which stays there. When the file changed on disk
// since it was read (another process of the same user), it is read again
// before the next operation. A change that cannot be saved throws
// core::Error and leaves the store as the file still has it.
//
// Reading throws core::Error when the file exists but cannot be read.
//
// Threading: GUI thread only; a UserStore is not guarded against
// concurrent use.
class UserStore
{
public:
    // A store on the given file; nothing is read before the first use.
    explicit UserStore(const QString &filePath);
    ~UserStore();

    UserStore(const UserStore &) = delete;
    UserStore &operator=(const UserStore &) = delete;

    // The process's store: "user.reg" in Paths::configHome(), taken at the
    // first call.
    static UserStore &instance();

    QString filePath() const;

    bool keyExists(const QString &key);
    // Creates the key and the keys above it. Throws core::Error with
    // kRegistryOpenFailed when the name is not valid (control characters)
    // or the store cannot be saved.
    void createKey(const QString &key);
    // Deletes the key with its subkeys and values; false when it did not
    // exist. The root is never deleted.
    bool deleteKey(const QString &key);
    // Names of the subkeys as written.
    QStringList keyNames(const QString &key);

    bool valueExists(const QString &key, const QString &name);
    ValueKind valueKind(const QString &key, const QString &name);
    // Names of the values of the key as written, in the order written.
    QStringList valueNames(const QString &key);
    // False when the value did not exist.
    bool deleteValue(const QString &key, const QString &name);

    // Writers create the key when missing (a name that is not valid throws
    // kRegistryOpenFailed) and replace a value of another kind.
    void writeString(const QString &key, const QString &name, const QString &value);
    void writeInteger(const QString &key, const QString &name, qint32 value);
    void writeBool(const QString &key, const QString &name, bool value);
    void writeFloat(const QString &key, const QString &name, double value);
    void writeBinary(const QString &key, const QString &name, const QByteArray &value);

    // Readers without a default. readString returns empty text for a
    // missing value; the others throw core::Error naming the value when it
    // is missing. All throw when the value has another kind (a real needs
    // exactly 8 bytes).
    QString readString(const QString &key, const QString &name);
    qint32 readInteger(const QString &key, const QString &name);
    bool readBool(const QString &key, const QString &name);
    double readFloat(const QString &key, const QString &name);
    QByteArray readBinary(const QString &key, const QString &name);

    // Readers with a default: the stored value when it exists and has the
    // right kind, otherwise `defaultValue`.
    QString readStringDef(const QString &key, const QString &name, const QString &defaultValue);
    qint32 readIntegerDef(const QString &key, const QString &name, qint32 defaultValue);
    bool readBoolDef(const QString &key, const QString &name, bool defaultValue);
    double readFloatDef(const QString &key, const QString &name, double defaultValue);

    // Gathers the changes made while it is open into one atomic write, made
    // by commit(); reads meanwhile see the gathered changes. Destroyed
    // without commit() it discards them, and the file is never touched. The
    // changes are applied at commit() to the store as the file has it then.
    // A Batch opened while another is open joins it: only the outer one
    // commits or discards.
    class Batch
    {
    public:
        explicit Batch(UserStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

        // Throws core::Error when the store cannot be saved; the changes
        // are then discarded.
        void commit();

    private:
        UserStore &m_store;
        bool m_owner;
        bool m_open = true;
    };

    struct Value;
    struct Node;
    struct Stamp
    {
        bool exists = false;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        quint64 inode = 0;
        quint64 device = 0;
        bool operator==(const Stamp &) const = default;
    };

private:
    // A change to the tree; returns whether anything changed.
    using Change = std::function<bool(Node &)>;

    const Node &current();
    void refresh();
    void apply(const Change &change);
    void save(const Node &root);
    void commitBatch();
    const Value *findValue(const QString &key, const QString &name);

    QString m_path;
    std::unique_ptr<Node> m_root;
    bool m_loaded = false;
    Stamp m_stamp;
    std::unique_ptr<Node> m_pending;
    std::vector<Change> m_pendingChanges;
};

} // namespace kasolka::settings
