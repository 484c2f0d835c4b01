/*
 * Exercises TLumoIniFile, an INI reader and writer, through real files in a temporary folder. The
 * tests cover how reads match sections and keys, how integers, booleans and reals are parsed,
 * which layout a rewrite keeps, and when changes reach the disk. Readers opened on the same file
 * share one in-memory copy. That copy is written back when the last reader is released or when
 * UpdateFile is called. initTestCase points the program's folders at a temporary root and sets a
 * comma-decimal locale, and init gives each test function and data row its own empty folder under
 * that root, so no row sees another's files.
 */
#include "core/error.h"
#include "settings/tlumoinifile.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using kasolka::settings::TLumoIniFile;

namespace {

// Writes the bytes as given, with no text conversion, so rows can hold exact line ends and
// non-UTF-8 encodings. A failed open records a test failure and returns from this helper only; the
// caller keeps running.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns the raw bytes, or a null array when the file cannot be opened, so a comparison also
// fails on a missing file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestTLumoIniFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void rewrite_data();
    void rewrite();
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void readFloat_data();
    void readFloat();
    void writeFloat_data();
    void writeFloat();
    void notRewritten_data();
    void notRewritten();
    void sharedBetweenReaders();
    void pathsDifferingInCaseAreDifferentFiles();
    void nameWithoutFolderLiesInConfigHome();
    void sectionsAndKeys();
    void updateFileWritesNow();
    void updateFileFailureThrows();

private:
    // Root for the whole run; the environment variables set in initTestCase point below it.
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_dir; // fresh for every test function and row
    // Builds a path in the current test's folder, so init must already have run.
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestTLumoIniFile::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Each variable names a folder under the root that does not exist yet.
    // nameWithoutFolderLiesInConfigHome shows that a bare file name is placed in the config one.
    qputenv("KASOLKA_DATA_ROOT", m_root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", m_root.filePath(QStringLiteral("config")).toUtf8());
    qputenv("KASOLKA_PROGRAM_DIR", m_root.filePath(QStringLiteral("program")).toUtf8());
    // The user's decimal separator is a comma.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
}

void TestTLumoIniFile::init()
{
    // The XXXXXX template makes QTemporaryDir choose a unique name. Replacing the pointer deletes
    // the previous test's folder and its files.
    m_dir = std::make_unique<QTemporaryDir>(m_root.filePath(QStringLiteral("XXXXXX")));
    QVERIFY(m_dir->isValid());
}

void TestTLumoIniFile::rewrite_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Lines before the first section, blank ones included, are copied unchanged; only the value of
    // the matched key changes.
    QTest::newRow("preamble kept with its empty lines")
        << QByteArray("; nastavení\n\n  odsazeno\n\n[data]\nVerze=1\n") << "data" << "Verze" << "2"
        << QByteArray("; nastavení\n\n  odsazeno\n\n[data]\nVerze=2\n");
    // Blank lines inside sections, trailing ones too, are dropped, and exactly one blank line
    // separates two sections. Here the two blank lines after x=1 vanish and a single one goes
    // before [b].
    QTest::newRow("empty lines in sections dropped, one between sections")
        << QByteArray("[a]\nx=1\n\n\ny=2\n[b]\n\nz=3\n\n\n") << "b" << "z" << "4"
        << QByteArray("[a]\nx=1\ny=2\n\n[b]\nz=4\n");
    // An unknown section is appended after a blank line, with the key as its only line.
    QTest::newRow("missing section added at the end")
        << QByteArray("[a]\nx=1\n") << "eet" << "Firma" << "Obchod"
        << QByteArray("[a]\nx=1\n\n[eet]\nFirma=Obchod\n");
    // The new key goes after the section's last key and before the blank line that leads to the
    // next section; section A matches [a].
    QTest::newRow("missing key added at the end of its section")
        << QByteArray("[a]\nx=1\n\n[b]\ny=2\n") << "A" << "Nova" << "5"
        << QByteArray("[a]\nx=1\nNova=5\n\n[b]\ny=2\n");
    // Only the value is replaced, so the file's spellings [Data] and VERZE stay.
    QTest::newRow("section and key matched without case, spelling kept")
        << QByteArray("[Data]\nVERZE=1\n") << "data" << "verze" << "2"
        << QByteArray("[Data]\nVERZE=2\n");
    // A null before skips writeFile, so the file is created by the write itself.
    QTest::newRow("no file")
        << QByteArray() << "eet" << "Pokladna" << "1"
        << QByteArray("[eet]\nPokladna=1\n");
    // With CR LF line ends in the file, the rewritten line keeps CR LF too.
    QTest::newRow("CR LF kept")
        << QByteArray("; x\r\n[a]\r\nx=1\r\n") << "a" << "x" << "2"
        << QByteArray("; x\r\n[a]\r\nx=2\r\n");
    // Each line break in the value, LF or CR LF alike, becomes one space. The value stays on one
    // line and no [b] header appears.
    QTest::newRow("line breaks in a value cannot start a section")
        << QByteArray("[a]\n") << "a" << "x" << "1\n[b]\r\ny=2"
        << QByteArray("[a]\nx=1 [b] y=2\n");
    // The row's bytes are Windows-1250, not valid UTF-8. After any write, the whole file is stored
    // as UTF-8 with the same text.
    QTest::newRow("Windows-1250 file written back as UTF-8")
        << QByteArray("[eet]\nFirma=Pek\xe1rna \xc8\x65sk\xfd Krumlov\n") << "eet" << "DIC" << "CZ1"
        << QString("[eet]\nFirma=Pekárna Český Krumlov\nDIC=CZ1\n").toUtf8();
    QTest::newRow("UTF-8 kept")
        << QString("[eet]\nPaticka=Děkujeme\n").toUtf8() << "eet" << "Firma" << "Žluťoučký kůň"
        << QString("[eet]\nPaticka=Děkujeme\nFirma=Žluťoučký kůň\n").toUtf8();
}

