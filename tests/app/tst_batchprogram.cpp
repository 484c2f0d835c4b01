// The batch run by another program: the real kasolka started with -IN: and
// -OUT:, registering with the local EET service.

#include "eet/eetservice.h"
#include "eet/sendsale.h"
#include "data/tdataeet.h"
#include "settings/companysettings.h"
#include "settings/textdecoding.h"
#include "settings/userstore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace kasolka;

namespace {

// The taxpayer ID and certificate password that the test service issues its certificate for in
// initTestCase and that configure stores.
const QString kDic = QStringLiteral("CZ00000019");
const QString kPassword = QStringLiteral("heslo");

// One stored sale as storedSales reads it from the company's table; the amounts are in ticks.
struct StoredSale
{
    QString cislo;
    QString text;
    QString bkp;
    QString fik;
    qint64 zaklad1 = 0;
    qint64 dph1 = 0;
    qint64 celkem = 0;
    // Read from the PrvniZaslani column; killedWhileSendingIsSentOnceLater expects false for a
    // sale whose sending was cut off.
    bool prvniZaslani = true;
};

// What one run of the program left behind: its exit code, its standard error, and the output file
// if one exists afterwards.
struct Run
{
    int exitCode = 0;
    QString error;
    bool written = false;
    QByteArray output;
    // Split on LF, so an output of five CR LF ended lines gives six entries, the last one empty.
    QList<QByteArray> lines; // the five lines without their CR LF
};

} // namespace

// Starts the built program as a separate process against a fresh temporary folder for each test,
// with a local test service answering its requests, then checks the output file, standard error
// and the stored sales.
class TstBatchProgram : public QObject
{
    Q_OBJECT

private slots:
    // Starts the test service once for all tests and has it issue the taxpayer's certificate file.
    void initTestCase();
    void init();
    void cleanup();
    void outcomes_data();
    void outcomes();
    void notStored_data();
    void notStored();
    void emptyNumberTakesTheSequence();
    void encodings_data();
    void encodings();
    void inputProblems_data();
    void inputProblems();
    void besideARunningProgram();
    void killedWhileSendingIsSentOnceLater();
    void wrongPasswordNotWrittenAnywhere();

private:
    QString company() const { return m_dir->filePath(QStringLiteral("data/DATA")); }
    QString input() const { return m_dir->filePath(QStringLiteral("vstup.txt")); }
    QString output() const { return m_dir->filePath(QStringLiteral("vystup.txt")); }
    QProcessEnvironment environment() const;
    void configure(const QString &pokladna, int rezim = 0, int timeout = 3);
    void writeInput(const QByteArray &bytes);
    void writeStaleOutput();
    Run run(const QStringList &arguments = {});
    QList<StoredSale> storedSales();
    QString firstStoredBkp() const;

