/*
 * Exercises UserStore, a per-user registry kept as a text file of bracketed key paths followed by
 * quoted value lines, through files in temporary folders. Key and value names match without case
 * but keep the spelling first written. Strings, 32-bit integers and raw 8-byte reals are stored as
 * distinct kinds, and a typed read of the wrong kind throws core::Error. A write replaces the file
 * under a lock file next to it, and stores on one path see each other's writes. A Batch gathers
 * writes into one replacement on commit. Further tests show that failed writes change nothing and
 * that the file, and any folder made for it, belong to the owner alone.
 */
#include "core/error.h"
#include "settings/userstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <bit>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <limits>
#include <memory>

#include <QElapsedTimer>

#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kasolka::core::Error;
using kasolka::settings::kRegistryOpenFailed;
using kasolka::settings::UserStore;
using kasolka::settings::ValueKind;

// Lets ValueKind be a column of QTest data tables.
Q_DECLARE_METATYPE(ValueKind)

namespace {

// Key path with a leading backslash, used by most tests.
const QString kKey = QStringLiteral("\\Software\\ORBA\\EET\\DATA");

// Returns the raw bytes, or a null array when the file cannot be opened.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open records a test failure and returns from this helper only.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs call and returns the message of a core::Error it throws, or an empty string if it returns
// normally. Any other exception passes through.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.message();
    }
    return QString();
}

// The exact message a typed read throws when the value is missing or of another kind, with the
// value name in place of %1.
QString badValueText(const QString &name)
{
    return QStringLiteral("Hodnota „%1“ v registru chybí nebo má nesprávný typ.").arg(name);
}

// Limits the size of files this process may write, so that a write fails
// even for a user whom file permissions do not stop.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ would otherwise end the process when a write crosses the limit. With the signal
        // ignored, the write fails with an error the store has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered and the hard one stays, so the destructor can restore the
        // old soft limit.
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    // The limits in force before construction, restored by the destructor.
    rlimit m_old {};
};

} // namespace

class TestUserStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void namesMatchedWithoutCaseKeepSpelling();
    void kinds_data();
    void kinds();
    void wrongKind_data();
    void wrongKind();
    void missingValue();
    void realIsRawDoubleBitExact_data();
    void realIsRawDoubleBitExact();
    void stringsSurviveReload_data();
    void stringsSurviveReload();
    void fileFormat();
    void deleteKeyWithSubkeys();
    void deleteValue();
    void secondStoreSeesWrites();
    void damagedLinesKept();
    void failedWriteChangesNothing_data();
    void failedWriteChangesNothing();
    void folderThatCannotExist();
    void invalidKeyName();
    void batchIsOneWrite();
    void batchDiscardedWithoutCommit();
    void batchAppliesToTheFileAsItIsThen();
    void instanceLivesInConfigHome();
    void writerWaitsForTheLock_data();
    void writerWaitsForTheLock();
    void lockOfAnEndedProcessDoesNotBlock();
    void storeIsTheOwnersAlone_data();
    void storeIsTheOwnersAlone();

private:
    // Root of the run; init makes a fresh folder under it for each test and row.
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The store file of the current test; init must already have made m_dir.
    QString storePath() const { return m_dir->filePath(QStringLiteral("user.reg")); }
};

void TestUserStore::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The program's folders are pointed under the root; instanceLivesInConfigHome relies on the
    // config one.
    qputenv("KASOLKA_DATA_ROOT", m_root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", m_root.filePath(QStringLiteral("config")).toUtf8());
    qputenv("KASOLKA_PROGRAM_DIR", m_root.filePath(QStringLiteral("program")).toUtf8());
}

void TestUserStore::init()
{
    // Replacing the pointer deletes the previous folder, with any store and lock file in it.
    m_dir = std::make_unique<QTemporaryDir>(m_root.filePath(QStringLiteral("XXXXXX")));
    QVERIFY(m_dir->isValid());
}