void TestTLumoIniFile::rewrite()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    const QString file = path(QStringLiteral("eet.ini"));
    // isNull, not isEmpty, tells the no-file row apart from an empty file.
    if (!before.isNull())
        writeFile(file, before);
    {
        // The inner scope ends the only reader, so its release writes the file before it is read
        // back.
        TLumoIniFile ini(file);
        ini.WriteString(section, key, value);
    }
    QCOMPARE(readFile(file), after);
    // The rewrite leaves no temporary file behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"eet.ini"});
}

void TestTLumoIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Verze=9 lies before any header, so it belongs to no section. [ EET ] has blanks inside its
    // brackets and still matches eet.
    const QByteArray file = "Verze=9\n"
                            "[ EET ]\n"
                            "Firma =  Obchod U Lípy  \n"
                            "Vzorec=a=b\n"
                            "Prazdny=\n"
                            "Mezery=   \n"
                            "Dvakrat=prvni\n"
                            "Dvakrat=druhy\n"
                            "bez rovnitka\n"
                            "[data]\n"
                            "Verze=2\n";
    QTest::newRow("blanks around the value removed") << file << "eet" << "Firma" << "Obchod U Lípy";
    QTest::newRow("section and key without case") << file << "Eet" << "FIRMA" << "Obchod U Lípy";
    QTest::newRow("text after the first equals sign") << file << "eet" << "Vzorec" << "a=b";
    // An empty or blank value counts as missing, so the caller's default comes back instead of an
    // empty string.
    QTest::newRow("empty value gives the default") << file << "eet" << "Prazdny" << "výchozí";
    QTest::newRow("blank value gives the default") << file << "eet" << "Mezery" << "výchozí";
    // With a key twice in one section, the first line's value wins.
    QTest::newRow("first of two lines") << file << "eet" << "Dvakrat" << "prvni";
    QTest::newRow("missing key gives the default") << file << "eet" << "Adresa" << "výchozí";
    QTest::newRow("missing section gives the default") << file << "http" << "Proxy" << "výchozí";
    QTest::newRow("line without equals sign is no key") << file << "eet" << "bez rovnitka" << "výchozí";
    // An empty section name does not reach the lines before the first header.
    QTest::newRow("preamble lines are no keys") << file << "" << "Verze" << "výchozí";
    QTest::newRow("key of another section") << file << "data" << "Verze" << "2";
}

void TestTLumoIniFile::readString()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const QString file = path(QStringLiteral("a.ini"));
    writeFile(file, contents);
    const TLumoIniFile ini(file);
    // The default is a non-empty word, so rows expecting it cannot pass by returning an empty
    // string.
    QCOMPARE(ini.ReadString(section, key, QStringLiteral("výchozí")), expected);
}

