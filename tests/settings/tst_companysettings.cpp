/*
 * Tests LoadCompanySettings, which fills a CompanySettings from a company's key in a UserStore.
 * When that key is not yet filled, the loader first writes defaults into it, or values from the
 * company folder's eet.ini, and it also reads proxy settings from FTP.INI. initTestCase points the
 * data, config and program folders at environment-selected paths inside one temporary directory,
 * and init swaps the data root, program folder and store file before every test, so each test
 * starts with no keys and no files. Most checks reopen the store from its file, so they see what
 * was persisted rather than the store's memory. Each data-driven slot takes its rows from the
 * matching _data function through QTest columns.
 */
#include "core/error.h"
#include "core/paths.h"
#include "settings/companysettings.h"
#include "settings/password.h"
#include "settings/userstore.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using kasolka::core::Error;
using kasolka::core::Paths;
using namespace kasolka::settings;

// Registers ValueKind with the meta-type system, so QTest::addColumn<ValueKind> and QFETCH can
// carry it through the data rows.
Q_DECLARE_METATYPE(ValueKind)

namespace {

// A failed QVERIFY here records the failure and returns from this helper only, not from the
// calling test. The file is truncated and overwritten.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates the missing parent folders first, such as a company folder that does not exist yet,
    // so that the open below can succeed.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every member, so that a comparison shows which one differs.
QStringList dump(const CompanySettings &s)
{
    // Formats each member as name=value, so a failing QCOMPARE of two dumps shows the differing
    // member by name.
    auto text = [](const char *name, const auto &value) {
        return QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(value);
    };
    // Both dumps list the members in this same fixed order, so the lists compare element by
    // element.
    return {
        text("CertPath", s.CertPath), text("DataPath", s.DataPath), text("ArchivPath", s.ArchivPath),
        text("DIC", s.DIC), text("DICpover", s.DICpover), text("Pokladna", s.Pokladna),
        text("Heslo", s.Heslo), text("Firma", s.Firma), text("Adresa", s.Adresa),
        text("DataBase", s.DataBase), text("Paticka", s.Paticka), text("Proxy", s.Proxy),
        text("ProxyPort", s.ProxyPort), text("ProxyUsername", s.ProxyUsername),
        text("ProxyPassword", s.ProxyPassword), text("Provozovna", s.Provozovna),
        text("Rezim", s.Rezim), text("Timeout", s.Timeout), text("Tiskarna", s.Tiskarna),
        text("PristiCislo", s.PristiCislo), text("DPHButton", s.DPHButton),
        text("LevyOkraj", s.LevyOkraj), text("PlatceDPH", s.PlatceDPH), text("CenySDPH", s.CenySDPH),
        text("VybratTiskarnu", s.VybratTiskarnu), text("OveritPodpis", s.OveritPodpis),
        text("EAN", s.EAN), text("Zadani", s.Zadani), text("RekapDPH", s.RekapDPH),
        text("TiskDIC", s.TiskDIC), text("DPHZakladni", s.DPHZakladni),
        text("DPHSnizena1", s.DPHSnizena1), text("DPHSnizena2", s.DPHSnizena2),
        text("TiskarnaESCPOS", s.TiskarnaESCPOS),
    };
}

// Returns the message of a thrown Error, or a null QString when the call returns normally.
// Exceptions of any other type pass through.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.message();
    }
    return QString();
}

// The expected default footer. It is checked both where a new key is filled and where a filled key
// lacks the value.
const QString kPaticka = QStringLiteral("Děkujeme Vám za Vaši návštěvu");

} // namespace

// QtTest runs initTestCase once, runs init before every test slot, and calls each _data slot to
// supply the rows of the slot named like it.
class TestCompanySettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void companyKeyOfName();
    void newCompanyWritesDefaults_data();
    void newCompanyWritesDefaults();
    void newCompanyWriteOrder();
    void newCompanyLoadsWhatItWrites();
    void eetIniOverridesDefaults_data();
    void eetIniOverridesDefaults();
    void filledKeyNotRefilled();
    void filledKeyMissingValues();
    void timeoutReadUnderAnySpelling_data();
    void timeoutReadUnderAnySpelling();
    void olderPassword_data();
    void olderPassword();
    void dataBaseNeverChanged_data();
    void dataBaseNeverChanged();
    void missingProvozovnaStopsTheLoad();
    void wrongKindWithoutDefaultStopsTheLoad();
    void proxyFromFtpIni_data();
    void proxyFromFtpIni();
    void keyNamedAfterTheFolder_data();
    void keyNamedAfterTheFolder();
    void folderWithoutName_data();
    void folderWithoutName();
    void escPosPrinter_data();
    void escPosPrinter();