void TestUserStore::namesMatchedWithoutCaseKeepSpelling()
{
    UserStore store(storePath());
    // The first write creates every key on the path, spelled as given here. Later writes with
    // other case, an extra trailing backslash or no leading one reach the same keys and the same
    // value.
    store.writeInteger(QStringLiteral("\\Software\\ORBA\\EET\\Data"), QStringLiteral("PristiCislo"), 5);
    store.writeInteger(QStringLiteral("software\\orba\\eet\\DATA\\"), QStringLiteral("PRISTICISLO"), 6);
    store.writeInteger(QStringLiteral("SOFTWARE\\ORBA\\EET\\data"), QStringLiteral("TimeOut"), 9);

    // keyNames lists only the direct subkeys, in their first spelling: Data, not DATA.
    QCOMPARE(store.keyNames(QStringLiteral("\\SOFTWARE\\orba\\Eet\\")), QStringList{"Data"});
    // PristiCislo keeps its first spelling, though the write spelled PRISTICISLO replaced its
    // value.
    QCOMPARE(store.valueNames(kKey), QStringList({"PristiCislo", "TimeOut"}));
    QCOMPARE(store.readInteger(QStringLiteral("Software\\ORBA\\EET\\data"), QStringLiteral("pristicislo")), 6);
    QCOMPARE(store.readInteger(kKey, QStringLiteral("Timeout")), 9);
    // keyExists holds for an intermediate key that was only created on the way to a deeper one.
    QCOMPARE(store.keyExists(QStringLiteral("\\software\\ORBA")), true);
    QCOMPARE(store.keyExists(QStringLiteral("\\Software\\ORBA\\EET\\JINA")), false);
}

void TestUserStore::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ValueKind>("stored");

    // Bools are stored as integers and reals as binary bytes. The second store reads the file the
    // first left, so each kind is checked as it was stored.
    QTest::newRow("string") << "string" << ValueKind::String;
    QTest::newRow("integer") << "integer" << ValueKind::Integer;
    QTest::newRow("boolean as integer") << "bool" << ValueKind::Integer;
    QTest::newRow("real as raw bytes") << "real" << ValueKind::Binary;
}

void TestUserStore::kinds()
{
    QFETCH(QString, kind);
    QFETCH(ValueKind, stored);

    {
        UserStore store(storePath());
        if (kind == u"string")
            store.writeString(kKey, QStringLiteral("V"), QStringLiteral("Obchod"));
        else if (kind == u"integer")
            store.writeInteger(kKey, QStringLiteral("V"), -273);
        else if (kind == u"bool")
            store.writeBool(kKey, QStringLiteral("V"), true);
        else
            store.writeFloat(kKey, QStringLiteral("V"), 21.5);
    }
    UserStore store(storePath());
    // valueKind matches the name v without case.
    QCOMPARE(store.valueKind(kKey, QStringLiteral("v")), stored);
    if (kind == u"string") {
        QCOMPARE(store.readString(kKey, QStringLiteral("V")), QStringLiteral("Obchod"));
    } else if (kind == u"integer") {
        QCOMPARE(store.readInteger(kKey, QStringLiteral("V")), -273);
        // An integer reads as a bool: -273 is non-zero, so true.
        QCOMPARE(store.readBool(kKey, QStringLiteral("V")), true);
    } else if (kind == u"bool") {
        QCOMPARE(store.readInteger(kKey, QStringLiteral("V")), 1);
        QCOMPARE(store.readBool(kKey, QStringLiteral("V")), true);
    } else {
        QCOMPARE(store.readFloat(kKey, QStringLiteral("V")), 21.5);
        // A real occupies exactly 8 binary bytes.
        QCOMPARE(store.readBinary(kKey, QStringLiteral("V")).size(), 8);
    }
}

void TestUserStore::wrongKind_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");

    // Each row writes a value the chosen read does not accept. A 4-byte binary is refused as a
    // real, which takes 8 bytes.
    QTest::newRow("integer read as string") << "integer" << "string";
    QTest::newRow("string read as integer") << "string" << "integer";
    QTest::newRow("string read as boolean") << "string" << "bool";
    QTest::newRow("integer read as real") << "integer" << "real";
    QTest::newRow("4 bytes read as real") << "bytes4" << "real";
    QTest::newRow("real read as integer") << "real" << "integer";
}