    testing::EetService m_eet;
    QString m_p12;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstBatchProgram::initTestCase()
{
    if (!m_eet.start())
        QFAIL(qPrintable(m_eet.errorString()));
    m_p12 = m_eet.issueTaxpayer(kDic, kPassword);
    QVERIFY(!m_p12.isEmpty());
    // This process sends too (a sale left pending by a killed batch).
    qputenv("KASOLKA_EET_URL", m_eet.url().toEncoded());
    qputenv("KASOLKA_EET_CA", QFile::encodeName(m_eet.caFile()));
}

// Each test gets a new temporary folder holding data, config and program folders. This process's
// environment points at them, so storedSales and configure use the same files as the child.
void TstBatchProgram::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("KASOLKA_DATA_ROOT", QFile::encodeName(m_dir->filePath(QStringLiteral("data"))));
    qputenv("KASOLKA_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    qputenv("KASOLKA_PROGRAM_DIR", QFile::encodeName(m_dir->filePath(QStringLiteral("program"))));
    for (const char *folder : {"data/DATA", "config", "program"})
        QVERIFY(QDir().mkpath(m_dir->filePath(QString::fromLatin1(folder))));
    // Till '1' makes the service accept; tests that need another answer call configure again.
    configure(QStringLiteral("1"));
}

void TstBatchProgram::cleanup()
{
    m_dir.reset();
}

// Builds the child's environment from this process's own, pointing it at the test folder and the
// test service.
QProcessEnvironment TstBatchProgram::environment() const
{
    // No display and no platform: the batch runs offscreen by itself.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    const QString runtime = m_dir->filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // The XDG base directory rules expect a runtime folder that only its owner may use.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("KASOLKA_DATA_ROOT"), m_dir->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("KASOLKA_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("KASOLKA_PROGRAM_DIR"), m_dir->filePath(QStringLiteral("program")));
    env.insert(QStringLiteral("KASOLKA_EET_URL"), QString::fromLatin1(m_eet.url().toEncoded()));
    env.insert(QStringLiteral("KASOLKA_EET_CA"), m_eet.caFile());
    return env;
}

// The company "DATA" sends with the service's taxpayer certificate; a till
// "scenar:…" chooses the service's answer.
void TstBatchProgram::configure(const QString &pokladna, int rezim, int timeout)
{
    // Loads the company settings from the per-user store file, changes them, and writes back only
    // the six listed values.
    settings::UserStore store(m_dir->filePath(QStringLiteral("config/user.reg")));
    settings::CompanySettings s;
    settings::LoadCompanySettings(s, company(), store);
    s.CertPath = m_p12;
    s.Heslo = kPassword;
    s.DIC = kDic;
    s.Pokladna = pokladna;
    s.Rezim = rezim;
    s.Timeout = timeout;
    for (const char *name : {"CertPath", "Psw2", "DIC", "Pokladna", "Rezim", "Timeout"})
        settings::writeCompanyValue(s, store, settings::companyKey(QStringLiteral("DATA")), QString::fromLatin1(name));
}

void TstBatchProgram::writeInput(const QByteArray &bytes)
{
    QFile file(input());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What a previous run left: a caller must never read it as this run's.
void TstBatchProgram::writeStaleOutput()
{
    QFile file(output());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("0;\r\nSTARE\r\nSTARE\r\nSTARE\r\n1.1.2020 10:00:00\r\n");
}

// Runs the program to its end, or kills it after 120 seconds, then reads the output file if there
// is one.
Run TstBatchProgram::run(const QStringList &arguments)
{
    QProcess program;
    program.setProcessEnvironment(environment());
    program.setWorkingDirectory(m_dir->path());
    program.start(QStringLiteral(KASOLKA_PROGRAM),
                  arguments.isEmpty() ? QStringList{QStringLiteral("-IN:") + input(), QStringLiteral("/OUT:") + output()}
                                      : arguments);
    Run result;
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished();
    }
    // A crash or a kill gives -1000, a value no normal exit code can have.
    result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1000;
    result.error = QString::fromUtf8(program.readAllStandardError());
    QFile file(output());
    if (file.open(QIODevice::ReadOnly)) {
        result.written = true;
        result.output = file.readAll();
        result.lines = result.output.split('\n');
        for (QByteArray &line : result.lines)
            line.chop(line.endsWith('\r') ? 1 : 0);
    }
    // No temporary file is left beside the output.
    const QStringList left = QDir(m_dir->path()).entryList({QStringLiteral("vystup.txt.*")}, QDir::Files | QDir::Hidden);
    // A temporary file matching vystup.txt.* next to the output is reported through error, so the
    // test messages show it.
    if (!left.isEmpty())
        result.error += QStringLiteral("\n[left behind: %1]").arg(left.join(u' '));
    return result;
}

// Looks into the company's file read-only while a batch is still at work:
// opening the company itself would create or change the file under it.
QString TstBatchProgram::firstStoredBkp() const
{
    // Empty while the company's database file does not exist yet.
    const QString file = company() + QStringLiteral("/KasolkaEET.sqlite");
    if (!QFile::exists(file))
        return {};
    QString bkp;
    {
        // A connection under its own name, so it does not become the default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(file);
        // Opened read-only, and waits up to a second when the batch holds a lock.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT BKP FROM PokladnaEET ORDER BY rowid LIMIT 1")) && q.next())
                bkp = q.value(0).toString();
        }
    }
    // Called after the block has destroyed db and q, because removeDatabase wants no query or
    // database object of the connection still alive.
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return bkp;
}