private:
    // Lives for the whole run. It holds the shared config folder and, inside it, each test's own
    // folder.
    QTemporaryDir m_root;
    // Replaced in every init. Resetting the pointer destroys the previous QTemporaryDir, which
    // removes that test's files.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserStore> m_store;

    // Resolves under the data root that init last set, so it yields a different folder in every
    // test.
    QString folder(const QString &company) const { return Paths::companyFolder(company); }
    QString key(const QString &company) const { return companyKey(company); }
    // A company key that counts as filled, as the settings dialog leaves it.
    void writeFilledKey(const QString &company);
};

// KASOLKA_CONFIG_HOME is set only here, so the user's FTP.INI copy sits in one place for all
// tests; proxyFromFtpIni removes it before and after it runs.
void TestCompanySettings::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The data root and program folder set here are replaced by init before any test slot runs.
    qputenv("KASOLKA_DATA_ROOT", m_root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", m_root.filePath(QStringLiteral("config")).toUtf8());
    qputenv("KASOLKA_PROGRAM_DIR", m_root.filePath(QStringLiteral("program")).toUtf8());
    // The user's decimal separator is a comma.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
}

void TestCompanySettings::init()
{
    // Every test gets its own data root, program folder and store.
    m_dir = std::make_unique<QTemporaryDir>(m_root.filePath(QStringLiteral("XXXXXX")));
    QVERIFY(m_dir->isValid());
    qputenv("KASOLKA_DATA_ROOT", m_dir->filePath(QStringLiteral("data")).toUtf8());
    qputenv("KASOLKA_PROGRAM_DIR", m_dir->filePath(QStringLiteral("program")).toUtf8());
    // A fresh store file inside the test's folder, so no key exists yet when a test begins.
    m_store = std::make_unique<UserStore>(m_dir->filePath(QStringLiteral("user.reg")));
}

// Writes only these two values. The loader then reads the key as it stands and fills nothing in,
// which leaves every other value absent for the tests that check the fallbacks.
void TestCompanySettings::writeFilledKey(const QString &company)
{
    m_store->writeInteger(key(company), QStringLiteral("Timeout"), 7);
    m_store->writeInteger(key(company), QStringLiteral("Provozovna"), 11);
}

void TestCompanySettings::companyKeyOfName()
{
    // The company key is the program key followed directly by the company name, with no separator
    // added.
    QCOMPARE(companyKey(QStringLiteral("DATA")), QStringLiteral("\\Software\\ORBA\\EET\\DATA"));
    QCOMPARE(kEetKey.toString(), QStringLiteral("\\Software\\ORBA\\EET\\"));
}