void TestUserStore::wrongKind()
{
    QFETCH(QString, written);
    QFETCH(QString, read);

    UserStore store(storePath());
    const QString name = QStringLiteral("Provozovna");
    if (written == u"integer")
        store.writeInteger(kKey, name, 7);
    else if (written == u"string")
        store.writeString(kKey, name, QStringLiteral("7"));
    else if (written == u"bytes4")
        store.writeBinary(kKey, name, QByteArray(4, '\x01'));
    else
        store.writeFloat(kKey, name, 7.0);

    // The throwing read is kept in a function, so errorOf can catch it after the Def variant has
    // been checked.
    std::function<void()> reader;
    if (read == u"string") {
        reader = [&] { store.readString(kKey, name); };
        // Def variants return the given default instead of throwing on a wrong kind.
        QCOMPARE(store.readStringDef(kKey, name, QStringLiteral("výchozí")), QStringLiteral("výchozí"));
    } else if (read == u"integer") {
        reader = [&] { store.readInteger(kKey, name); };
        QCOMPARE(store.readIntegerDef(kKey, name, 42), 42);
    } else if (read == u"bool") {
        reader = [&] { store.readBool(kKey, name); };
        QCOMPARE(store.readBoolDef(kKey, name, true), true);
    } else {
        reader = [&] { store.readFloat(kKey, name); };
        QCOMPARE(store.readFloatDef(kKey, name, 21.0), 21.0);
    }
    QCOMPARE(errorOf(reader), badValueText(name));
}

void TestUserStore::missingValue()
{
    UserStore store(storePath());
    store.createKey(kKey);
    const QString name = QStringLiteral("PristiCislo");

    // readString of a missing value gives an empty string rather than throwing, unlike the other
    // typed reads.
    QCOMPARE(store.readString(kKey, name), QString());
    QCOMPARE(errorOf([&] { store.readInteger(kKey, name); }), badValueText(name));
    QCOMPARE(errorOf([&] { store.readBool(kKey, name); }), badValueText(name));
    QCOMPARE(errorOf([&] { store.readFloat(kKey, name); }), badValueText(name));
    // A missing key is no different.
    QCOMPARE(errorOf([&] { store.readInteger(QStringLiteral("\\Jinde"), name); }), badValueText(name));

    QCOMPARE(store.readStringDef(kKey, name, QStringLiteral("x")), QStringLiteral("x"));
    QCOMPARE(store.readIntegerDef(kKey, name, 3), 3);
    QCOMPARE(store.readBoolDef(kKey, name, true), true);
    QCOMPARE(store.readFloatDef(kKey, name, 15.0), 15.0);
    QCOMPARE(store.valueExists(kKey, name), false);
    // valueKind reports None rather than throwing.
    QCOMPARE(store.valueKind(kKey, name), ValueKind::None);
}

void TestUserStore::realIsRawDoubleBitExact_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("line");

    // Each row pairs a double with the exact line it must produce; the line keeps the value as 8
    // raw bytes in hex.
    QTest::newRow("21") << 21.0 << "\"R\"=hex:00,00,00,00,00,00,35,40";
    QTest::newRow("tenth") << 0.1 << "\"R\"=hex:9a,99,99,99,99,99,b9,3f";
    QTest::newRow("negative zero") << -0.0 << "\"R\"=hex:00,00,00,00,00,00,00,80";
    QTest::newRow("subnormal") << std::numeric_limits<double>::denorm_min() << "\"R\"=hex:01,00,00,00,00,00,00,00";
    QTest::newRow("largest") << DBL_MAX << "\"R\"=hex:ff,ff,ff,ff,ff,ff,ef,7f";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "\"R\"=hex:00,00,00,00,00,00,f0,7f";
}

void TestUserStore::realIsRawDoubleBitExact()
{
    QFETCH(double, value);
    QFETCH(QString, line);

    // Temporary stores: one writes and another rereads the file, so the value goes through its
    // text form.
    UserStore(storePath()).writeFloat(kKey, QStringLiteral("R"), value);
    // The failure message shows the whole file when the expected line is missing.
    QVERIFY2(readFile(storePath()).contains(line.toUtf8()), readFile(storePath()).constData());
    const double back = UserStore(storePath()).readFloat(kKey, QStringLiteral("R"));
    // Bit patterns are compared because a double comparison would treat -0.0 as equal to 0.0.
    QCOMPARE(std::bit_cast<quint64>(back), std::bit_cast<quint64>(value));
}