void TestTLumoIniFile::readInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << "273" << 273;
    QTest::newRow("negative") << "-15" << -15;
    QTest::newRow("plus sign") << "+7" << 7;
    // Both int limits are accepted. 2147483648 in the too-large row is one past the largest int
    // and gives the default 77.
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << int(-2147483648LL);
    // Hex is introduced by 0x, 0X or $, with digits of either case; $1c is 1×16+12 = 28.
    QTest::newRow("hex after 0x") << "0x1F" << 31;
    QTest::newRow("hex after 0X, upper digits") << "0XFF" << 255;
    QTest::newRow("hex after dollar") << "$1c" << 28;
    // Hex text is read as a 32-bit pattern, so $FFFFFFFF is -1. $100000000 needs 33 bits and gives
    // the default.
    QTest::newRow("hex is a 32-bit pattern") << "$FFFFFFFF" << -1;
    QTest::newRow("too large") << "2147483648" << 77;
    QTest::newRow("hex too long") << "$100000000" << 77;
    QTest::newRow("prefix only") << "0x" << 77;
    QTest::newRow("dollar only") << "$" << 77;
    // The whole value must be a number. Trailing letters, unprefixed hex, a decimal point or an
    // inner blank all give the default.
    QTest::newRow("trailing letters") << "12a" << 77;
    QTest::newRow("hex digits without prefix") << "FF" << 77;
    QTest::newRow("real") << "1.5" << 77;
    QTest::newRow("inner blank") << "1 2" << 77;
    QTest::newRow("empty") << "" << 77;
}

void TestTLumoIniFile::readInteger()
{
    QFETCH(QString, text);
    QFETCH(int, expected);

    const QString file = path(QStringLiteral("a.ini"));
    writeFile(file, ("[eet]\nProvozovna=" + text + "\n").toUtf8());
    const TLumoIniFile ini(file);
    // 77 is a default no row's text parses to, so a parse failure cannot pass as a valid number.
    QCOMPARE(ini.ReadInteger(QStringLiteral("eet"), QStringLiteral("Provozovna"), 77), expected);
}

void TestTLumoIniFile::readBool_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    // The value is parsed like ReadInteger: any non-zero number, hex included, is true, and zero
    // is false. Words such as ano or true are not numbers, so the default comes back.
    QTest::newRow("one") << "1" << false << true;
    QTest::newRow("zero") << "0" << true << false;
    QTest::newRow("any non-zero") << "-3" << false << true;
    QTest::newRow("hex non-zero") << "$10" << false << true;
    QTest::newRow("word gives default true") << "ano" << true << true;
    QTest::newRow("word gives default false") << "true" << false << false;
    QTest::newRow("empty gives default") << "" << true << true;
}

void TestTLumoIniFile::readBool()
{
    QFETCH(QString, text);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);

    const QString file = path(QStringLiteral("a.ini"));
    writeFile(file, ("[eet]\nEAN=" + text + "\n").toUtf8());
    const TLumoIniFile ini(file);
    QCOMPARE(ini.ReadBool(QStringLiteral("eet"), QStringLiteral("EAN"), defaultValue), expected);
}

void TestTLumoIniFile::readFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    // The point is always accepted, and so is the comma of the Czech locale set in initTestCase,
    // but only as a decimal separator. 1,234,5 and 1.234,5 have a separator too many and give the
    // default -1.
    QTest::newRow("decimal point") << "21.5" << 21.5;
    QTest::newRow("user's decimal comma") << "21,5" << 21.5;
    QTest::newRow("whole number") << "15" << 15.0;
    QTest::newRow("negative with comma") << "-0,25" << -0.25;
    QTest::newRow("exponent") << "1e2" << 100.0;
    QTest::newRow("comma is no group separator") << "1,234,5" << -1.0;
    QTest::newRow("point and comma") << "1.234,5" << -1.0;
    QTest::newRow("text") << "deset" << -1.0;
    // nan and inf are refused and give the default, though they name special double values.
    QTest::newRow("not a number") << "nan" << -1.0;
    QTest::newRow("infinity") << "inf" << -1.0;
    QTest::newRow("empty") << "" << -1.0;
}

void TestTLumoIniFile::readFloat()
{
    QFETCH(QString, text);
    QFETCH(double, expected);

    const QString file = path(QStringLiteral("a.ini"));
    writeFile(file, ("[eet]\nDPHZakladni=" + text + "\n").toUtf8());
    const TLumoIniFile ini(file);
    // -1.0 is the default, so refused text can be told apart from every accepted row.
    QCOMPARE(ini.ReadFloat(QStringLiteral("eet"), QStringLiteral("DPHZakladni"), -1.0), expected);
}