// One row per value written into a new company's key. A row of kind None asserts that the value is
// absent.
void TestCompanySettings::newCompanyWritesDefaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ValueKind>("kind");
    QTest::addColumn<QVariant>("value"); // "<folder>" and "<root>" stand for the folders

    // Short aliases keep the rows readable. Binary values are read back with readFloat.
    const auto S = ValueKind::String;
    const auto I = ValueKind::Integer;
    const auto R = ValueKind::Binary;
    QTest::newRow("CertPath") << "CertPath" << S << QVariant("<folder>EET_CA1_Playground-CZ1212121218.p12");
    QTest::newRow("DataPath") << "DataPath" << S << QVariant("<folder>");
    QTest::newRow("ArchivPath") << "ArchivPath" << S << QVariant("<root>BACKUP");
    QTest::newRow("Firma") << "Firma" << S << QVariant("");
    QTest::newRow("Adresa") << "Adresa" << S << QVariant("");
    QTest::newRow("DIC") << "DIC" << S << QVariant("CZ1212121218");
    QTest::newRow("DICpover") << "DICpover" << S << QVariant("");
    QTest::newRow("Provozovna") << "Provozovna" << I << QVariant(273);
    QTest::newRow("Pokladna") << "Pokladna" << S << QVariant("1");
    QTest::newRow("Timeout") << "Timeout" << I << QVariant(5);
    QTest::newRow("Psw2") << "Psw2" << S << QVariant("ZWV0");
    QTest::newRow("Rezim") << "Rezim" << I << QVariant(0);
    QTest::newRow("Tiskarna") << "Tiskarna" << I << QVariant(0);
    QTest::newRow("PlatceDPH") << "PlatceDPH" << I << QVariant(1);
    QTest::newRow("CenySDPH") << "CenySDPH" << I << QVariant(1);
    QTest::newRow("VybratTiskarnu") << "VybratTiskarnu" << I << QVariant(0);
    QTest::newRow("RekapDPH") << "RekapDPH" << I << QVariant(0);
    QTest::newRow("TiskDIC") << "TiskDIC" << I << QVariant(0);
    QTest::newRow("DPHZakladni") << "DPHZakladni" << R << QVariant(21.0);
    // The rates in force since 1 January 2024.
    QTest::newRow("DPHSnizena1") << "DPHSnizena1" << R << QVariant(12.0);
    QTest::newRow("DPHSnizena2") << "DPHSnizena2" << R << QVariant(12.0);
    QTest::newRow("PristiCislo") << "PristiCislo" << I << QVariant(1);
    QTest::newRow("OveritPodpis") << "OveritPodpis" << I << QVariant(0);
    QTest::newRow("EAN") << "EAN" << I << QVariant(0);
    QTest::newRow("DPHButton") << "DPHButton" << I << QVariant(1);
    QTest::newRow("Zadani") << "Zadani" << I << QVariant(1);
    QTest::newRow("LevyOkraj") << "LevyOkraj" << I << QVariant(3);
    QTest::newRow("Paticka") << "Paticka" << S << QVariant(kPaticka);
    QTest::newRow("TiskarnaESCPOS") << "TiskarnaESCPOS" << S << QVariant(""); // no ESC/POS printer
    // The older password value is never written for a new company. Only Psw2 is written.
    QTest::newRow("Psw never written") << "Psw" << ValueKind::None << QVariant();
}

void TestCompanySettings::newCompanyWritesDefaults()
{
    QFETCH(QString, name);
    QFETCH(ValueKind, kind);
    QFETCH(QVariant, value);

    CompanySettings s;
    LoadCompanySettings(s, folder(QStringLiteral("NOVA")), *m_store);

    // Read back from the file, not from the store's memory.
    UserStore store(m_store->filePath());
    // The key is checked through a second store that reads the file, so a value held only in
    // memory would fail the test.
    const QString k = key(QStringLiteral("NOVA"));
    // The kind is compared first, so a value stored with the wrong kind fails before it is read as
    // that kind.
    QCOMPARE(store.valueKind(k, name), kind);
    switch (kind) {
    case ValueKind::String: {
        QString expected = value.toString();
        expected.replace(QStringLiteral("<folder>"), folder(QStringLiteral("NOVA")));
        // The data root is joined to "BACKUP" with no separator added, the same way
        // filledKeyMissingValues builds ArchivPath.
        expected.replace(QStringLiteral("<root>"), Paths::dataRoot());
        QCOMPARE(store.readString(k, name), expected);
        break;
    }
    case ValueKind::Integer:
        QCOMPARE(store.readInteger(k, name), value.toInt());
        break;
    case ValueKind::Binary:
        // QCOMPARE on doubles is fuzzy, so a rate stored as a float still equals its literal, e.g.
        // 21.0.
        QCOMPARE(store.readFloat(k, name), value.toDouble());
        break;
    case ValueKind::None:
        break;
    }
}

// valueNames is expected in this exact order: the 29 values of the defaults table, then
// ArchivovatPriUkonceni, 30 in all. eetIniOverridesDefaults checks that same count.
void TestCompanySettings::newCompanyWriteOrder()
{
    CompanySettings s;
    LoadCompanySettings(s, folder(QStringLiteral("NOVA")), *m_store);
    QCOMPARE(UserStore(m_store->filePath()).valueNames(key(QStringLiteral("NOVA"))),
             QStringList({"CertPath", "DataPath", "ArchivPath", "Firma", "Adresa", "DIC", "DICpover",
                          "Provozovna", "Pokladna", "Timeout", "Psw2", "Rezim", "Tiskarna", "PlatceDPH",
                          "CenySDPH", "VybratTiskarnu", "RekapDPH", "TiskDIC", "DPHZakladni", "DPHSnizena1",
                          "DPHSnizena2", "PristiCislo", "OveritPodpis", "EAN", "DPHButton", "Zadani",
                          "LevyOkraj", "Paticka", "TiskarnaESCPOS", "ArchivovatPriUkonceni"}));
}

