/*
 * Tests the ESC/POS receipt bytes, the code page 852 encoder and SendEscPos, which writes to a
 * device file when given a path and pipes to lp when given a queue name. init gives each test an
 * empty temporary folder and saves PATH, and cleanup restores PATH, because the queue tests put a
 * script named lp first on PATH (or leave lp off it) to record what lp receives or to make it
 * fail. errorOf turns a thrown core::Error into its message so that refusals can be compared by
 * prefix.
 */
#include "core/error.h"
#include "print/escpos.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;

namespace {

// Returns an empty array both for a missing file and for an empty one, so receiptBytes checks the
// expected file is not empty before comparing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY here returns only from this helper, so the calling test goes on after a failed write.
// The owner execute bit lets a PATH lookup run the script.
void writeScript(const QString &path, const QByteArray &script)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Empty means the call returned without throwing core::Error; any other exception passes through.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const core::Error &error) {
        return error.message();
    }
    return QString();
}

// Czech and Slovak letters in both cases, an empty line and a total. The expected file
// escpos-czech-slovak.bin holds these lines encoded.
const QStringList kLines{
    QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy"),
    QStringLiteral("PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY"),
    QStringLiteral("Ľúbostná báseň: ô ä ŕ ĺ Ĺ Ŕ ľ Ľ"),
    QString(),
    QStringLiteral("Celkem:             1 234,50 Kč"),
};

} // namespace

// The text receipt as ESC/POS bytes in code page 852, and their way to the
// printer: a device file or a raw CUPS queue.
class TstEscPos : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void receiptBytes_data();
    void receiptBytes();
    void encodeCp852_data();
    void encodeCp852();
    void sendToFile();
    void sendToFileFails();
    void sendToQueue();
    void queueRefuses_data();
    void queueRefuses();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // PATH as it was before the test, put back by cleanup.
    QByteArray m_path;
};

void TstEscPos::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = qgetenv("PATH");
}

void TstEscPos::cleanup()
{
    qputenv("PATH", m_path);
    m_dir.reset();
}

void TstEscPos::receiptBytes_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("times");

    QTest::newRow("one copy") << 1 << 1;
    QTest::newRow("two copies") << 2 << 2;
    // Zero copies still prints once, so the expected bytes are the one-copy file once.
    QTest::newRow("no copies is one") << 0 << 1;
}

// Initialise, code page 852, the lines, feed and cut, once per copy; the
// expected bytes were encoded by Python's own cp852 codec.
void TstEscPos::receiptBytes()
{
    QFETCH(int, copies);
    QFETCH(int, times);

    const QByteArray copy = readFile(QStringLiteral(KASOLKA_EXPECTED_DIR "/escpos-czech-slovak.bin"));
    QVERIFY(!copy.isEmpty());
    // Each copy repeats the whole block, cut included: two copies equal the one-copy file twice.
    QCOMPARE(print::EscPosReceipt(kLines, copies), copy.repeated(times));
}

void TstEscPos::encodeCp852_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ASCII") << "Celkem: 12,50" << QByteArray("Celkem: 12,50");
    QTest::newRow("Czech") << "ěščřžýáíéúůťďňó" << QByteArray("\xd8\xe7\x9f\xfd\xa7\xec\xa0\xa1\x82\xa3\x85\x9c\xd4\xe5\xa2");
    QTest::newRow("Slovak") << "ĽľĹĺŔŕôä" << QByteArray("\x95\x96\x91\x92\xe8\xea\x93\x84");
    QTest::newRow("letter without its accent") << "ǎ Ǔ ȟ" << QByteArray("a U h");
    QTest::newRow("no letter in the code page") << "€ ø Ω" << QByteArray("? ? ?");
    // The emoji is a surrogate pair of two UTF-16 units but gives a single '?'.
    QTest::newRow("emoji is one character") << "a😀b" << QByteArray("a?b");
    QTest::newRow("dashes and quotes") << "Po–Pá „U Vrby“ ‚x‘" << QByteArray("Po-P\xa0 \"U Vrby\" 'x'");
    // ESC, GS, 0x01, tab and DEL each become '?', while the printable '@' and 'V' after them stay
    // as they are.
    QTest::newRow("no printer commands in a text") << "a\x1b@b\x1dV\x01\tc\x7f" << QByteArray("a?@b?V??c?");
}