// Opens the company in this process, through the environment set in init, and reads every row of
// the sale table into StoredSale values.
QList<StoredSale> TstBatchProgram::storedSales()
{
    settings::UserStore store(m_dir->filePath(QStringLiteral("config/user.reg")));
    data::TDataEET dm;
    dm.Store = &store;
    dm.LoadCompanySettings(company());
    dm.Settings.DataBase = QStringLiteral("DATA");
    dm.OpenCompany(company());
    QList<StoredSale> sales;
    data::Table *t = dm.TableEET;
    for (t->first(); !t->isEmpty() && !t->eof(); t->next()) {
        StoredSale s;
        s.cislo = t->asString(QStringLiteral("Cislo"));
        s.text = t->asString(QStringLiteral("Text"));
        s.bkp = t->asString(QStringLiteral("BKP"));
        s.fik = t->asString(QStringLiteral("FIK"));
        s.zaklad1 = t->asMoney(QStringLiteral("Zaklad1")).ticks();
        s.dph1 = t->asMoney(QStringLiteral("DPH1")).ticks();
        s.celkem = t->asMoney(QStringLiteral("Celkem")).ticks();
        s.prvniZaslani = t->asBoolean(QStringLiteral("PrvniZaslani"));
        sales << s;
    }
    return sales;
}

// Each row picks the till's scenario and mode, the expected first output line, and whether a FIK
// and a BKP and PKP are expected.
void TstBatchProgram::outcomes_data()
{
    QTest::addColumn<QString>("pokladna");
    QTest::addColumn<int>("rezim");
    QTest::addColumn<QByteArray>("line1");   // exactly, or its start when it ends with "…"
    QTest::addColumn<bool>("fik");           // line 4 and the row hold a FIK
    QTest::addColumn<bool>("bkp");           // lines 2 and 3 and the row hold BKP and PKP

    QTest::newRow("accepted") << "1" << 0 << QByteArray("0;") << true << true;
    QTest::newRow("rejected by the service") << "scenar:reject:4" << 0 << QByteArray("4;…") << false << true;
    QTest::newRow("response limit passed") << "scenar:delay:6000" << 0
                                           << QByteArray("104;Byla překročena maximální doba odezvy") << false << true;
    // In mode 1 the sale is stored with BKP and PKP but not sent, so the first line stays empty
    // even though the scenario would delay an answer.
    QTest::newRow("simplified mode sends nothing") << "scenar:delay:6000" << 1 << QByteArray() << false << true;
}