void TestTLumoIniFile::writeFloat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // The text uses a point despite the comma locale, with as few digits as give back the same
    // double: 21 has no fraction, and 1/3 needs 16 digits.
    QTest::newRow("whole") << 21.0 << "21";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("third, full precision") << 1.0 / 3.0 << "0.3333333333333333";
}

void TestTLumoIniFile::writeFloat()
{
    QFETCH(double, value);
    QFETCH(QString, text);

    const QString file = path(QStringLiteral("a.ini"));
    {
        TLumoIniFile ini(file);
        ini.WriteFloat(QStringLiteral("eet"), QStringLiteral("DPH"), value);
        // Reads the stored text through the same instance, before anything reaches the disk.
        QCOMPARE(ini.ReadString(QStringLiteral("eet"), QStringLiteral("DPH"), QString()), text);
    }
    // This instance reads the file written when the first one was released, and must get back
    // exactly the same double.
    const TLumoIniFile ini(file);
    QCOMPARE(ini.ReadFloat(QStringLiteral("eet"), QStringLiteral("DPH"), 0.0), value);
}

void TestTLumoIniFile::notRewritten_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("readOnly");

    // Rows: no write at all; a write of the value already stored, under differently cased names;
    // and a changed value into a file without write permission.
    QTest::newRow("only read") << false << false;
    QTest::newRow("same value written") << true << false;
    QTest::newRow("read-only file changed") << true << true;
}

void TestTLumoIniFile::notRewritten()
{
    QFETCH(bool, write);
    QFETCH(bool, readOnly);

    // A rewrite would drop the empty line inside the section.
    const QByteArray contents = "[eet]\nFirma=A\n\nDIC=CZ1\n";
    const QString file = path(QStringLiteral("eet.ini"));
    writeFile(file, contents);
    // Removing the owner's write bit makes the file read-only, which IsReadOnly must report.
    if (readOnly)
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    {
        TLumoIniFile ini(file);
        QCOMPARE(ini.IsReadOnly(), readOnly);
        if (write)
            ini.WriteString(QStringLiteral("EET"), QStringLiteral("firma"), readOnly ? QStringLiteral("B") : QStringLiteral("A"));
        // UpdateFile must neither throw nor write in any row.
        ini.UpdateFile();
    }
    QCOMPARE(readFile(file), contents);
}

void TestTLumoIniFile::sharedBetweenReaders()
{
    const QString file = path(QStringLiteral("eet.ini"));
    writeFile(file, "[data]\nVerze=1\n");
    auto first = std::make_unique<TLumoIniFile>(file);
    {
        // Another spelling of the same path reaches the same copy.
        TLumoIniFile second(m_dir->path() + QStringLiteral("/./sub/../eet.ini"));
        // sub does not exist, yet this spelling reaches the same file and shows the same FileName.
        QCOMPARE(second.FileName(), first->FileName());
        second.WriteInteger(QStringLiteral("data"), QStringLiteral("Verze"), 2);
        // The write through the second reader is seen by the first at once, because both read the
        // same copy.
        QCOMPARE(first->ReadInteger(QStringLiteral("data"), QStringLiteral("Verze"), 0), 2);
    }
    // Released by the second reader only: the file is not written yet.
    QCOMPARE(readFile(file), QByteArray("[data]\nVerze=1\n"));
    // A third reader joins the living copy instead of reading the file.
    {
        const TLumoIniFile third(file);
        QCOMPARE(third.ReadInteger(QStringLiteral("data"), QStringLiteral("Verze"), 0), 2);
    }
    // Releasing the last reader writes the shared copy to the file.
    first.reset();
    QCOMPARE(readFile(file), QByteArray("[data]\nVerze=2\n"));
}

void TestTLumoIniFile::pathsDifferingInCaseAreDifferentFiles()
{
    // Where the file system tells case apart these are two files. Each gets its own copy, so the
    // write through upper is not seen by lower.
    const TLumoIniFile lower(path(QStringLiteral("ftp.ini")));
    TLumoIniFile upper(path(QStringLiteral("FTP.INI")));
    upper.WriteString(QStringLiteral("HTTP"), QStringLiteral("Proxy"), QStringLiteral("proxy.cz"));
    QCOMPARE(lower.ValueExists(QStringLiteral("HTTP"), QStringLiteral("Proxy")), false);
}

