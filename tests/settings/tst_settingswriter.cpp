/*
 * Exercises SettingsWriter, which moves the company dialog's values between a CompanySettings, the
 * company's key in a UserStore and the eet.ini file in the company folder. initTestCase points the
 * configuration home into one temporary root for the whole run. init then gives each test a fresh
 * temporary folder, data and program roots, company folder and store, and loads m_copies from them
 * as the data module's copies of company "FIRMA". Tests write with SettingsWriter::write, read
 * back with read or reload, and compare whole dialogs as dialogDump text lists. Other tests cover
 * the VAT rate and DIČ checks and the mirror functions that copy settings into the folder's ini
 * without passwords.
 */
#include "core/error.h"
#include "core/paths.h"
#include "settings/companysettings.h"
#include "settings/password.h"
#include "settings/settingswriter.h"
#include "settings/tlumoinifile.h"
#include "settings/userstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using kasolka::core::Error;
using kasolka::core::Paths;
using namespace kasolka::settings;

namespace {

// A file that cannot be opened reads as empty bytes, just like an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QVERIFY in a void helper returns only from the helper, so the failure is recorded while the
    // calling test goes on.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns the message of a thrown kasolka Error, or an empty string when nothing is thrown;
// exceptions of other types pass through.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.message();
    }
    return QString();
}

// The values the dialog carries, so that a comparison shows which differs.
QStringList dialogDump(const CompanySettings &s)
{
    // Each entry reads "name=value"; a bool goes through the int overload of arg, so it shows as 0
    // or 1, as the expected rows below assume.
    auto text = [](const char *name, const auto &value) {
        return QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(value);
    };
    // DataBase and fields such as DPHButton, Zadani and Proxy are left out, so comparisons made
    // with this list ignore them.
    return {
        text("CertPath", s.CertPath), text("DataPath", s.DataPath), text("ArchivPath", s.ArchivPath),
        text("Firma", s.Firma), text("Adresa", s.Adresa), text("DIC", s.DIC), text("DICpover", s.DICpover),
        text("Provozovna", s.Provozovna), text("Pokladna", s.Pokladna), text("Timeout", s.Timeout),
        text("Heslo", s.Heslo), text("Rezim", s.Rezim), text("Tiskarna", s.Tiskarna),
        text("PlatceDPH", s.PlatceDPH), text("CenySDPH", s.CenySDPH), text("VybratTiskarnu", s.VybratTiskarnu),
        text("RekapDPH", s.RekapDPH), text("TiskDIC", s.TiskDIC), text("DPHZakladni", s.DPHZakladni),
        text("DPHSnizena1", s.DPHSnizena1), text("DPHSnizena2", s.DPHSnizena2),
        text("PristiCislo", s.PristiCislo), text("OveritPodpis", s.OveritPodpis), text("EAN", s.EAN),
        text("LevyOkraj", s.LevyOkraj), text("Paticka", s.Paticka), text("TiskarnaESCPOS", s.TiskarnaESCPOS),
        text("ArchivovatPriUkonceni", s.ArchivovatPriUkonceni),
    };
}

// Every dialog value changed from the new-company defaults.
CompanySettings edited(CompanySettings s)
{
    // DataPath is left as given; the other dumped fields get values away from the defaults, so a
    // value lost on the way shows as a difference.
    s.CertPath = QStringLiteral("/cert/ostry.p12");
    s.ArchivPath = QStringLiteral("/zaloha/kasolka");
    s.Firma = QStringLiteral("Pekárna U Lípy");
    s.Adresa = QStringLiteral("Náměstí 1, Telč");
    s.DIC = QStringLiteral("CZ12345678");
    s.DICpover = QStringLiteral("CZ87654321");
    s.Provozovna = 11;
    s.Pokladna = QStringLiteral("P2");
    s.Timeout = 9;
    // The non-ASCII password makes the later Psw2 check cover UTF-8 in encodeBase64.
    s.Heslo = QStringLiteral("tajné");
    s.Rezim = 1;
    s.Tiskarna = 2;
    s.PlatceDPH = false;
    s.CenySDPH = false;
    s.VybratTiskarnu = true;
    s.RekapDPH = true;
    s.TiskDIC = true;
    s.DPHZakladni = 20;
    s.DPHSnizena1 = 14;
    s.DPHSnizena2 = 9;
    s.PristiCislo = 100;
    s.OveritPodpis = true;
    s.EAN = true;
    s.LevyOkraj = 7;
    s.Paticka = QStringLiteral("Na shledanou");
    s.TiskarnaESCPOS = QStringLiteral("/dev/usb/lp0");
    s.ArchivovatPriUkonceni = true;
    return s;
}

} // namespace

class TestSettingsWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void writtenValuesReadBack();
    void oneWriteInTheDialogsOrder();
    void failedWriteChangesNothing();
    void missingValuesReadWithDefaults_data();
    void missingValuesReadWithDefaults();
    void brokenStoreFails();
    void unfilledKeyReadFromIni();
    void reloadKeepsWhatTheDialogDoesNotShow();
    void clearedPasswordFallsBackAtTheNextLoad();
    void vatRates_data();
    void vatRates();
    void dicWarnings_data();
    void dicWarnings();
    void settingsTravelWithTheFolder();
    void mirrorKeepsOtherSectionsAndDropsPasswords();

private:
    // Lives for the whole run and holds the configuration home; each test's m_dir is created
    // inside it.
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserStore> m_store;
    CompanySettings m_copies; // the data module's copies of "FIRMA"

    // Both are derived from the name "FIRMA", which init also puts into m_copies.DataBase.
    QString folder() const { return Paths::companyFolder(QStringLiteral("FIRMA")); }
    QString key() const { return companyKey(QStringLiteral("FIRMA")); }
};

void TestSettingsWriter::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The configuration home is set once before any test, since all tests share it.
    qputenv("KASOLKA_CONFIG_HOME", m_root.filePath(QStringLiteral("config")).toUtf8());
}

void TestSettingsWriter::init()
{
    // Assigning a new unique_ptr destroys the previous QTemporaryDir, which removes the last
    // test's files; the template puts the new folder under m_root.
    m_dir = std::make_unique<QTemporaryDir>(m_root.filePath(QStringLiteral("XXXXXX")));
    QVERIFY(m_dir->isValid());
    // These are set before folder() is first used below, so that each test works in its own
    // folders.
    qputenv("KASOLKA_DATA_ROOT", m_dir->filePath(QStringLiteral("data")).toUtf8());
    qputenv("KASOLKA_PROGRAM_DIR", m_dir->filePath(QStringLiteral("program")).toUtf8());
    QVERIFY(QDir().mkpath(folder()));
    m_store = std::make_unique<UserStore>(m_dir->filePath(QStringLiteral("user.reg")));
    m_copies = CompanySettings();
    // Loading from the fresh folder and store gives the starting copies; DataBase is set
    // afterwards because write needs a company name, and an empty one fails with
    // kRegistryOpenFailed.
    LoadCompanySettings(m_copies, folder(), *m_store);
    m_copies.DataBase = QStringLiteral("FIRMA");
}

// Every value the dialog carries goes into the key and comes back, both
// into the dialog and into the data module's copies.
void TestSettingsWriter::writtenValuesReadBack()
{
    // Editing starts from what the dialog would show, so every value edited sets is meant to go
    // through write.
    const CompanySettings values = edited(SettingsWriter::read(m_copies, *m_store));
    SettingsWriter::write(values, *m_store);

    // A second UserStore over the same file is used, so the check does not rest on the object that
    // wrote.
    UserStore other(m_store->filePath());
    QCOMPARE(dialogDump(SettingsWriter::read(m_copies, other)), dialogDump(values));

    CompanySettings copies = m_copies;
    SettingsWriter::reload(copies, other);
    CompanySettings expected = values;
    expected.CenySDPH = true; // the copy is always true
    QCOMPARE(dialogDump(copies), dialogDump(expected));
    // The password is stored under Psw2 in the form that encodeBase64 gives.
    QCOMPARE(other.readString(key(), QStringLiteral("Psw2")), encodeBase64(QStringLiteral("tajné")));
}