void TestUserStore::stringsSurviveReload_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    // Names and values hold characters the file format itself uses: quotes, backslashes, line
    // breaks, brackets and equals signs. They must be stored so that the reloaded store sees one
    // value with the same text.
    QTest::newRow("empty") << "Firma" << "";
    QTest::newRow("Czech") << "Paticka" << "Děkujeme Vám za Vaši návštěvu";
    QTest::newRow("quotes and backslashes") << "Cesta" << "C:\\ORBAdata\\\"EET\"\\";
    QTest::newRow("line breaks and tab") << "Adresa" << "Hlavní 1\r\n123 45 Praha\n\tCZ";
    QTest::newRow("control character") << "Psw" << QStringLiteral("\x01" "a\x7f");
    QTest::newRow("brackets and equals") << "X" << "[Software\\Jinde]\n\"A\"=\"B\"";
    QTest::newRow("name with quotes and equals") << "a\"=b\\" << "hodnota";
    // Blanks around names and values are kept, not trimmed.
    QTest::newRow("leading and trailing blanks") << " Mezery " << "  a  ";
}

void TestUserStore::stringsSurviveReload()
{
    QFETCH(QString, name);
    QFETCH(QString, value);

    UserStore(storePath()).writeString(kKey, name, value);
    UserStore store(storePath());
    // Exactly one value name shows that nothing in the value spilled into extra names or keys.
    QCOMPARE(store.valueNames(kKey), QStringList{name});
    QCOMPARE(store.readString(kKey, name), value);
}

void TestUserStore::fileFormat()
{
    UserStore store(storePath());
    // A trailing backslash names the same key as without it.
    store.writeString(QStringLiteral("\\Software\\ORBA\\EET\\"), QStringLiteral("DataBase"), QStringLiteral("DATA"));
    store.writeString(kKey, QStringLiteral("Pokladna"), QStringLiteral("1"));
    store.writeInteger(kKey, QStringLiteral("Provozovna"), 273);
    store.writeBool(kKey, QStringLiteral("EAN"), true);
    store.writeFloat(kKey, QStringLiteral("DPHZakladni"), 21.0);
    store.writeInteger(QStringLiteral("\\Software\\ORBA\\Kasolka"), QStringLiteral("NEWS"), -1);

    // Expected layout: a comment line first, a blank line before each key header, every parent key
    // on its own header even without values, headers without the leading backslash, and values in
    // write order. Integers are dword with 8 lowercase hex digits of the 32-bit pattern: 273 is
    // 111 in hex, true is 1 and -1 is ffffffff.
    QCOMPARE(QString::fromUtf8(readFile(storePath())),
             QStringLiteral("; Kasolka EET user settings\n"
                            "\n[Software]\n"
                            "\n[Software\\ORBA]\n"
                            "\n[Software\\ORBA\\EET]\n"
                            "\"DataBase\"=\"DATA\"\n"
                            "\n[Software\\ORBA\\EET\\DATA]\n"
                            "\"Pokladna\"=\"1\"\n"
                            "\"Provozovna\"=dword:00000111\n"
                            "\"EAN\"=dword:00000001\n"
                            "\"DPHZakladni\"=hex:00,00,00,00,00,00,35,40\n"
                            "\n[Software\\ORBA\\Kasolka]\n"
                            "\"NEWS\"=dword:ffffffff\n"));
    // No temporary file left behind; the lock file stays by design.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"user.reg", "user.reg.lock"}));
}

void TestUserStore::deleteKeyWithSubkeys()
{
    {
        UserStore store(storePath());
        store.writeString(QStringLiteral("\\A\\B\\C"), QStringLiteral("x"), QStringLiteral("1"));
        store.writeString(QStringLiteral("\\A\\B"), QStringLiteral("y"), QStringLiteral("2"));
        store.writeString(QStringLiteral("\\A\\B2"), QStringLiteral("z"), QStringLiteral("3"));
        // deleteKey removes the key with every subkey and returns true only if the key existed. A
        // second call returns false, and so does the call for the root.
        QCOMPARE(store.deleteKey(QStringLiteral("\\a\\b\\")), true);
        QCOMPARE(store.deleteKey(QStringLiteral("\\A\\B")), false);
        QCOMPARE(store.deleteKey(QStringLiteral("\\")), false);
    }
    UserStore store(storePath());
    QCOMPARE(store.keyExists(QStringLiteral("\\A\\B\\C")), false);
    QCOMPARE(store.keyExists(QStringLiteral("\\A\\B")), false);
    // B2 survives because subkeys are matched by whole path components, not by name prefix.
    QCOMPARE(store.keyNames(QStringLiteral("\\A")), QStringList{"B2"});
    QCOMPARE(store.readString(QStringLiteral("\\A\\B2"), QStringLiteral("z")), QStringLiteral("3"));
    // A new key of the old name starts empty.
    store.createKey(QStringLiteral("\\A\\B"));
    QCOMPARE(store.keyNames(QStringLiteral("\\A\\B")), QStringList());
    QCOMPARE(store.valueNames(QStringLiteral("\\A\\B")), QStringList());
}