void TestCompanySettings::newCompanyLoadsWhatItWrites()
{
    CompanySettings filled;
    LoadCompanySettings(filled, folder(QStringLiteral("NOVA")), *m_store);
    // The first load returns the settings it has just filled. For example, the stored Provozovna
    // 273 and CenySDPH 1 arrive as 273 and true.
    QCOMPARE(filled.Timeout, 5);
    QCOMPARE(filled.PristiCislo, 1);
    QCOMPARE(filled.Heslo, QStringLiteral("eet"));
    QCOMPARE(filled.Provozovna, 273);
    QCOMPARE(filled.CenySDPH, true);

    // The second load reads the filled key and must arrive at the same copy.
    CompanySettings loaded;
    // A fresh store from the file, so the second load sees only what the first one persisted.
    UserStore store(m_store->filePath());
    LoadCompanySettings(loaded, folder(QStringLiteral("NOVA")), store);
    // Every member must match, which also shows that the filled values survive the write and read
    // round trip.
    QCOMPARE(dump(loaded), dump(filled));
}

// Each row gives the bytes of eet.ini, the value name to check and the stored value expected.
// "<folder>" is replaced by the company folder.
void TestCompanySettings::eetIniOverridesDefaults_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("Firma") << QString("[eet]\nFirma=Pekárna U Lípy\n").toUtf8() << "Firma" << QVariant("Pekárna U Lípy");
    // These bytes are not valid UTF-8. The expected value shows that such a file is read as
    // Windows-1250.
    QTest::newRow("Windows-1250 file") << QByteArray("[eet]\nFirma=Pek\xe1rna\n") << "Firma" << QVariant("Pekárna");
    QTest::newRow("CertPath") << QByteArray("[eet]\nCertPath=/cert/ostry.p12\n") << "CertPath" << QVariant("/cert/ostry.p12");
    // Both the section name and the value name match without regard to case.
    QTest::newRow("ArchivPath") << QByteArray("[EET]\narchivpath=/zaloha\n") << "ArchivPath" << QVariant("/zaloha");
    QTest::newRow("Provozovna") << QByteArray("[eet]\nProvozovna=11\n") << "Provozovna" << QVariant(11);
    QTest::newRow("TimeOut spelling") << QByteArray("[eet]\nTimeOut=9\n") << "Timeout" << QVariant(9);
    // A leading "$" marks a hexadecimal number, so "$10" becomes 16.
    QTest::newRow("hexadecimal number") << QByteArray("[eet]\nPristiCislo=$10\n") << "PristiCislo" << QVariant(16);
    QTest::newRow("boolean off") << QByteArray("[eet]\nZadani=0\n") << "Zadani" << QVariant(0);
    // Boolean values are stored as 0 or 1, so any non-zero number such as 5 becomes 1.
    QTest::newRow("boolean any non-zero") << QByteArray("[eet]\nEAN=5\n") << "EAN" << QVariant(1);
    QTest::newRow("rate with decimal comma") << QByteArray("[eet]\nDPHSnizena1=12,5\n") << "DPHSnizena1" << QVariant(12.5);
    QTest::newRow("rate with decimal point") << QByteArray("[eet]\nDPHZakladni=20.5\n") << "DPHZakladni" << QVariant(20.5);
    // A number that cannot be parsed leaves the default in place, here 3.
    QTest::newRow("bad number keeps the default") << QByteArray("[eet]\nLevyOkraj=tři\n") << "LevyOkraj" << QVariant(3);
    QTest::newRow("password") << QByteArray("[eet]\nPsw2=aGVzbG8=\n") << "Psw2" << QVariant("aGVzbG8=");
    // Psw2 cannot be decoded, so the older Psw value is used and stored in Psw2 form. It yields
    // the same Psw2 as the row above.
    QTest::newRow("older password") << QByteArray("[eet]\nPsw2=!!\nPsw={`i`~\n") << "Psw2" << QVariant("aGVzbG8=");
    // With no usable Psw2 and no Psw, the default password value is stored.
    QTest::newRow("undecodable password without Psw") << QByteArray("[eet]\nPsw2=!!\n") << "Psw2" << QVariant("ZWV0");
    // An ini DataPath is ignored. The stored path is always the folder that was loaded.
    QTest::newRow("DataPath is the folder") << QByteArray("[eet]\nDataPath=/jinde\n") << "DataPath" << QVariant("<folder>");
    QTest::newRow("CenySDPH is always on") << QByteArray("[eet]\nCenySDPH=0\n") << "CenySDPH" << QVariant(1);
    QTest::newRow("other section ignored") << QByteArray("[data]\nVerze=2\nFirma=X\n") << "Firma" << QVariant("");
}