void TestSettingsWriter::oneWriteInTheDialogsOrder()
{
    UserStore fresh(m_dir->filePath(QStringLiteral("fresh.reg")));
    SettingsWriter::write(edited(m_copies), fresh);
    // A store that has never been written to must end up with exactly the dialog's value names, in
    // the dialog's order, and nothing else.
    QCOMPARE(fresh.valueNames(key()), SettingsWriter::dialogValues());
    QCOMPARE(SettingsWriter::dialogValues().first(), QStringLiteral("CertPath"));
    // DPHButton and Zadani are not dialog values, and reload leaves DataPath out, so the open
    // company keeps its path.
    QVERIFY(!SettingsWriter::dialogValues().contains(QStringLiteral("DPHButton")));
    QVERIFY(!SettingsWriter::dialogValues().contains(QStringLiteral("Zadani")));
    QVERIFY(!SettingsWriter::reloadedValues().contains(QStringLiteral("DataPath")));
}

// The store cannot be saved (its folder is a file): nothing is written, and
// the error says so in Czech.
void TestSettingsWriter::failedWriteChangesNothing()
{
    // A plain file named "soubor" stands where the store's folder should be, so saving the store
    // fails.
    writeFile(m_dir->filePath(QStringLiteral("soubor")), "x");
    UserStore broken(m_dir->filePath(QStringLiteral("soubor/user.reg")));
    const QString message = errorOf([&] { SettingsWriter::write(edited(m_copies), broken); });
    QVERIFY(!message.isEmpty());
    // After the failed write the store object must not hold the key either, so no part of the
    // write remains.
    QVERIFY(!broken.keyExists(key()));

    CompanySettings nameless = m_copies;
    // Without a company name there is no key to open, and the message must be exactly the text of
    // kRegistryOpenFailed.
    nameless.DataBase.clear();
    QCOMPARE(errorOf([&] { SettingsWriter::write(nameless, *m_store); }), kRegistryOpenFailed.toString());
}

// A key filled by an older version, or before a setting existed, opens the
// dialog with the missing-value defaults.
void TestSettingsWriter::missingValuesReadWithDefaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // the value as dialogDump shows it

    QTest::newRow("LevyOkraj") << "LevyOkraj" << "LevyOkraj=3";
    QTest::newRow("Paticka") << "Paticka" << "Paticka=Děkujeme Vám za Vaši návštěvu";
    QTest::newRow("TiskDIC") << "TiskDIC" << "TiskDIC=0";
    QTest::newRow("Rezim") << "Rezim" << "Rezim=0";
    QTest::newRow("DPHZakladni") << "DPHZakladni" << "DPHZakladni=21";
    QTest::newRow("PlatceDPH") << "PlatceDPH" << "PlatceDPH=1";
    QTest::newRow("Firma") << "Firma" << "Firma=";
    QTest::newRow("CenySDPH") << "CenySDPH" << "CenySDPH=1";
    QTest::newRow("TiskarnaESCPOS, added later") << "TiskarnaESCPOS" << "TiskarnaESCPOS=";
    QTest::newRow("ArchivovatPriUkonceni, added later") << "ArchivovatPriUkonceni" << "ArchivovatPriUkonceni=0";
    // Required by the loader: the copy's value stays.
    QTest::newRow("Provozovna") << "Provozovna" << "Provozovna=55";
}