void TstBatchProgram::outcomes()
{
    QFETCH(QString, pokladna);
    QFETCH(int, rezim);
    QFETCH(QByteArray, line1);
    QFETCH(bool, fik);
    QFETCH(bool, bkp);
    // A limit of 2 seconds, so the 6000 ms delay of the third row exceeds it.
    configure(pokladna, rezim, 2);
    writeInput("7;121.00;21.00;;;;;;;;;;;;\"Zkouška\"\r\n");
    writeStaleOutput();

    const Run r = run();
    QVERIFY2(r.exitCode == 0, qPrintable(r.error));
    QVERIFY2(r.written, qPrintable(r.error));
    QCOMPARE(r.lines.size(), 6); // five lines, each ended
    QVERIFY(r.output.endsWith("\r\n"));
    if (line1.endsWith("…"))
        QVERIFY2(r.lines[0].startsWith(line1.chopped(3)), r.lines[0].constData());
    else
        QCOMPARE(r.lines[0], line1);
    QCOMPARE(r.lines[1].size() == 44, bkp); // five groups of eight and their dashes
    QCOMPARE(!r.lines[2].isEmpty(), bkp);
    QCOMPARE(!r.lines[3].isEmpty(), fik);
    // The last line holds the date and time: day and month of one or two digits, a four-digit
    // year, and an hour of one or two digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\.\\d{4} \\d{1,2}:\\d{2}:\\d{2}$"))
                 .match(QString::fromLatin1(r.lines[4]))
                 .hasMatch(),
             r.lines[4].constData());

    const QList<StoredSale> sales = storedSales();
    QCOMPARE(sales.size(), 1);
    QCOMPARE(sales[0].cislo, QStringLiteral("7"));
    QCOMPARE(sales[0].zaklad1, qint64(1210000));
    QCOMPARE(sales[0].dph1, qint64(210000));
    QCOMPARE(sales[0].celkem, qint64(1210000));
    QCOMPARE(sales[0].text, QStringLiteral("Zkouška"));
    // What the output reported must equal what was stored, including an empty FIK line when the
    // sale was not accepted.
    QCOMPARE(sales[0].bkp.toLatin1(), r.lines[1]);
    QCOMPARE(sales[0].fik.toLatin1(), r.lines[3]);
    if (fik) {
        // The service's output arrives as this process reads it.
        const QString accepted = QStringLiteral("přijato, FIK ") + sales[0].fik;
        // Retried for up to 10 seconds until the log line naming this FIK appears.
        QTRY_VERIFY_WITH_TIMEOUT(m_eet.log().join(u'\n').contains(accepted), 10000);
    }
}

// Lines that readFields refuses; why is a part of the message that the output's first line must
// hold.
void TstBatchProgram::notStored_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why");

    QTest::newRow("decimal comma") << QByteArray("1;121,00;21,00") << "Pole 2 (Zaklad1): „121,00“";
    QTest::newRow("three decimals") << QByteArray("1;121.005") << "víc než dvě desetinná místa";
    QTest::newRow("amount too large") << QByteArray("1;100000000") << "přesahuje 99 999 999,99";
    QTest::newRow("total too large") << QByteArray("1;99999999;;99999999") << "Tržba celkem nesmí přesáhnout";
    QTest::newRow("number too long") << QByteArray("12345678901;100") << "delší než 10 znaků";
    QTest::newRow("number with a letter EET refuses") << QByteArray("\"1*2\";100") << "smí obsahovat jen";
}

void TstBatchProgram::notStored()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    writeInput(line + "\r\n");
    writeStaleOutput();
    // Waits for earlier service output to arrive before the log is counted, so the count after the
    // run compares like with like.
    QTest::qWait(200);
    const int before = m_eet.log().size();

    const Run r = run();
    QVERIFY2(r.exitCode == 0, qPrintable(r.error)); // reported in the file, not by the exit code
    QVERIFY2(r.written, qPrintable(r.error));
    const QString first = settings::fromWindows1250(r.lines[0]); // as the ASCII input was read
    QVERIFY2(first.startsWith(QStringLiteral("999;Nepodařilo se zapsat tržbu: ")), qPrintable(first));
    QVERIFY2(first.contains(why), qPrintable(first));
    // The message ends by quoting the refused line exactly as it was read.
    QVERIFY2(first.endsWith(QStringLiteral(" Radek: \"%1\"").arg(QString::fromLatin1(line))), qPrintable(first));
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(r.lines[i], QByteArray());
    // The 999 message goes to standard error as well as to the file.
    QVERIFY2(r.error.contains(QStringLiteral("999;")), qPrintable(r.error));
    QVERIFY(storedSales().isEmpty());
    QTest::qWait(200);
    // After another pause the log has no new entry, so no request reached the service.
    QCOMPARE(m_eet.log().size(), before); // nothing sent
}