void TestUserStore::deleteValue()
{
    {
        UserStore store(storePath());
        store.writeString(kKey, QStringLiteral("Psw"), QStringLiteral("x"));
        store.writeString(kKey, QStringLiteral("Psw2"), QStringLiteral("y"));
        // Value names match without case; the second delete finds nothing and returns false.
        QCOMPARE(store.deleteValue(kKey, QStringLiteral("PSW")), true);
        QCOMPARE(store.deleteValue(kKey, QStringLiteral("Psw")), false);
    }
    // A fresh store reads the file, so the delete was written.
    QCOMPARE(UserStore(storePath()).valueNames(kKey), QStringList{"Psw2"});
}

void TestUserStore::secondStoreSeesWrites()
{
    UserStore first(storePath());
    UserStore second(storePath());
    // A write by one store is seen at once by a read through the other.
    first.writeInteger(kKey, QStringLiteral("PristiCislo"), 1);
    QCOMPARE(second.readInteger(kKey, QStringLiteral("PristiCislo")), 1);
    second.writeInteger(kKey, QStringLiteral("PristiCislo"), 2);
    QCOMPARE(first.readInteger(kKey, QStringLiteral("PristiCislo")), 2);
    // A write starts from the file as it is, losing nothing of the other's.
    first.writeString(kKey, QStringLiteral("Firma"), QStringLiteral("A"));
    second.writeString(kKey, QStringLiteral("Adresa"), QStringLiteral("B"));
    // Value names come in the order first written, from both stores.
    QCOMPARE(UserStore(storePath()).valueNames(kKey), QStringList({"PristiCislo", "Firma", "Adresa"}));
}

void TestUserStore::damagedLinesKept()
{
    // Lines the parser cannot take: text before any header and inside a key, a dword with no hex
    // digits, an unterminated string, a header without its closing bracket, and a final line whose
    // bytes are not UTF-8.
    const QByteArray damaged = "; Kasolka EET user settings\n"
                               "smetí na začátku\n"
                               "[Software\\ORBA]\n"
                               "\"A\"=\"1\"\n"
                               "rozbitý řádek\n"
                               "\"B\"=dword:zz\n"
                               "\"Neukončený\"=\"text\n"
                               "[Software\\Rozbity\n"
                               "\"C\"=\"2\"\n"
                               "[Software\\Cely]\n"
                               "\"D\"=dword:00000001\n"
                               "\"\xe8\"=\"\xe8\"\n";
    writeFile(storePath(), damaged);
    {
        UserStore store(storePath());
        QCOMPARE(store.readString(QStringLiteral("\\Software\\ORBA"), QStringLiteral("A")), QStringLiteral("1"));
        // The lines after a damaged header do not move to the key before it.
        QCOMPARE(store.valueExists(QStringLiteral("\\Software\\ORBA"), QStringLiteral("C")), false);
        // A well-formed header after the damage is parsed normally again.
        QCOMPARE(store.readInteger(QStringLiteral("\\Software\\Cely"), QStringLiteral("D")), 1);
        // A line that is not UTF-8 is read as Windows-1250.
        QCOMPARE(store.readString(QStringLiteral("\\Software\\Cely"), QStringLiteral("č")), QStringLiteral("č"));
        // This write makes the store rewrite the whole file.
        store.writeInteger(QStringLiteral("\\Software\\Cely"), QStringLiteral("E"), 2);
    }
    const QString rewritten = QString::fromUtf8(readFile(storePath()));
    // Each damaged line must come back verbatim, on a line of its own.
    for (const QString &line : {QStringLiteral("smetí na začátku"), QStringLiteral("rozbitý řádek"),
                                QStringLiteral("\"B\"=dword:zz"), QStringLiteral("\"Neukončený\"=\"text"),
                                QStringLiteral("[Software\\Rozbity"), QStringLiteral("\"C\"=\"2\"")}) {
        QVERIFY2(rewritten.contains(line + u'\n'), qPrintable(line));
    }
    // The kept lines stay with their key and survive further rewrites.
    UserStore store(storePath());
    // A second rewrite must neither duplicate a kept line nor move it away from the A line it
    // followed.
    store.writeInteger(QStringLiteral("\\Software\\Cely"), QStringLiteral("E"), 3);
    QCOMPARE(QString::fromUtf8(readFile(storePath())).count(QStringLiteral("rozbitý řádek")), 1);
    QVERIFY(QString::fromUtf8(readFile(storePath())).contains(QStringLiteral("\"A\"=\"1\"\nrozbitý řádek\n")));
}