void TestSettingsWriter::missingValuesReadWithDefaults()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);

    // Each value the rows name (except Provozovna) first gets a non-default value, so after one is
    // deleted only that one's default can appear.
    m_store->writeInteger(key(), QStringLiteral("LevyOkraj"), 9);
    m_store->writeString(key(), QStringLiteral("Firma"), QStringLiteral("Obchod"));
    m_store->writeBool(key(), QStringLiteral("CenySDPH"), false);
    m_store->writeBool(key(), QStringLiteral("TiskDIC"), true);
    m_store->writeBool(key(), QStringLiteral("PlatceDPH"), false);
    m_store->writeFloat(key(), QStringLiteral("DPHZakladni"), 20);
    m_store->writeInteger(key(), QStringLiteral("Rezim"), 1);
    m_store->writeString(key(), QStringLiteral("TiskarnaESCPOS"), QStringLiteral("/dev/usb/lp0"));
    m_store->writeBool(key(), QStringLiteral("ArchivovatPriUkonceni"), true);
    m_store->writeString(key(), QStringLiteral("Paticka"), QStringLiteral("Ahoj"));
    QVERIFY(m_store->deleteValue(key(), name));
    // A value of another kind reads like a missing one.
    if (name == u"Rezim")
        m_store->writeString(key(), QStringLiteral("Rezim"), QStringLiteral("1"));
    // The Provozovna row expects this 55 from the copies instead of a default.
    m_copies.Provozovna = 55;

    const CompanySettings s = SettingsWriter::read(m_copies, *m_store);
    // On failure the whole dump is printed, showing which value came back instead.
    QVERIFY2(dialogDump(s).contains(expected), qPrintable(dialogDump(s).join(u'\n')));
}

// A store file that exists but cannot be read is the one failure.
void TestSettingsWriter::brokenStoreFails()
{
    const QString path = m_dir->filePath(QStringLiteral("adresar.reg"));
    QVERIFY(QDir().mkpath(path)); // a folder where the file should be
    UserStore broken(path);
    // Any non-empty error message counts as the failure.
    QVERIFY(!errorOf([&] { SettingsWriter::read(m_copies, broken); }).isEmpty());
}

// A key without "Timeout" (removed meanwhile) shows the folder's eet.ini
// over the data module's copies.
void TestSettingsWriter::unfilledKeyReadFromIni()
{
    // With the key gone, read must combine the folder's eet.ini with the copies.
    QVERIFY(m_store->deleteKey(key()));
    // folder() is joined to the file name without a separator, so it ends with one.
    writeFile(folder() + QStringLiteral("eet.ini"), QString("[eet]\nFirma=Z ini\nLevyOkraj=8\n").toUtf8());
    m_copies.Adresa = QStringLiteral("Z kopie");
    m_copies.Heslo = QStringLiteral("heslo kopie");
    const CompanySettings s = SettingsWriter::read(m_copies, *m_store);
    QCOMPARE(s.Firma, QStringLiteral("Z ini"));
    QCOMPARE(s.LevyOkraj, 8);
    // Adresa and Heslo are not in the ini, so they come from the copies.
    QCOMPARE(s.Adresa, QStringLiteral("Z kopie"));
    QCOMPARE(s.Heslo, QStringLiteral("heslo kopie"));
    // CenySDPH reads as true here although neither the ini nor the copies set it.
    QCOMPARE(s.CenySDPH, true);
    // Opening the dialog opens (creates) the key, nothing more.
    QVERIFY(m_store->keyExists(key()));
    QVERIFY(!m_store->valueExists(key(), QStringLiteral("Timeout")));
}

void TestSettingsWriter::reloadKeepsWhatTheDialogDoesNotShow()
{
    SettingsWriter::write(edited(m_copies), *m_store);
    CompanySettings copies = m_copies;
    copies.DataPath = QStringLiteral("/otevrena/firma/");
    // Fields outside the dialog get unusual values, so the checks below show that reload leaves
    // them alone while Firma takes the stored value.
    copies.DPHButton = 3;
    copies.Zadani = false;
    copies.Proxy = QStringLiteral("proxy.example");
    copies.VybratTiskarnu = false;
    SettingsWriter::reload(copies, *m_store);
    QCOMPARE(copies.DataPath, QStringLiteral("/otevrena/firma/"));
    QCOMPARE(copies.DataBase, QStringLiteral("FIRMA"));
    QCOMPARE(copies.DPHButton, 3);
    QCOMPARE(copies.Zadani, false);
    QCOMPARE(copies.Proxy, QStringLiteral("proxy.example"));
    QCOMPARE(copies.Firma, QStringLiteral("Pekárna U Lípy"));

    // A receipt printer chosen in this run stays in use, whatever is stored.
    CompanySettings off = m_copies;
    off.VybratTiskarnu = false;
    SettingsWriter::write(off, *m_store);
    copies.VybratTiskarnu = true;
    SettingsWriter::reload(copies, *m_store);
    QCOMPARE(copies.VybratTiskarnu, true);
    // The store still holds false, so only the copy in memory keeps true.
    QCOMPARE(m_store->readBool(key(), QStringLiteral("VybratTiskarnu")), false);
}