void TestTLumoIniFile::nameWithoutFolderLiesInConfigHome()
{
    // FileName returns a cleaned path, so the expected one is cleaned too.
    const QString expected = QDir::cleanPath(m_root.filePath(QStringLiteral("config/win.ini")));
    {
        TLumoIniFile ini(QStringLiteral("win.ini"));
        QCOMPARE(ini.FileName(), expected);
        ini.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    }
    // The test does not create the config folder, so the write on release makes it.
    QCOMPARE(readFile(expected), QByteArray("[a]\nb=c\n"));
}

void TestTLumoIniFile::sectionsAndKeys()
{
    const QString file = path(QStringLiteral("a.ini"));
    // The file has a comment before the first header, a key spelled twice in different case, a
    // comment at the end of the first section, and two sections named eet.
    writeFile(file, "; hlava\n[eet]\nFirma=A\nDIC=CZ1\nfirma=B\n; poznamka\n[HTTP]\nProxy=p\n[eet]\nFirma=C\n");
    {
        TLumoIniFile ini(file);
        // ReadSections lists each header as written, and a repeated name as often as it appears.
        QCOMPARE(ini.ReadSections(), QStringList({"eet", "HTTP", "eet"}));
        // ReadSection reads only the first section of the name and keeps both spellings of Firma;
        // the second [eet] is not looked at.
        QCOMPARE(ini.ReadSection(QStringLiteral("EET")), QStringList({"Firma", "DIC", "firma"}));
        QCOMPARE(ini.SectionExists(QStringLiteral("http")), true);
        QCOMPARE(ini.SectionExists(QStringLiteral("ftp")), false);
        QCOMPARE(ini.ValueExists(QStringLiteral("eet"), QStringLiteral("dic")), true);

        // Every line of the key goes, so the second one does not show up.
        ini.DeleteKey(QStringLiteral("eet"), QStringLiteral("FIRMA"));
        QCOMPARE(ini.ValueExists(QStringLiteral("eet"), QStringLiteral("Firma")), false);
        // EraseSection removes the header with all its lines. The comment before [HTTP] belongs to
        // the first eet section and stays.
        ini.EraseSection(QStringLiteral("Http"));
        QCOMPARE(ini.SectionExists(QStringLiteral("HTTP")), false);
    }
    // The blank line after the comment is the single separator before the second [eet], whose
    // Firma=C DeleteKey did not touch.
    QCOMPARE(readFile(file), QByteArray("; hlava\n[eet]\nDIC=CZ1\n; poznamka\n\n[eet]\nFirma=C\n"));
    {
        // Both sections of the name go.
        TLumoIniFile ini(file);
        ini.EraseSection(QStringLiteral("EET"));
    }
    // Only the preamble is left, with no blank line after it.
    QCOMPARE(readFile(file), QByteArray("; hlava\n"));
}

void TestTLumoIniFile::updateFileWritesNow()
{
    const QString file = path(QStringLiteral("a.ini"));
    TLumoIniFile first(file);
    // second keeps the shared copy alive, so only UpdateFile can have written the file before the
    // compare.
    const TLumoIniFile second(file);
    // A bool is stored as 1, and a negative integer in decimal.
    first.WriteBool(QStringLiteral("eet"), QStringLiteral("EAN"), true);
    first.WriteInteger(QStringLiteral("eet"), QStringLiteral("Rezim"), -1);
    first.UpdateFile();
    QCOMPARE(readFile(file), QByteArray("[eet]\nEAN=1\nRezim=-1\n"));
}

void TestTLumoIniFile::updateFileFailureThrows()
{
    // A folder that cannot exist: its parent is a file.
    writeFile(path(QStringLiteral("plain")), "x");
    TLumoIniFile ini(path(QStringLiteral("plain/a.ini")));
    // The change is only in memory here; writing it needs a folder that cannot be made.
    ini.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    // UpdateFile has to throw core::Error at once. The copy stays unwritten, so ini's destructor
    // retries at the closing brace, which is why the expected warning is declared before the scope
    // ends.
    QVERIFY_THROWS_EXCEPTION(kasolka::core::Error, ini.UpdateFile());
    // The destructor tries once more and can only warn.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("a\\.ini")));
}

// Runs without a GUI application object, since only files and settings are used.
QTEST_GUILESS_MAIN(TestTLumoIniFile)
#include "tst_tlumoinifile.moc"
