/*
 * Checks CommandLine's switch lookup and its batch-run decision against table-driven rows. The
 * FindSwitch rows show what counts as a match: a leading dash or slash, the name in any letter
 * case, the rest of the argument kept as written, and the first match winning. The batchRequest
 * rows run inside a temporary folder that holds an empty input file and an output subfolder.
 * initTestCase makes that folder current and must run before them. expand turns each "$D" in the
 * arguments and in the expected values into that folder's path before anything is compared.
 */
#include "app/commandline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using app::CommandLine;

class TstCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void findSwitch_data();
    void findSwitch();
    void batchDecision_data();
    void batchDecision();

private:
    QStringList expand(const QStringList &arguments) const;

    QTemporaryDir m_dir;
};

// Opening "vstup.txt" write-only creates it empty; the file closes when the QFile goes out of
// scope. Making the folder current lets the row with bare names find "vstup.txt" without a path.
void TstCommandLine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile input(m_dir.filePath(QStringLiteral("vstup.txt")));
    QVERIFY(input.open(QIODevice::WriteOnly));
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("vystupy")));
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TstCommandLine::findSwitch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("dash, lower case") << QStringList{"-in:C:\\a.txt"} << "IN:" << "C:\\a.txt";
    QTest::newRow("slash, upper case") << QStringList{"/IN:C:\\a.txt"} << "IN:" << "C:\\a.txt";
    // The name being looked up includes its colon, so "-INPUT:x" does not start with "IN:" and is
    // not taken as the input switch.
    QTest::newRow("a longer switch is another one") << QStringList{"-INPUT:x"} << "IN:" << "";
    QTest::newRow("without dash or slash") << QStringList{"IN:x"} << "IN:" << "";
    QTest::newRow("dash and slash only at the start") << QStringList{"x-IN:a"} << "IN:" << "";
    QTest::newRow("other switches are passed over") << QStringList{"-OUT:o", "/in:i"} << "IN:" << "i";
    QTest::newRow("first match wins") << QStringList{"-IN:a", "/IN:b"} << "IN:" << "a";
    // FindSwitch returns an empty string both for a missing switch and for an empty one, so
    // callers cannot tell the two apart by the result alone.
    QTest::newRow("first match wins even when empty") << QStringList{"-IN:", "-IN:b"} << "IN:" << "";
    QTest::newRow("rest kept as written") << QStringList{"-oUt:D:\\Data\\Výstup.TXT"} << "OUT:" << "D:\\Data\\Výstup.TXT";
    QTest::newRow("no arguments") << QStringList{} << "IN:" << "";
    // A lone dash is shorter than the name, and the row expects no match rather than an error.
    QTest::newRow("a dash alone") << QStringList{"-"} << "IN:" << "";
}

void TstCommandLine::findSwitch()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(CommandLine::FindSwitch(arguments, name), expected);
}

// "$D" stands for the temporary folder, which holds the file "vstup.txt"
// and the folder "vystupy".
QStringList TstCommandLine::expand(const QStringList &arguments) const
{
    // The loop takes each argument by value, so replace changes only the copy. For example,
    // "$D/vstup.txt" becomes the temporary folder's path followed by "/vstup.txt", and an empty
    // string stays empty.
    QStringList expanded;
    for (QString a : arguments)
        expanded << a.replace(QStringLiteral("$D"), m_dir.path());
    return expanded;
}

void TstCommandLine::batchDecision_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("run");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("problem"); // the start of the reason a batch cannot run

    QTest::newRow("both files")
        << QStringList{"-IN:$D/vstup.txt", "/out:$D/vystupy/vysledek.txt"} << true << true << "$D/vstup.txt"
        << "$D/vystupy/vysledek.txt" << "";
    // Neither "-x" nor "soubor.txt" is an IN: or OUT: switch, so nothing is requested and the
    // start stays interactive.
    QTest::newRow("no switches: interactive") << QStringList{"-x", "soubor.txt"} << false << false << "" << "" << "";
    QTest::newRow("a longer switch is no batch") << QStringList{"-INPUT:x"} << false << false << "" << "" << "";
    // A start with a batch switch never becomes interactive: it ends and
    // says why.
    QTest::newRow("input without an output switch")
        << QStringList{"-IN:$D/vstup.txt"} << true << false << "$D/vstup.txt" << ""
        << "Chybí jméno výstupního souboru";
    QTest::newRow("output alone")
        << QStringList{"-OUT:$D/vysledek.txt"} << true << false << "" << "$D/vysledek.txt"
        << "Chybí jméno vstupního souboru";
    // The problem column holds only the start of the message, because batchDecision compares by
    // prefix; the quoted path is expanded like the other values.
    QTest::newRow("input file missing")
        << QStringList{"-IN:$D/chybi.txt", "-OUT:$D/vysledek.txt"} << true << false << "$D/chybi.txt"
        << "$D/vysledek.txt" << "Vstupní soubor „$D/chybi.txt“ neexistuje.";
    QTest::newRow("input is a folder")
        << QStringList{"-IN:$D/vystupy", "-OUT:$D/vysledek.txt"} << true << false << "$D/vystupy"
        << "$D/vysledek.txt" << "Vstupní soubor „$D/vystupy“ není soubor.";
    QTest::newRow("output folder missing")
        << QStringList{"-IN:$D/vstup.txt", "-OUT:$D/chybi/vysledek.txt"} << true << false << "$D/vstup.txt"
        << "$D/chybi/vysledek.txt" << "Složka výstupního souboru „$D/chybi“ neexistuje.";
    QTest::newRow("output is a folder")
        << QStringList{"-IN:$D/vstup.txt", "-OUT:$D/vystupy"} << true << false << "$D/vstup.txt" << "$D/vystupy"
        << "Výstupní soubor „$D/vystupy“ je složka.";
    // Bare names resolve against the current folder set in initTestCase. "vysledek.txt" need not
    // exist; only its folder must.
    QTest::newRow("names without a folder are in the current folder")
        << QStringList{"-IN:vstup.txt", "-OUT:vysledek.txt"} << true << true << "vstup.txt" << "vysledek.txt" << "";
    // An empty output value reads the same as a missing switch, so it reports the same
    // missing-name problem.
    QTest::newRow("empty output switch")
        << QStringList{"-IN:$D/vstup.txt", "-OUT:"} << true << false << "$D/vstup.txt" << ""
        << "Chybí jméno výstupního souboru";
    QTest::newRow("empty input switch")
        << QStringList{"-IN:", "-OUT:$D/vysledek.txt"} << true << false << "" << "$D/vysledek.txt"
        << "Chybí jméno vstupního souboru";
}

void TstCommandLine::batchDecision()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, requested);
    QFETCH(bool, run);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, problem);

    // Both the arguments and the expected paths go through expand, so rows can use "$D" on either
    // side.
    const CommandLine::Batch batch = CommandLine::batchRequest(expand(arguments));
    QCOMPARE(batch.requested, requested);
    QCOMPARE(batch.run, run);
    QCOMPARE(batch.input, expand({input}).first());
    QCOMPARE(batch.output, expand({output}).first());
    // Emptiness is compared first, so a row with no problem fails if batchRequest reports any
    // problem at all. On a prefix mismatch, qPrintable prints the actual message.
    QCOMPARE(batch.problem.isEmpty(), problem.isEmpty());
    if (!problem.isEmpty())
        QVERIFY2(batch.problem.startsWith(expand({problem}).first()), qPrintable(batch.problem));
}

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