void TstBatchProgram::emptyNumberTakesTheSequence()
{
    // Numbers 1 and 2 are taken by the first two sales; a number given
    // in the line moves the sequence on all the same.
    writeInput(";100\r\n");
    // value(0) gives an empty array rather than failing when the output has no lines.
    QCOMPARE(run().lines.value(0), QByteArray("0;"));
    writeInput("X-1;100\r\n");
    QCOMPARE(run().lines.value(0), QByteArray("0;"));
    writeInput("\t;100;;;;;;;;;;;;;Zboží a služby;navíc\r\n");
    QCOMPARE(run().lines.value(0), QByteArray("0;"));

    const QList<StoredSale> sales = storedSales();
    QCOMPARE(sales.size(), 3);
    QStringList numbers;
    for (const StoredSale &s : sales)
        numbers << s.cislo;
    numbers.sort();
    // Sorted so that the comparison does not depend on the order in which the rows are read.
    QCOMPARE(numbers, (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("X-1")}));
    // An unquoted space ends the text; the 16th field is ignored.
    bool found = false;
    for (const StoredSale &s : sales)
        found = found || (s.cislo == u"3" && s.text == u"Zboží" && !s.fik.isEmpty());
    QVERIFY(found);
}

// Each row stores one good line, then sends a refused one in the same encoding; refusedText is how
// the refused line's 15th field appears in the output's first line.
void TstBatchProgram::encodings_data()
{
    QTest::addColumn<QByteArray>("good");
    QTest::addColumn<QByteArray>("refused");
    QTest::addColumn<QByteArray>("refusedText"); // how line 1 carries the refused line's text

    QTest::newRow("UTF-8") << QByteArray("1;100;;;;;;;;;;;;;\"Příliš žluťoučký kůň\"\n")
                           << QByteArray("2;1,5;;;;;;;;;;;;;\"Žluťoučký kůň\"\n") << QByteArray("\"Žluťoučký kůň\"");
    QTest::newRow("UTF-8 with a byte order mark")
        << QByteArray("\xEF\xBB\xBF" "1;100;;;;;;;;;;;;;\"Příliš žluťoučký kůň\"\n")
        << QByteArray("\xEF\xBB\xBF" "2;1,5;;;;;;;;;;;;;\"Žluťoučký kůň\"\n") << QByteArray("\"Žluťoučký kůň\"");
    QTest::newRow("Windows-1250")
        << QByteArray("1;100;;;;;;;;;;;;;\"P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2\"\r\n")
        << QByteArray("2;1,5;;;;;;;;;;;;;\"\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2\"\r\n")
        << QByteArray("\"\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2\"");
}

void TstBatchProgram::encodings()
{
    QFETCH(QByteArray, good);
    QFETCH(QByteArray, refused);
    QFETCH(QByteArray, refusedText);

    writeInput(good);
    const Run stored = run();
    QVERIFY2(stored.lines.value(0) == "0;", qPrintable(stored.error));
    const QList<StoredSale> sales = storedSales();
    QCOMPARE(sales.size(), 1);
    // All three encodings give the same stored text.
    QCOMPARE(sales[0].text, QStringLiteral("Příliš žluťoučký kůň"));

    // The output speaks the input's encoding.
    writeInput(refused);
    const Run r = run();
    QVERIFY(r.lines.value(0).startsWith("999;"));
    // The refused line is echoed byte for byte in the input's encoding, quotes included.
    QVERIFY2(r.lines[0].endsWith(" Radek: \"2;1,5;;;;;;;;;;;;;" + refusedText + "\""), r.lines[0].constData());
}

// Each row sets up one problem before any sale exists; error is a part of the message expected on
// standard error.
void TstBatchProgram::inputProblems_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("error");

    QTest::newRow("input missing") << "missing" << "Vstupní soubor „";
    QTest::newRow("input cannot be opened") << "unreadable" << "nelze otevřít";
    QTest::newRow("input cannot be read") << "read error" << "nelze přečíst";
    QTest::newRow("output folder missing") << "no folder" << "Složka výstupního souboru „";
    QTest::newRow("output switch empty") << "no output" << "Chybí jméno výstupního souboru";
    QTest::newRow("output folder not writable") << "read-only" << "Výstupní soubor „/proc/vystup.txt“ nelze zapsat";
}