// A password cleared in the dialog leaves "Psw2" empty; the reload keeps it
// empty, the next load falls back to an older "Psw".
void TestSettingsWriter::clearedPasswordFallsBackAtTheNextLoad()
{
    // The older Psw value is stored through unscramblePsw; the dialog still shows "eet" until Psw2
    // is cleared by the write below.
    m_store->writeString(key(), QStringLiteral("Psw"), unscramblePsw(QStringLiteral("staré")));
    CompanySettings values = SettingsWriter::read(m_copies, *m_store);
    QCOMPARE(values.Heslo, QStringLiteral("eet"));
    values.Heslo.clear();
    SettingsWriter::write(values, *m_store);
    QCOMPARE(m_store->readString(key(), QStringLiteral("Psw2")), QString());

    CompanySettings copies = m_copies;
    SettingsWriter::reload(copies, *m_store);
    // The reload keeps the cleared password as it is, with no fallback.
    QCOMPARE(copies.Heslo, QString());

    CompanySettings loaded;
    LoadCompanySettings(loaded, folder(), *m_store);
    // Only a full load, or a new read, falls back to the older Psw once Psw2 is empty.
    QCOMPARE(loaded.Heslo, QStringLiteral("staré"));
    QCOMPARE(SettingsWriter::read(m_copies, *m_store).Heslo, QStringLiteral("staré"));
}

void TestSettingsWriter::vatRates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fine");

    // Only whole numbers from 1 to 99 pass; empty, blank, 0, "00", 100, non-numbers and decimals
    // are rejected.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "  " << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("00") << "00" << false;
    QTest::newRow("100") << "100" << false;
    QTest::newRow("not a number") << "x" << false;
    QTest::newRow("decimal") << "12.5" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("12") << "12" << true;
    QTest::newRow("21") << "21" << true;
    QTest::newRow("99") << "99" << true;
}

void TestSettingsWriter::vatRates()
{
    QFETCH(QString, text);
    QFETCH(bool, fine);
    // The message starts with the label that is passed in, so one check serves each rate field.
    QCOMPARE(SettingsWriter::vatRateProblem(QStringLiteral("Sazba DPH snížená 1"), text),
             fine ? QString() : QStringLiteral("Sazba DPH snížená 1 musí být celé číslo od 1 do 99."));
}

void TestSettingsWriter::dicWarnings_data()
{
    QTest::addColumn<QString>("dic");
    QTest::addColumn<QString>("says"); // a part of the warning; empty: none

    QTest::newRow("8 digits") << "CZ12345678" << "";
    QTest::newRow("10 digits") << "CZ1234567890" << "";
    QTest::newRow("empty") << "" << "není vyplněno";
    QTest::newRow("blank") << "   " << "není vyplněno";
    // This value has a valid form but is still flagged as the test DIČ of the EET test
    // environment.
    QTest::newRow("test DIČ") << "CZ1212121218" << "zkušební DIČ testovacího prostředí EET";
    QTest::newRow("7 digits") << "CZ1234567" << "nemá tvar českého DIČ";
    QTest::newRow("11 digits") << "CZ12345678901" << "nemá tvar českého DIČ";
    QTest::newRow("without CZ") << "12345678" << "nemá tvar českého DIČ";
    // The accepted form is a capital "CZ" followed at once by 8 or 10 digits; lower case, a
    // missing prefix, a blank or another country's prefix all warn.
    QTest::newRow("small letters") << "cz12345678" << "nemá tvar českého DIČ";
    QTest::newRow("with a blank") << "CZ 12345678" << "nemá tvar českého DIČ";
    QTest::newRow("Slovak") << "SK1234567890" << "nemá tvar českého DIČ";
}