void TestUserStore::failedWriteChangesNothing_data()
{
    QTest::addColumn<bool>("batch");

    QTest::newRow("single write") << false;
    QTest::newRow("batch") << true;
}

void TestUserStore::failedWriteChangesNothing()
{
    QFETCH(bool, batch);

    // Any rewrite of this store is larger than the limit below.
    UserStore store(storePath());
    store.writeString(kKey, QStringLiteral("Paticka"), QString(2000, u'x'));
    // Snapshot taken before the limit, to compare the bytes after the failed write.
    const QByteArray before = readFile(storePath());

    QString message;
    {
        // The limit is lifted at the end of this scope, before the checks run.
        const FileSizeLimit limit(1024);
        message = errorOf([&] {
            if (batch) {
                // The Batch lives inside the lambda, so a throwing commit unwinds through its
                // destructor before errorOf catches.
                UserStore::Batch b(store);
                store.writeInteger(kKey, QStringLiteral("Timeout"), 5);
                store.writeString(kKey, QStringLiteral("Firma"), QStringLiteral("Obchod"));
                b.commit();
            } else {
                store.writeString(kKey, QStringLiteral("Firma"), QStringLiteral("Obchod"));
            }
        });
    }
    // A file error message starts with this word, followed by the file name in quotes.
    QVERIFY2(message.startsWith(QStringLiteral("Soubor „")), qPrintable(message));
    // The store's own view drops the failed change too, not only the file.
    QCOMPARE(store.valueNames(kKey), QStringList{"Paticka"});
    QCOMPARE(readFile(storePath()), before);
    // No temporary file left behind; the lock file stays by design.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"user.reg", "user.reg.lock"}));
}

void TestUserStore::folderThatCannotExist()
{
    writeFile(m_dir->filePath(QStringLiteral("soubor")), "x");
    // The store's folder would have to be made inside a plain file.
    UserStore store(m_dir->filePath(QStringLiteral("soubor/user.reg")));
    // The test checks only that some error is thrown, not its text.
    QVERIFY(!errorOf([&] { store.writeInteger(kKey, QStringLiteral("X"), 1); }).isEmpty());
    // The failed write leaves no key behind in the store.
    QCOMPARE(store.keyExists(kKey), false);
    // createKey reports the failure with the kRegistryOpenFailed text.
    QCOMPARE(errorOf([&] { store.createKey(kKey); }), kRegistryOpenFailed.toString());
}

void TestUserStore::invalidKeyName()
{
    UserStore store(storePath());
    // Key names with a line break or a tab are refused before any file is touched, so no store
    // file exists afterwards.
    QCOMPARE(errorOf([&] { store.createKey(QStringLiteral("\\Software\\Řádek\nDruhý")); }),
             kRegistryOpenFailed.toString());
    QCOMPARE(errorOf([&] { store.writeString(QStringLiteral("\\A\tB"), QStringLiteral("x"), QString()); }),
             kRegistryOpenFailed.toString());
    QCOMPARE(QFile::exists(storePath()), false);
}