void TstBatchProgram::inputProblems()
{
    QFETCH(QString, situation);
    QFETCH(QString, error);
    writeInput("1;100\r\n");
    QStringList arguments{QStringLiteral("-IN:") + input(), QStringLiteral("-OUT:") + output()};
    // Cases that fail on the input first leave a stale output, to check that it gets removed.
    if (situation == u"missing") {
        QFile::remove(input());
        writeStaleOutput();
    } else if (situation == u"unreadable") {
        QFile::setPermissions(input(), QFile::WriteOwner);
        if (QFile(input()).open(QIODevice::ReadOnly))
            QSKIP("files stay readable (running as root)");
        writeStaleOutput();
    } else if (situation == u"read error") {
        // Opens, and its first read fails (an I/O error).
        arguments[0] = QStringLiteral("-IN:/proc/self/mem");
        writeStaleOutput();
    } else if (situation == u"no folder") {
        // Output problems are set on the output switch; no stale file is written in these cases.
        arguments[1] = QStringLiteral("-OUT:") + m_dir->filePath(QStringLiteral("chybi/vystup.txt"));
    } else if (situation == u"no output") {
        arguments[1] = QStringLiteral("-OUT:");
    } else {
        // A folder nobody may write in, root included.
        arguments[1] = QStringLiteral("-OUT:/proc/vystup.txt");
    }

    const Run r = run(arguments);
    // Seen as 255 because only the low eight bits of the exit status reach the parent.
    QCOMPARE(r.exitCode, 255); // -1
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    QVERIFY2(!r.written, r.output.constData()); // the stale output is gone too
    // Nothing was stored: a failed batch before the sale leaves no sale.
    if (QFile::exists(company() + QStringLiteral("/KasolkaEET.sqlite")))
        QVERIFY(storedSales().isEmpty());
}

// A batch run while the interactive program has the same company open must store and send its
// sale, and must leave that program running.
void TstBatchProgram::besideARunningProgram()
{
    // The cashier's program runs (offscreen, waiting for its cashier).
    QProcess cashier;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    cashier.setProcessEnvironment(env);
    cashier.start(QStringLiteral(KASOLKA_PROGRAM), {});
    QVERIFY(cashier.waitForStarted());
    // The single-instance socket in the runtime folder; its presence, together with the database
    // file, shows the interactive program is up.
    const QString socket = m_dir->filePath(QStringLiteral("runtime/Lumo_Instance_Manager_kasolka"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket) && QFile::exists(company() + QStringLiteral("/KasolkaEET.sqlite")),
                             60000);

    writeInput("5;242.00;42.00\r\n");
    const Run r = run();
    QVERIFY2(r.exitCode == 0, qPrintable(r.error));
    QCOMPARE(r.lines.value(0), QByteArray("0;"));
    QCOMPARE(cashier.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(cashier.processId()), SIGTERM);
    // SIGKILL is sent only if SIGTERM did not end the program within 10 seconds; the sales are
    // read after it has gone.
    if (!cashier.waitForFinished(10000)) {
        ::kill(static_cast<pid_t>(cashier.processId()), SIGKILL);
        cashier.waitForFinished();
    }

    const QList<StoredSale> sales = storedSales();
    QCOMPARE(sales.size(), 1);
    // The one stored sale is the batch's, carrying the FIK the batch reported.
    QCOMPARE(sales[0].fik.toLatin1(), r.lines[3]);
}