void TestCompanySettings::eetIniOverridesDefaults()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, name);
    QFETCH(QVariant, value);

    // The company folder path ends with a separator, since eet.ini is appended directly.
    const QString iniPath = folder(QStringLiteral("STARA")) + QStringLiteral("eet.ini");
    writeFile(iniPath, ini);
    CompanySettings s;
    LoadCompanySettings(s, folder(QStringLiteral("STARA")), *m_store);

    UserStore store(m_store->filePath());
    const QString k = key(QStringLiteral("STARA"));
    // Switches on the kind actually stored, so the rows do not name one. A missing value fails the
    // row.
    switch (store.valueKind(k, name)) {
    case ValueKind::String:
        QCOMPARE(store.readString(k, name),
                 value.toString().replace(QStringLiteral("<folder>"), folder(QStringLiteral("STARA"))));
        break;
    case ValueKind::Integer:
        QCOMPARE(store.readInteger(k, name), value.toInt());
        break;
    case ValueKind::Binary:
        QCOMPARE(store.readFloat(k, name), value.toDouble());
        break;
    case ValueKind::None:
        QFAIL("value not written");
    }
    // The other values keep their defaults.
    QCOMPARE(store.valueNames(k).size(), 30);
    // DIC keeps its default, which shows that the ini replaced only the values it names.
    if (name != u"DIC")
        QCOMPARE(store.readString(k, QStringLiteral("DIC")), QStringLiteral("CZ1212121218"));
    // The folder's ini file now keeps what was filled, without the password:
    // a store that lost the key fills it again with the same settings.
    QVERIFY(!readFile(iniPath).contains("Psw"));
    // A second, empty store makes the loader fill a new key from the rewritten eet.ini alone.
    CompanySettings again;
    UserStore lost(m_dir->filePath(QStringLiteral("lost.reg")));
    LoadCompanySettings(again, folder(QStringLiteral("STARA")), lost);
    // The ini no longer carries a password, so the refilled key gets the default one.
    QCOMPARE(again.Heslo, QStringLiteral("eet"));
    // Copies the password across, so the dump compares every other member.
    again.Heslo = s.Heslo;
    QCOMPARE(dump(again), dump(s));
}

// Once a key is filled, eet.ini is not read again. A value changed in the store wins, and the
// ini's Provozovna 99 does not replace 273.
void TestCompanySettings::filledKeyNotRefilled()
{
    CompanySettings s;
    LoadCompanySettings(s, folder(QStringLiteral("NOVA")), *m_store);
    writeFile(folder(QStringLiteral("NOVA")) + QStringLiteral("eet.ini"), "[eet]\nFirma=Z ini\nProvozovna=99\n");
    m_store->writeString(key(QStringLiteral("NOVA")), QStringLiteral("Firma"), QStringLiteral("Z dialogu"));

    LoadCompanySettings(s, folder(QStringLiteral("NOVA")), *m_store);
    QCOMPARE(s.Firma, QStringLiteral("Z dialogu"));
    QCOMPARE(s.Provozovna, 273);
}

// Values absent from a filled key are not written. Most of them stay at the CompanySettings
// defaults, e.g. an empty DIC rather than the new-company DIC, while the members set below get
// load-time values.
void TestCompanySettings::filledKeyMissingValues()
{
    writeFilledKey(QStringLiteral("DATA"));
    // A byte snapshot of the store file, compared after the load.
    const QByteArray before = readFile(m_store->filePath());

    CompanySettings s;
    LoadCompanySettings(s, folder(QStringLiteral("DATA")), *m_store);

    CompanySettings expected;
    expected.DataPath = folder(QStringLiteral("DATA"));
    expected.ArchivPath = Paths::dataRoot() + QStringLiteral("BACKUP");
    expected.Paticka = kPaticka;
    expected.Provozovna = 11;
    expected.Timeout = 7;
    expected.PristiCislo = 0; // the next document number is "0"
    expected.DPHButton = 1;
    expected.LevyOkraj = 3;
    expected.PlatceDPH = true;
    expected.CenySDPH = true;
    expected.Zadani = true;
    expected.DPHZakladni = 21;
    expected.DPHSnizena1 = 12;
    expected.DPHSnizena2 = 12;
    QCOMPARE(dump(s), dump(expected));
    // Loading a filled key writes nothing.
    QCOMPARE(readFile(m_store->filePath()), before);
}