void TestUserStore::batchIsOneWrite()
{
    UserStore store(storePath());
    UserStore other(storePath());
    {
        // Writes through store are gathered until the outermost commit.
        UserStore::Batch batch(store);
        store.writeInteger(kKey, QStringLiteral("Timeout"), 5);
        store.writeString(kKey, QStringLiteral("Paticka"), QStringLiteral("Děkujeme"));
        // Reads through the store see the gathered changes; the file has none.
        QCOMPARE(store.readInteger(kKey, QStringLiteral("Timeout")), 5);
        // other reads the file, so it sees none of the gathered keys.
        QCOMPARE(QFile::exists(storePath()), false);
        QCOMPARE(other.keyExists(kKey), false);
        {
            // A nested batch's commit hands its change to the outer batch instead of writing.
            UserStore::Batch inner(store);
            store.writeInteger(kKey, QStringLiteral("PristiCislo"), 1);
            inner.commit();
        }
        QCOMPARE(QFile::exists(storePath()), false);
        batch.commit();
    }
    // One write carried all three values, in the order they were made.
    QCOMPARE(other.valueNames(kKey), QStringList({"Timeout", "Paticka", "PristiCislo"}));
}

void TestUserStore::batchDiscardedWithoutCommit()
{
    UserStore store(storePath());
    store.writeInteger(kKey, QStringLiteral("PristiCislo"), 7);
    const QByteArray before = readFile(storePath());
    {
        UserStore::Batch batch(store);
        store.writeInteger(kKey, QStringLiteral("PristiCislo"), 8);
        // Even deleting the whole Software tree is discarded.
        store.deleteKey(QStringLiteral("\\Software"));
    }
    // Leaving the scope without commit drops every gathered change, from the store's reads as well
    // as from the file.
    QCOMPARE(store.readInteger(kKey, QStringLiteral("PristiCislo")), 7);
    QCOMPARE(readFile(storePath()), before);
}

void TestUserStore::batchAppliesToTheFileAsItIsThen()
{
    UserStore store(storePath());
    UserStore other(storePath());
    {
        UserStore::Batch batch(store);
        store.writeInteger(kKey, QStringLiteral("Timeout"), 5);
        // other writes to the file while the batch is open.
        other.writeString(QStringLiteral("\\Software\\ORBA\\EET"), QStringLiteral("DataBase"), QStringLiteral("DATA"));
        // commit applies the gathered change to the file as other left it, so both values survive.
        batch.commit();
    }
    UserStore fresh(storePath());
    QCOMPARE(fresh.readInteger(kKey, QStringLiteral("Timeout")), 5);
    QCOMPARE(fresh.readString(QStringLiteral("\\Software\\ORBA\\EET"), QStringLiteral("DataBase")), QStringLiteral("DATA"));
}

void TestUserStore::instanceLivesInConfigHome()
{
    // The shared instance's file is user.reg in the config folder set in initTestCase.
    QCOMPARE(UserStore::instance().filePath(), m_root.filePath(QStringLiteral("config/user.reg")));
    // Each call returns the same object.
    QCOMPARE(&UserStore::instance(), &UserStore::instance());
}

void TestUserStore::writerWaitsForTheLock_data()
{
    QTest::addColumn<bool>("otherProcess");

    // Another store in this process opens the lock file on its own, as the
    // holder here does.
    QTest::newRow("holder in this process") << false;
    QTest::newRow("holder in another process") << true;
}

void TestUserStore::writerWaitsForTheLock()
{
    QFETCH(bool, otherProcess);
    // How long, in milliseconds, the holder keeps the lock after reporting it.
    constexpr int holdMs = 400;

    UserStore store(storePath());
    store.writeInteger(kKey, QStringLiteral("PristiCislo"), 1);
    // The lock file lies next to the store and was made by the first write above, so the holder
    // can open it without creating it.
    const QByteArray lockPath = QFile::encodeName(storePath() + QStringLiteral(".lock"));

    // The holder takes the lock, reports it through the pipe, keeps it for
    // holdMs and lets go.
    int ready[2];
    // The pipe makes the test wait until the lock is really held before timing the write.
    QVERIFY(::pipe(ready) == 0);
    const auto hold = [&] {
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
        // flock locks belong to an open file description, so a second open in this process
        // conflicts just as one in another process does.
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        // '0' tells the test the lock could not be taken, which makes the later check on byte
        // fail.
        const char byte = locked ? '1' : '0';
        [[maybe_unused]] const auto n = ::write(ready[1], &byte, 1);
        ::poll(nullptr, 0, holdMs);
        if (fd >= 0)
            ::close(fd);
    };
    pid_t child = -1;
    std::thread holder;
    if (otherProcess) {
        child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // _exit skips the atexit handlers and Qt teardown inherited from the parent.
            hold();
            ::_exit(0);
        }
    } else {
        holder = std::thread(hold);
    }
    char byte = 0;
    // Blocks until the holder has reported.
    const bool gotReady = ::read(ready[0], &byte, 1) == 1;
    QElapsedTimer timer;
    timer.start();
    QString message;
    // The write is tried only while the lock is known to be held; otherwise the checks below fail.
    if (gotReady && byte == '1')
        message = errorOf([&] { store.writeInteger(kKey, QStringLiteral("PristiCislo"), 2); });
    const qint64 waited = timer.elapsed();
    // The holder is joined and the child reaped before any check, so a failed check leaves nothing
    // running.
    if (holder.joinable())
        holder.join();
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    QCOMPARE(byte, '1');
    QCOMPARE(message, QString());
    // Half of holdMs leaves slack for the time between the holder's report and the timer start; a
    // write that did not wait would take far less.
    QVERIFY2(waited >= holdMs / 2, qPrintable(QString::number(waited)));
    QCOMPARE(UserStore(storePath()).readInteger(kKey, QStringLiteral("PristiCislo")), 2);
}