// A sale whose sending was cut off stays stored without a FIK and marked pending; a later sending
// registers it once, using its stored request.
void TstBatchProgram::killedWhileSendingIsSentOnceLater()
{
    // The service answers after 6 s; the batch is killed while it waits.
    configure(QStringLiteral("scenar:delay:6000"), 0, 15);
    writeInput("9;121.00;21.00\r\n");
    writeStaleOutput();
    QProcess batch;
    batch.setProcessEnvironment(environment());
    batch.start(QStringLiteral(KASOLKA_PROGRAM), {QStringLiteral("-IN:") + input(), QStringLiteral("-OUT:") + output()});
    QVERIFY(batch.waitForStarted());
    // The request is stored with the sale before it leaves.
    QTRY_VERIFY_WITH_TIMEOUT(!firstStoredBkp().isEmpty(), 60000);
    // One more second, so the batch is waiting on the service when it is killed.
    QTest::qWait(1000);
    QCOMPARE(batch.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(batch.processId()), SIGKILL);
    QVERIFY(batch.waitForFinished(10000));
    // The stale output written before the run is gone, even though the batch never finished.
    QVERIFY(!QFile::exists(output()));

    QList<StoredSale> sales = storedSales();
    QCOMPARE(sales.size(), 1);
    const QString bkp = sales[0].bkp;
    QVERIFY(sales[0].fik.isEmpty());
    QVERIFY(!sales[0].prvniZaslani); // pending

    // Sent again later (F10 or bulk): with the stored request, once.
    {
        settings::UserStore store(m_dir->filePath(QStringLiteral("config/user.reg")));
        data::TDataEET dm;
        dm.Store = &store;
        dm.LoadCompanySettings(company());
        dm.Settings.DataBase = QStringLiteral("DATA");
        dm.OpenCompany(company());
        QVERIFY(dm.TableEET->locate(QStringLiteral("Cislo"), QStringLiteral("9")));
        eet::SendSaleOptions options;
        options.bulk = true;
        // Bulk sending of the located sale; prepare must find the request stored with the sale
        // rather than build a new one.
        eet::SaleSending sending(dm, options);
        QVERIFY2(sending.prepare(), qPrintable(sending.result()));
        QVERIFY(sending.storedRequest());
        QCOMPARE(sending.send(), QStringLiteral("0;"));
        // Once registered, a further sending sends nothing.
        QCOMPARE(eet::SendSale(dm, options), QString());
    }
    sales = storedSales();
    QCOMPARE(sales.size(), 1);
    // The BKP is the one stored before the kill, so the request sent was the stored one.
    QCOMPARE(sales[0].bkp, bkp);
    QVERIFY(!sales[0].fik.isEmpty());
}

// A wrong certificate password: the output says why the sale was not sent
// ("102;"), and neither the output file nor what the program writes to its
// standard output and error holds the password.
void TstBatchProgram::wrongPasswordNotWrittenAnywhere()
{
    const QString password = QStringLiteral("Vrba-u-potoka-77");
    {
        settings::UserStore store(m_dir->filePath(QStringLiteral("config/user.reg")));
        settings::CompanySettings s;
        settings::LoadCompanySettings(s, company(), store);
        s.Heslo = password;
        // Only the password is changed; the certificate and the other values stay as init
        // configured them.
        settings::writeCompanyValue(s, store, settings::companyKey(QStringLiteral("DATA")), QStringLiteral("Psw2"));
    }
    writeInput("8;121.00;21.00\r\n");

    // Started directly rather than through run, so that standard output can be read as well.
    QProcess program;
    program.setProcessEnvironment(environment());
    program.setWorkingDirectory(m_dir->path());
    program.start(QStringLiteral(KASOLKA_PROGRAM), {QStringLiteral("-IN:") + input(), QStringLiteral("/OUT:") + output()});
    QVERIFY(program.waitForFinished(120000));
    const QByteArray said = program.readAllStandardOutput() + program.readAllStandardError();
    // The failure is reported in the file, not by the exit code.
    QCOMPARE(program.exitCode(), 0);
    QFile file(output());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY2(written.startsWith("102;"), written.constData());
    for (const QByteArray &text : {written, said}) {
        QVERIFY2(!text.contains(password.toUtf8()), text.constData());
        // Checked in Base64 too, so an encoded copy of the password is caught as well.
        QVERIFY2(!text.contains(password.toUtf8().toBase64()), text.constData());
    }
    const QList<StoredSale> sales = storedSales();
    QCOMPARE(sales.size(), 1);
    // The sale is stored, but without a FIK.
    QVERIFY(sales[0].fik.isEmpty());
}

QTEST_GUILESS_MAIN(TstBatchProgram)
#include "tst_batchprogram.moc"