void TestCompanySettings::timeoutReadUnderAnySpelling_data()
{
    QTest::addColumn<QString>("spelling");

    QTest::newRow("as the settings dialog writes it") << "Timeout";
    QTest::newRow("as the loader names it") << "TimeOut";
    QTest::newRow("upper case") << "TIMEOUT";
}

void TestCompanySettings::timeoutReadUnderAnySpelling()
{
    QFETCH(QString, spelling);

    // The store keeps the name exactly as written, which the final valueNames check relies on.
    m_store->writeInteger(key(QStringLiteral("DATA")), spelling, 9);
    m_store->writeInteger(key(QStringLiteral("DATA")), QStringLiteral("Provozovna"), 11);
    CompanySettings s;
    LoadCompanySettings(s, folder(QStringLiteral("DATA")), *m_store);
    QCOMPARE(s.Timeout, 9);
    // The key counted as filled: nothing was filled in.
    QCOMPARE(m_store->valueNames(key(QStringLiteral("DATA"))), QStringList({spelling, "Provozovna"}));
}

void TestCompanySettings::olderPassword_data()
{
    // An invalid QVariant means the value is not written at all. An empty string writes an empty
    // value, which separates the first two rows.
    QTest::addColumn<QVariant>("psw2"); // invalid: no value
    QTest::addColumn<QVariant>("psw");
    QTest::addColumn<QString>("heslo");

    QTest::newRow("empty Psw2, older Psw") << QVariant("") << QVariant("{`i`~") << "heslo";
    QTest::newRow("no Psw2, older Psw") << QVariant() << QVariant("{`i`~") << "heslo";
    QTest::newRow("Psw2 takes precedence") << QVariant("dGFqbmU=") << QVariant("{`i`~") << "tajne";
    // The line break inside Psw2 is skipped, giving the same password as the row without it.
    QTest::newRow("Psw2 with line breaks") << QVariant("dGFq\r\nbmU=") << QVariant() << "tajne";
    // In a filled key, no password yields an empty Heslo, not the default a new company gets.
    QTest::newRow("neither") << QVariant() << QVariant() << "";
}

void TestCompanySettings::olderPassword()
{
    QFETCH(QVariant, psw2);
    QFETCH(QVariant, psw);
    QFETCH(QString, heslo);

    writeFilledKey(QStringLiteral("DATA"));
    // The password values are added after writeFilledKey, so the key counts as filled and no
    // default password is written.
    if (psw2.isValid())
        m_store->writeString(key(QStringLiteral("DATA")), QStringLiteral("Psw2"), psw2.toString());
    if (psw.isValid())
        m_store->writeString(key(QStringLiteral("DATA")), QStringLiteral("Psw"), psw.toString());
    CompanySettings s;
    LoadCompanySettings(s, folder(QStringLiteral("DATA")), *m_store);
    QCOMPARE(s.Heslo, heslo);
}

void TestCompanySettings::dataBaseNeverChanged_data()
{
    QTest::addColumn<bool>("filled");

    QTest::newRow("new company") << false;
    QTest::newRow("filled key") << true;
}

void TestCompanySettings::dataBaseNeverChanged()
{
    QFETCH(bool, filled);

    // The program key names a different company, DATA, than the one loaded, JINA. A load that
    // touched DataBase would show here.
    m_store->writeString(kEetKey.toString(), QStringLiteral("DataBase"), QStringLiteral("DATA"));
    if (filled)
        writeFilledKey(QStringLiteral("JINA"));
    CompanySettings s;
    s.DataBase = QStringLiteral("DATA");
    // The member and the stored value must both stay "DATA" for a new key and for a filled one.
    LoadCompanySettings(s, folder(QStringLiteral("JINA")), *m_store);
    QCOMPARE(s.DataBase, QStringLiteral("DATA"));
    QCOMPARE(m_store->readString(kEetKey.toString(), QStringLiteral("DataBase")), QStringLiteral("DATA"));
}