void TestSettingsWriter::dicWarnings()
{
    QFETCH(QString, dic);
    QFETCH(QString, says);
    const QString warning = SettingsWriter::dicWarning(dic);
    if (says.isEmpty()) {
        QCOMPARE(warning, QString());
        return;
    }
    QVERIFY2(warning.contains(says), qPrintable(warning));
    // Every warning must end with the same question asking whether to save anyway.
    QVERIFY2(warning.endsWith(QStringLiteral("Přesto nastavení uložit?")), qPrintable(warning));
}

// Settings written, the store lost (a new computer, a restored backup):
// the company folder fills the key with the same settings, but the
// password is the default one, since no password leaves the store.
void TestSettingsWriter::settingsTravelWithTheFolder()
{
    const CompanySettings values = edited(SettingsWriter::read(m_copies, *m_store));
    SettingsWriter::write(values, *m_store);
    // The mirror copies the written values into the company folder's eet.ini.
    mirrorCompanySettings(values, folder());

    UserStore lost(m_dir->filePath(QStringLiteral("novy-pocitac.reg")));
    CompanySettings restored;
    // A store at a new path stands for a lost one, so the whole load must come from the folder.
    LoadCompanySettings(restored, folder(), lost);
    CompanySettings expected = values;
    // The password falls back to the default, DataPath becomes the folder that was loaded, and
    // CenySDPH is true after a load.
    expected.Heslo = QStringLiteral("eet");
    expected.DataPath = folder();
    expected.CenySDPH = true;
    QCOMPARE(dialogDump(restored), dialogDump(expected));
    // No part of the password may reach the ini file.
    QVERIFY(!readFile(folder() + QStringLiteral("eet.ini")).contains("tajn"));
}

void TestSettingsWriter::mirrorKeepsOtherSectionsAndDropsPasswords()
{
    const QString path = folder() + QStringLiteral("eet.ini");
    // The ini starts with a comment line, has another section, and holds both password forms plus
    // a key that the mirror does not write.
    writeFile(path, "; poznámka\n[data]\nVerze=2\n\n[eet]\nPsw2=aGVzbG8=\nPsw=x\nRazeniCenik=1\n");
    CompanySettings s = m_copies;
    s.Firma = QStringLiteral("Obchod");
    // Psw2 is asked for and DataPath is listed too, yet neither is written; the older Psw is
    // removed as well.
    mirrorCompanyValues(s, folder(), {QStringLiteral("Firma"), QStringLiteral("Psw2"), QStringLiteral("DataPath")});

    const TLumoIniFile ini(path);
    QCOMPARE(ini.ReadSections(), (QStringList{"data", "eet"}));
    QCOMPARE(ini.ReadInteger(QStringLiteral("data"), QStringLiteral("Verze"), 0), 2);
    // The untouched RazeniCenik stays first, and Firma is added after it.
    QCOMPARE(ini.ReadSection(QStringLiteral("eet")), (QStringList{"RazeniCenik", "Firma"}));
    QCOMPARE(ini.ReadString(QStringLiteral("eet"), QStringLiteral("Firma"), QString()), QStringLiteral("Obchod"));
    // The leading comment line is kept byte for byte.
    QVERIFY(readFile(path).startsWith("; poznámka\n"));

    // A company folder is never made by the copy.
    const QString missing = Paths::companyFolder(QStringLiteral("SMAZANA"));
    // Mirroring into a company folder that does not exist must not create it.
    mirrorCompanySettings(s, missing);
    QVERIFY(!QFileInfo::exists(missing));
}

QTEST_GUILESS_MAIN(TestSettingsWriter)
#include "tst_settingswriter.moc"