void TstEscPos::encodeCp852()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(print::EncodeCp852(text), bytes);
}

void TstEscPos::sendToFile()
{
    const QString path = m_dir->filePath(QStringLiteral("lp0"));
    const QByteArray bytes = print::EscPosReceipt(kLines, 1);
    print::SendEscPos(bytes, path);
    QCOMPARE(readFile(path), bytes);
}

void TstEscPos::sendToFileFails()
{
    const QString path = m_dir->filePath(QStringLiteral("no-such-folder/lp0"));
    // The parent folder does not exist, so opening the device file fails and the message names the
    // path.
    const QString error = errorOf([&] { print::SendEscPos("x", path); });
    QVERIFY2(error.startsWith(QStringLiteral("Tiskárnu ") + path + QStringLiteral(" se nepodařilo otevřít")),
             qPrintable(error));
}

// The bytes go unchanged to "lp -d <queue> -o raw" (here a stand-in on PATH
// that keeps its arguments and its input).
void TstEscPos::sendToQueue()
{
    // The script writes each argument on its own line to args and its standard input to job, both
    // beside itself, then answers the way lp does.
    writeScript(m_dir->filePath(QStringLiteral("lp")),
                "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$(dirname \"$0\")/args\"\ncat >\"$(dirname \"$0\")/job\"\n"
                "echo 'request id is Paragon-1 (1 file(s))'\n");
    // The temporary folder comes first, so this lp is found before any installed one.
    qputenv("PATH", QFile::encodeName(m_dir->path()) + ':' + m_path);

    const QByteArray bytes = print::EscPosReceipt(kLines, 2);
    print::SendEscPos(bytes, QStringLiteral("Paragon"));
    // A target without a slash is passed to lp as a queue name after -d, followed by -o raw.
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("args"))), QByteArray("-d\nParagon\n-o\nraw\n"));
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("job"))), bytes);
}

void TstEscPos::queueRefuses_data()
{
    QTest::addColumn<QByteArray>("lp"); // the stand-in's script; empty: there is no lp
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown queue")
        << QByteArray("#!/bin/sh\ncat >/dev/null\necho 'lp: The printer or class does not exist.' >&2\nexit 1\n")
        << "Paragon" << "Tisková fronta Paragon účtenku nepřijala: lp: The printer or class does not exist.";
    QTest::newRow("silent failure") << QByteArray("#!/bin/sh\nexit 3\n") << "Paragon"
                                    << "Tisková fronta Paragon účtenku nepřijala: lp skončil chybou 3";
    QTest::newRow("no lp") << QByteArray() << "Paragon"
                           << "Tiskový příkaz lp se nepodařilo spustit";
    // The script would succeed, so the error comes from SendEscPos refusing a name that starts
    // with '-'.
    QTest::newRow("name read as an option") << QByteArray("#!/bin/sh\nexit 0\n") << "-h"
                                            << "Název tiskové fronty „-h“ není platný.";
    QTest::newRow("nothing named") << QByteArray("#!/bin/sh\nexit 0\n") << " "
                                   << "Není zadána tiskárna ESC/POS.";
}

void TstEscPos::queueRefuses()
{
    QFETCH(QByteArray, lp);
    QFETCH(QString, target);
    QFETCH(QString, error);

    // The stand-in comes first; without one, lp is nowhere on PATH.
    if (!lp.isEmpty()) {
        writeScript(m_dir->filePath(QStringLiteral("lp")), lp);
        qputenv("PATH", QFile::encodeName(m_dir->path()) + ':' + m_path);
    } else {
        // Only the empty temporary folder is on PATH, so starting lp fails.
        qputenv("PATH", QFile::encodeName(m_dir->path()));
    }
    const QString message = errorOf([&] { print::SendEscPos("x", target); });
    // Compared by prefix, since the message may go on after it.
    QVERIFY2(message.startsWith(error), qPrintable(message));
}

QTEST_GUILESS_MAIN(TstEscPos)
#include "tst_escpos.moc"