void TestCompanySettings::missingProvozovnaStopsTheLoad()
{
    // Timeout is present, so the key is read as it stands. Provozovna is required and has no
    // fallback.
    const QString k = key(QStringLiteral("DATA"));
    m_store->writeInteger(k, QStringLiteral("Timeout"), 5);
    m_store->writeString(k, QStringLiteral("CertPath"), QStringLiteral("/cert/a.p12"));
    m_store->writeString(k, QStringLiteral("DICpover"), QStringLiteral("CZ2"));
    m_store->writeString(k, QStringLiteral("Pokladna"), QStringLiteral("7"));
    // A proxy the loader would read, so an empty s.Proxy shows that the proxy step was never
    // reached.
    writeFile(Paths::programDir() + QStringLiteral("FTP.INI"), "[HTTP]\nProxy=proxy.cz\n");

    CompanySettings s;
    // A marker value. It stays in place only if the load stops before Pokladna.
    s.Pokladna = QStringLiteral("předchozí");
    // The message names the value that is missing or has the wrong kind.
    QCOMPARE(errorOf([&] { LoadCompanySettings(s, folder(QStringLiteral("DATA")), *m_store); }),
             QStringLiteral("Hodnota „Provozovna“ v registru chybí nebo má nesprávný typ."));
    // The values before it are loaded, those after it and the proxy are not.
    QCOMPARE(s.CertPath, QStringLiteral("/cert/a.p12"));
    QCOMPARE(s.DICpover, QStringLiteral("CZ2"));
    QCOMPARE(s.Pokladna, QStringLiteral("předchozí"));
    QCOMPARE(s.Proxy, QString());
    // The key is not filled because of it.
    QCOMPARE(m_store->valueExists(k, QStringLiteral("Provozovna")), false);
}

// Pokladna is stored as an Integer where a String is read, and it has no default to fall back on,
// so the load throws.
void TestCompanySettings::wrongKindWithoutDefaultStopsTheLoad()
{
    writeFilledKey(QStringLiteral("DATA"));
    m_store->writeInteger(key(QStringLiteral("DATA")), QStringLiteral("Pokladna"), 1);
    CompanySettings s;
    QCOMPARE(errorOf([&] { LoadCompanySettings(s, folder(QStringLiteral("DATA")), *m_store); }),
             QStringLiteral("Hodnota „Pokladna“ v registru chybí nebo má nesprávný typ."));
    // Provozovna is read before Pokladna, so it already holds the filled value 11.
    QCOMPARE(s.Provozovna, 11);
}

// Only the HTTP section counts, matched without regard to case. A missing file or value gives an
// empty string, and the user's copy in the config folder is read instead of the program folder's
// file.
void TestCompanySettings::proxyFromFtpIni_data()
{
    QTest::addColumn<QByteArray>("ini"); // null: no file
    QTest::addColumn<QByteArray>("userIni"); // the user's copy in the config folder; null: none
    QTest::addColumn<QStringList>("proxy");

    QTest::newRow("no file") << QByteArray() << QByteArray() << QStringList({"", "", "", ""});
    QTest::newRow("all four")
        << QByteArray("[FTP]\nProxy=ftp\n[HTTP]\nProxy=proxy.firma.cz\nProxyPort=3128\nProxyUsername=pokladna\nProxyPassword=tajne\n")
        << QByteArray() << QStringList({"proxy.firma.cz", "3128", "pokladna", "tajne"});
    QTest::newRow("names without case") << QByteArray("[http]\nPROXY=p\nproxyport=80\n") << QByteArray()
                                        << QStringList({"p", "80", "", ""});
    // The update window writes the proxy into the user's copy.
    QTest::newRow("the user's copy first")
        << QByteArray("[HTTP]\nProxy=stara.firma.cz\nProxyPort=80\n")
        << QByteArray("[HTTP]\nProxy=nova.firma.cz\nProxyPort=8080\n") << QStringList({"nova.firma.cz", "8080", "", ""});
}

void TestCompanySettings::proxyFromFtpIni()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, userIni);
    QFETCH(QStringList, proxy);

    if (!ini.isNull())
        writeFile(Paths::programDir() + QStringLiteral("FTP.INI"), ini);
    // The config folder is shared across tests, so the copy is removed before the run and, through
    // the guard, after it.
    const QString userCopy = Paths::configHome() + QStringLiteral("FTP.INI");
    QFile::remove(userCopy);
    if (!userIni.isNull())
        writeFile(userCopy, userIni);
    const auto removeCopy = qScopeGuard([&] { QFile::remove(userCopy); });
    // Once while the key is filled, once from the filled key.
    for (int load = 0; load < 2; ++load) {
        CompanySettings s;
        LoadCompanySettings(s, folder(QStringLiteral("DATA")), *m_store);
        QCOMPARE(QStringList({s.Proxy, s.ProxyPort, s.ProxyUsername, s.ProxyPassword}), proxy);
    }
}