void TestUserStore::lockOfAnEndedProcessDoesNotBlock()
{
    // A lock file as an earlier writer left it, with contents, and a
    // process that took the lock and ended without letting go.
    writeFile(storePath() + QStringLiteral(".lock"), "12345\nkasolka\nhost\n");
    const QByteArray lockPath = QFile::encodeName(storePath() + QStringLiteral(".lock"));
    // The child takes an exclusive flock and exits without unlocking. The system releases the lock
    // when the process ends, leaving only the file and its contents.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 0 : 1);
    }
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Exit status 0 means the child really held the lock.
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    QElapsedTimer timer;
    timer.start();
    UserStore store(storePath());
    // The write must take the lock at once; old contents in the lock file do not count as a held
    // lock.
    store.writeInteger(kKey, QStringLiteral("PristiCislo"), 3);
    // Far below the time a writer waits for a held lock (10 s).
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(UserStore(storePath()).readInteger(kKey, QStringLiteral("PristiCislo")), 3);
    // The lock file is kept after the write, not removed.
    QVERIFY(QFile::exists(storePath() + QStringLiteral(".lock")));
}

// The store holds passwords: its file is the owner's alone (0600) from its
// first write, a folder made for it too (0700); a store an earlier version
// left readable by all is made the owner's at its next write.
void TestUserStore::storeIsTheOwnersAlone_data()
{
    QTest::addColumn<int>("before"); // the file's mode before the write; 0: no file

    QTest::newRow("new store") << 0;
    QTest::newRow("store readable by all") << 0644;
    QTest::newRow("store of the owner") << 0600;
}

void TestUserStore::storeIsTheOwnersAlone()
{
    QFETCH(int, before);
    const QString folder = m_dir->filePath(QStringLiteral("config/KasolkaEET"));
    const QString path = folder + QStringLiteral("/user.reg");
    // A umask of 022 gives new files 0644 and folders 0755, so modes of 0600 and 0700 show that
    // the store sets them itself.
    const mode_t oldMask = ::umask(022);
    if (before != 0) {
        QVERIFY(QDir().mkpath(folder));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // chmod sets the exact mode, whatever the umask.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(before)) == 0);
    }
    UserStore store(path);
    // A single write has to set the mode: a new file is made 0600, and a looser one is tightened.
    store.writeString(kKey, QStringLiteral("Psw2"), QStringLiteral("dGFqbmU="));
    ::umask(oldMask);

    const auto modeOf = [](const QString &p) {
        struct stat st {};
        // Permission bits only, as an octal string; an empty string when stat fails.
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? QString::number(st.st_mode & 0777, 8) : QString();
    };
    QCOMPARE(modeOf(path), QStringLiteral("600"));
    if (before == 0) {
        QCOMPARE(modeOf(folder), QStringLiteral("700"));
        // The config folder above was made by the store as well and also gets 0700.
        QCOMPARE(modeOf(m_dir->filePath(QStringLiteral("config"))), QStringLiteral("700"));
    }
    // Changing the mode does not disturb the stored value.
    QCOMPARE(store.readString(kKey, QStringLiteral("Psw2")), QStringLiteral("dGFqbmU="));
}

QTEST_GUILESS_MAIN(TestUserStore)
#include "tst_userstore.moc"
