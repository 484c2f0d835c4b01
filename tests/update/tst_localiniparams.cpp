// The per-user FTP.INI, which holds the server's log-ins and the proxy's
// password: made from the program's copy (or empty) for the owner alone,
// in a folder of the owner's, and kept so when the program writes it.
#include "core/paths.h"
#include "settings/tlumoinifile.h"
#include "update/localiniparams.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kasolka;

namespace {

// Permission bits as octal text, e.g. "600"; empty when stat fails because the file does not
// exist.
QString modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_mode & 0777, 8) : QString();
}

} // namespace

class TestLocalIniParams : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void userCopyIsTheOwnersAlone_data();
    void userCopyIsTheOwnersAlone();

private:
    std::unique_ptr<QTemporaryDir> m_root;
    // The umask in force before the test, restored in cleanup.
    mode_t m_mask = 0;
};

void TestLocalIniParams::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    // Both folders are set through environment variables to paths inside the fresh temporary root,
    // so every row starts with no user copy.
    qputenv("KASOLKA_CONFIG_HOME", m_root->filePath(QStringLiteral("config/KasolkaEET")).toUtf8());
    qputenv("KASOLKA_PROGRAM_DIR", m_root->filePath(QStringLiteral("program")).toUtf8());
    QVERIFY(QDir().mkpath(m_root->filePath(QStringLiteral("program"))));
    // With umask 022 a new file would be 644, so a mode of 600 must come from the code under test.
    m_mask = ::umask(022);
}

void TestLocalIniParams::cleanup()
{
    ::umask(m_mask);
}

void TestLocalIniParams::userCopyIsTheOwnersAlone_data()
{
    QTest::addColumn<bool>("shipped");    // FTP.INI beside the program
    QTest::addColumn<int>("earlierCopy"); // a user's copy already there, its mode; 0: none

    QTest::newRow("copied from the program's") << true << 0;
    QTest::newRow("made empty") << false << 0;
    QTest::newRow("an earlier copy readable by all") << true << 0644;
}

void TestLocalIniParams::userCopyIsTheOwnersAlone()
{
    QFETCH(bool, shipped);
    QFETCH(int, earlierCopy);
    const QString program = core::Paths::join(core::Paths::programDir(), QStringLiteral("FTP.INI"));
    if (shipped) {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[HTTP]\nURL=http://127.0.0.1:1/\nPassword=tajne\n");
        file.close();
        // The program's copy is made read-only 444. The last check shows it keeps that mode after
        // the user's copy is written.
        QVERIFY(::chmod(QFile::encodeName(program).constData(), 0444) == 0);
    }
    const QString user = core::Paths::join(core::Paths::configHome(), QStringLiteral("FTP.INI"));
    if (earlierCopy != 0) {
        QVERIFY(QDir().mkpath(core::Paths::configHome()));
        // An earlier user copy is planted with a wider mode to show it is narrowed to 600.
        QVERIFY(QFile::copy(program, user));
        QVERIFY(::chmod(QFile::encodeName(user).constData(), mode_t(earlierCopy)) == 0);
    }

    QCOMPARE(update::writableFtpIniPath(), user);
    QCOMPARE(modeOf(user), QStringLiteral("600"));
    // The folder's mode is checked only in rows where the code under test creates it.
    if (earlierCopy == 0)
        QCOMPARE(modeOf(core::Paths::configHome()), QStringLiteral("700"));
    QCOMPARE(update::ftpIniPath(), user);
    // The password comes from the program's copy, or is empty when none was shipped.
    QCOMPARE(update::readLocalIniParams().Password, shipped ? QStringLiteral("tajne") : QString());

    // The proxy written back, as the update window does.
    settings::TLumoIniFile ini(update::writableFtpIniPath());
    ini.WriteString(QStringLiteral("HTTP"), QStringLiteral("ProxyPassword"), QStringLiteral("proxyheslo"));
    // A rewrite through TLumoIniFile must keep the user copy at 600 and the new value readable.
    ini.UpdateFile();
    QCOMPARE(modeOf(user), QStringLiteral("600"));
    QCOMPARE(update::readLocalIniParams().ProxyPassword, QStringLiteral("proxyheslo"));
    // The program's copy is left as it was, or absent when none was shipped.
    QCOMPARE(modeOf(program), shipped ? QStringLiteral("444") : QString());
}

QTEST_GUILESS_MAIN(TestLocalIniParams)
#include "tst_localiniparams.moc"