// The key is named after the last folder name, whether or not the path ends with a separator and
// whatever separator style it uses.
void TestCompanySettings::keyNamedAfterTheFolder_data()
{
    QTest::addColumn<QString>("companyFolder");

    // "@" stands for a folder of the test's own: the settings are copied
    // into the company folder's "eet.ini".
    QTest::newRow("trailing slash") << "@/kasolka/PRODEJNA/";
    QTest::newRow("no trailing slash") << "@/kasolka/PRODEJNA";
    // Relative: made in the test's own current folder.
    QTest::newRow("Windows path") << "C:\\ORBAdata\\KasolkaEET\\PRODEJNA\\";
}

void TestCompanySettings::keyNamedAfterTheFolder()
{
    QFETCH(QString, companyFolder);
    // Makes the absolute rows point inside this test's own folder.
    companyFolder.replace(u'@', m_dir->path());
    const QString before = QDir::currentPath();
    // Moves the current folder into the test's folder, so the relative Windows-style path is
    // created there. The guard restores it.
    QDir::setCurrent(m_dir->path());
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });

    CompanySettings s;
    LoadCompanySettings(s, companyFolder, *m_store);
    // Each row must produce exactly one key, PRODEJNA. The test expects the Windows-style path to
    // give that name too.
    QCOMPARE(m_store->keyNames(kEetKey.toString()), QStringList{"PRODEJNA"});
    // DataPath is stored exactly as given, including any trailing separator.
    QCOMPARE(m_store->readString(key(QStringLiteral("PRODEJNA")), QStringLiteral("DataPath")), companyFolder);
    QCOMPARE(s.DataPath, companyFolder);
}

// Paths that have no last folder name.
void TestCompanySettings::folderWithoutName_data()
{
    QTest::addColumn<QString>("companyFolder");

    QTest::newRow("empty") << "";
    QTest::newRow("root") << "/";
}

void TestCompanySettings::folderWithoutName()
{
    QFETCH(QString, companyFolder);

    CompanySettings s;
    // companyKey of an empty name is the program key itself. The load must throw instead of
    // treating that key as a company.
    QCOMPARE(errorOf([&] { LoadCompanySettings(s, companyFolder, *m_store); }), kRegistryOpenFailed.toString());
    // The program's own key is not filled as if it were a company.
    QCOMPARE(m_store->valueExists(kEetKey.toString(), QStringLiteral("Timeout")), false);
}

void TestCompanySettings::escPosPrinter_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("stored"); // written into a filled key; empty: not written
    QTest::addColumn<QString>("loaded");

    QTest::newRow("new company") << QByteArray() << QString() << "";
    QTest::newRow("new company from eet.ini") << QByteArray("[eet]\nTiskarnaESCPOS=/dev/usb/lp0\n") << QString()
                                              << "/dev/usb/lp0";
    QTest::newRow("device file") << QByteArray() << "/dev/usb/lp0" << "/dev/usb/lp0";
    QTest::newRow("raw queue") << QByteArray() << "Paragon" << "Paragon";
    QTest::newRow("filled key without it") << QByteArray() << "<none>" << "";
}

// The ESC/POS receipt printer is off unless one is named, in a new company
// and in a key filled before the value existed.
void TestCompanySettings::escPosPrinter()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, stored);
    QFETCH(QString, loaded);

    const QString company = QStringLiteral("TISK");
    // A row without ini bytes leaves the folder without an eet.ini.
    if (!ini.isEmpty())
        writeFile(folder(company) + QStringLiteral("eet.ini"), ini);
    if (!stored.isEmpty()) {
        writeFilledKey(company);
        if (stored != u"<none>")
            m_store->writeString(key(company), QStringLiteral("TiskarnaESCPOS"), stored);
    }
    CompanySettings s;
    // A leftover value, so the check also proves that the load overwrites the member with an empty
    // string.
    s.TiskarnaESCPOS = QStringLiteral("left over");
    LoadCompanySettings(s, folder(company), *m_store);
    QCOMPARE(s.TiskarnaESCPOS, loaded);
}

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCompanySettings)
#include "tst_companysettings.moc"
