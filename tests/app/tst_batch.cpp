// The batch's reading and writing of its files, without the program.

#include "app/batch.h"
#include "core/error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using app::Batch;

// Calls the batch's static parsing and formatting functions directly on strings and bytes; only
// unreadableInput touches the file system, through a temporary folder.
class TstBatch : public QObject
{
    Q_OBJECT

private slots:
    void splitLine_data();
    void splitLine();
    void amount_data();
    void amount();
    void fields_data();
    void fields();
    void decodeInput_data();
    void decodeInput();
    void output_data();
    void output();
    void unreadableInput();
};

// Each row pairs one input line with the fields splitLine must return: semicolons and unquoted
// blanks both end a field, and quotes protect both.
void TstBatch::splitLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("three fields") << "1;121.00;21.00" << QStringList{"1", "121.00", "21.00"};
    QTest::newRow("blanks at the start skipped") << " \t1;2" << QStringList{"1", "2"};
    QTest::newRow("empty fields between semicolons") << "1;;3" << QStringList{"1", "", "3"};
    QTest::newRow("semicolon last adds an empty field") << "1;2;" << QStringList{"1", "2", ""};
    // A semicolon followed only by blanks adds no field, unlike the row above, where the semicolon
    // ends the line.
    QTest::newRow("semicolon then a blank adds none") << "1;2; " << QStringList{"1", "2"};
    QTest::newRow("blanks around a semicolon") << "1 ; 2" << QStringList{"1", "2"};
    QTest::newRow("an unquoted space separates") << "1;Zboží a služby" << QStringList{"1", "Zboží", "a", "služby"};
    QTest::newRow("quoted text keeps its spaces and semicolons")
        << "1;\"Zboží; a služby\"" << QStringList{"1", "Zboží; a služby"};
    QTest::newRow("two quotes stand for one") << "\"a \"\"b\"\" c\"" << QStringList{"a \"b\" c"};
    QTest::newRow("no closing quote runs to the end") << "1;\"a;b c" << QStringList{"1", "a;b c"};
    // A closing quote ends the field at once, so the letter after it starts a field of its own.
    QTest::newRow("text right after a closing quote is a field") << "\"a\"b;c" << QStringList{"a", "b", "c"};
    QTest::newRow("empty quoted field") << "\"\";2" << QStringList{"", "2"};
    QTest::newRow("a semicolon alone") << ";" << QStringList{"", ""};
    // No field at all, not one empty field; compare the lone semicolon above, which gives two.
    QTest::newRow("empty line") << "" << QStringList{};
    QTest::newRow("blanks only") << "  \t " << QStringList{};
    QTest::newRow("leading semicolon gives an empty first field") << ";5" << QStringList{"", "5"};
}

void TstBatch::splitLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QCOMPARE(Batch::splitLine(line), fields);
}

void TstBatch::amount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ticks"); // -1: refused
    QTest::addColumn<QString>("error");

    QTest::newRow("whole") << "121" << qint64(1210000) << "";
    QTest::newRow("two decimals") << "121.00" << qint64(1210000) << "";
    QTest::newRow("hellers") << "0.05" << qint64(500) << "";
    QTest::newRow("trimmed") << " 21.5 " << qint64(215000) << "";
    QTest::newRow("sign minus") << "-10.25" << qint64(-102500) << "";
    QTest::newRow("sign plus") << "+3" << qint64(30000) << "";
    QTest::newRow("point first") << ".5" << qint64(5000) << "";
    QTest::newRow("point last") << "5." << qint64(50000) << "";
    // The exponent is applied before decimals are counted: 1.2345e2 is 123.45, which has two
    // decimals, hence 1234500.
    QTest::newRow("exponent") << "1.2345e2" << qint64(1234500) << "";
    QTest::newRow("negative exponent") << "125E-2" << qint64(12500) << "";
    // Only significant decimals count, so six zeros after the point stay within the two-decimal
    // limit.
    QTest::newRow("trailing zeros are no decimals") << "1.000000" << qint64(10000) << "";
    QTest::newRow("empty is zero") << "" << qint64(0) << "";
    // Zero stays zero whatever its exponent, so a huge exponent on it must be neither refused nor
    // overflowed.
    QTest::newRow("zero with a huge exponent") << "0e99999999" << qint64(0) << "";
    QTest::newRow("largest") << "99999999.99" << qint64(999999999900) << "";
    QTest::newRow("largest refund") << "-99999999.99" << qint64(-999999999900) << "";
    QTest::newRow("decimal comma") << "121,00" << qint64(-1) << "není částka";
    QTest::newRow("grouped thousands") << "12 345.00" << qint64(-1) << "není částka";
    QTest::newRow("letters") << "abc" << qint64(-1) << "není částka";
    QTest::newRow("point alone") << "." << qint64(-1) << "není částka";
    QTest::newRow("sign alone") << "-" << qint64(-1) << "není částka";
    QTest::newRow("infinity") << "inf" << qint64(-1) << "není částka";
    QTest::newRow("hexadecimal") << "0x10" << qint64(-1) << "není částka";
    // Three significant decimals are refused, and so is 1e-3, whose exponent produces them.
    QTest::newRow("three decimals") << "1.005" << qint64(-1) << "víc než dvě desetinná místa";
    QTest::newRow("small exponent") << "1e-3" << qint64(-1) << "víc než dvě desetinná místa";
    QTest::newRow("beyond the largest") << "100000000" << qint64(-1) << "přesahuje 99 999 999,99";
    QTest::newRow("a heller beyond") << "100000000.00" << qint64(-1) << "přesahuje 99 999 999,99";
    QTest::newRow("huge exponent") << "1e400" << qint64(-1) << "přesahuje 99 999 999,99";
    QTest::newRow("huge refund") << "-1e9" << qint64(-1) << "přesahuje 99 999 999,99";
}

void TstBatch::amount()
{
    QFETCH(QString, text);
    QFETCH(qint64, ticks);
    QFETCH(QString, error);
    try {
        // 3 is the field number. The message must start with it and the field's name, then hold
        // the reason and the refused text without outer blanks.
        const core::Money money = Batch::parseAmount(text, 3);
        QVERIFY2(error.isEmpty(), qPrintable(QString::number(money.ticks())));
        QCOMPARE(money.ticks(), ticks);
    } catch (const core::Error &e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().startsWith(QStringLiteral("Pole 3 (DPH1): ")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
        QVERIFY2(e.message().contains(text.trimmed()), qPrintable(e.message()));
    }
}

void TstBatch::fields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("cislo"); // "<none>": the new row's own number
    QTest::addColumn<QList<qint64>>("amounts");
    QTest::addColumn<QString>("text"); // "<none>": not given
    QTest::addColumn<qint64>("celkem");
    QTest::addColumn<QString>("error");

    // Thirteen amount fields follow the number; each row lists all of them, with zeros where the
    // line gives nothing.
    const QList<qint64> zero(13, 0);
    QList<qint64> first = zero;
    first[0] = 1210000;
    first[1] = 210000;
    QTest::newRow("number, amount and VAT") << "1;121.00;21.00" << "1" << first << "<none>" << qint64(1210000) << "";
    QList<qint64> all;
    for (int i = 1; i <= 13; ++i)
        all << i * 10000;
    // Zaklad1 1 + Zaklad2 3 + Zaklad3 5 + Osvobozeno 7 + CestSluzba 8 +
    // PouzZbozi1–3 9, 10, 11: neither VAT nor the drawing amounts.
    QTest::newRow("every field") << "A-7/1;1;2;3;4;5;6;7;8;9;10;11;12;13;Text" << "A-7/1" << all << "Text"
                                 << qint64(540000) << "";
    // Fields past the 15th are dropped without an error, so the sale matches the row above.
    QTest::newRow("a 16th field is ignored")
        << "1;1;2;3;4;5;6;7;8;9;10;11;12;13;Text;navíc" << "1" << all << "Text" << qint64(540000) << "";
    // A trailing semicolon yields an empty 15th field, so text is set to empty rather than left
    // unset.
    QTest::newRow("semicolon after field 14 gives an empty text")
        << "1;1;2;3;4;5;6;7;8;9;10;11;12;13;" << "1" << all << "" << qint64(540000) << "";
    // An empty first field leaves cislo unset, so the stored row can supply its own number; the
    // one amount, in field 2, gives a total of 121.
    QTest::newRow("empty number keeps the new row's") << ";121" << "<none>" << QList<qint64>{1210000} + zero.mid(1)
                                                       << "<none>" << qint64(1210000) << "";
    // Quoting keeps the blanks through splitLine; readFields then trims the number itself.
    QTest::newRow("number trimmed inside quotes") << "\" 42 \";1" << "42" << QList<qint64>{10000} + zero.mid(1)
                                                   << "<none>" << qint64(10000) << "";
    QTest::newRow("ten characters") << "1234567890" << "1234567890" << zero << "<none>" << qint64(0) << "";
    QTest::newRow("eleven characters") << "12345678901" << "" << zero << "" << qint64(0) << "delší než 10 znaků";
    QTest::newRow("a letter EET does not take") << "č1" << "" << zero << "" << qint64(0) << "smí obsahovat jen";
    QTest::newRow("a decimal comma") << "1;121,00" << "" << zero << "" << qint64(0) << "Pole 2 (Zaklad1)";
    // A 15th field of 101 quoted x's is kept as its first 100 characters, with no error.
    QTest::newRow("text of 101 characters is cut")
        << QStringLiteral("1;;;;;;;;;;;;;;\"%1\"").arg(QString(101, u'x')) << "1" << zero << QString(100, u'x')
        << qint64(0) << "";
}

void TstBatch::fields()
{
    QFETCH(QString, line);
    QFETCH(QString, cislo);
    QFETCH(QList<qint64>, amounts);
    QFETCH(QString, text);
    QFETCH(qint64, celkem);
    QFETCH(QString, error);
    try {
        const Batch::Sale sale = Batch::readFields(Batch::splitLine(line));
        QVERIFY(error.isEmpty());
        QCOMPARE(sale.cislo.value_or(QStringLiteral("<none>")), cislo);
        QList<qint64> read;
        for (const core::Money m : sale.amounts)
            read << m.ticks();
        QCOMPARE(read, amounts);
        QCOMPARE(sale.text.value_or(QStringLiteral("<none>")), text);
        QCOMPARE(sale.celkem().ticks(), celkem);
    } catch (const core::Error &e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
    }
}

// Each row gives raw file bytes, the first line decodeInput must return without its line end, and
// whether it chose UTF-8; false means Windows-1250.
void TstBatch::decodeInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("utf8");

    // Pure ASCII decodes the same way in both encodings, and the function settles on Windows-1250
    // for it.
    QTest::newRow("ASCII is written back as Windows-1250") << QByteArray("1;100\r\n2;200\r\n") << "1;100" << false;
    QTest::newRow("UTF-8") << QByteArray("1;;;;;;;;;;;;;;\"Příliš žluťoučký kůň\"\n")
                           << QStringLiteral("1;;;;;;;;;;;;;;\"Příliš žluťoučký kůň\"") << true;
    QTest::newRow("Windows-1250") << QByteArray("1;;\"P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2\"\r\n")
                                  << QStringLiteral("1;;\"Příliš žluťoučký kůň\"") << false;
    // The three leading bytes are the UTF-8 byte order mark; they select UTF-8 and are not part of
    // the line.
    QTest::newRow("byte order mark skipped") << QByteArray("\xEF\xBB\xBF" "1;100\n") << "1;100" << true;
    QTest::newRow("only the first line") << QByteArray("1;100\n2;200") << "1;100" << false;
    QTest::newRow("a line ends at CR alone") << QByteArray("1;100\r2;200") << "1;100" << false;
    // The length 11 is passed so that the embedded zero byte and the text after it stay in the
    // array.
    QTest::newRow("a line ends at a zero byte") << QByteArray("1;100\0" "2;200", 11) << "1;100" << false;
    QTest::newRow("empty file") << QByteArray() << "" << false;
    // Bytes on the second line do not change the encoding chosen for the first.
    QTest::newRow("a later line decides nothing")
        << QByteArray("1;\"\xE8\"\n\xC4\x8D") << QStringLiteral("1;\"č\"") << false;
}

void TstBatch::decodeInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    QFETCH(bool, utf8);
    const Batch::Input input = Batch::decodeInput(bytes);
    QCOMPARE(input.line, line);
    QCOMPARE(input.encoding == Batch::Encoding::Utf8, utf8);
}

// Each row gives the result's first line, its time, the encoding, and the exact bytes of the five
// CR LF ended lines that outputBytes must produce.
void TstBatch::output_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("datum");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("bytes");

    const QDateTime afternoon(QDate(2026, 3, 5), QTime(14, 7, 9, 120));
    QTest::newRow("registered") << "0;" << afternoon << false
                                << QByteArray("0;\r\nBKP\r\nPKP\r\nFIK\r\n5.3.2026 14:07:09\r\n");
    // Day, month and hour are written without leading zeros; minutes and seconds keep theirs.
    QTest::newRow("morning without leading zeros")
        << "0;" << QDateTime(QDate(2026, 12, 24), QTime(8, 0, 0)) << false
        << QByteArray("0;\r\nBKP\r\nPKP\r\nFIK\r\n24.12.2026 8:00:00\r\n");
    // At exactly midnight the time part is left out and only the date is written.
    QTest::newRow("exactly midnight: the date alone")
        << "0;" << QDateTime(QDate(2026, 1, 1), QTime(0, 0)) << false
        << QByteArray("0;\r\nBKP\r\nPKP\r\nFIK\r\n1.1.2026\r\n");
    // Each CR, LF and tab in the text becomes one space, so CR LF gives two spaces and the output
    // keeps five lines.
    QTest::newRow("control characters become spaces")
        << "5;chyba\r\nna dvou\tř." << afternoon << true
        << QByteArray("5;chyba  na dvou ř.\r\nBKP\r\nPKP\r\nFIK\r\n5.3.2026 14:07:09\r\n");
    // In Windows-1250 output, a character the encoding has is written as its byte, and one it
    // lacks is written as a question mark.
    QTest::newRow("Windows-1250, a character it lacks is a question mark")
        << "5;Příliš € ✓" << afternoon << false
        << QByteArray("5;P\xF8\xEDli\x9A \x80 ?\r\nBKP\r\nPKP\r\nFIK\r\n5.3.2026 14:07:09\r\n");
}

void TstBatch::output()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, datum);
    QFETCH(bool, utf8);
    QFETCH(QByteArray, bytes);
    const Batch::Result result{text, QStringLiteral("BKP"), QStringLiteral("PKP"), QStringLiteral("FIK"), datum};
    QCOMPARE(Batch::outputBytes(result, utf8 ? Batch::Encoding::Utf8 : Batch::Encoding::Windows1250), bytes);
}

// readInput on a file that exists but cannot be read must throw, with a message that starts as
// shown.
void TstBatch::unreadableInput()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("vstup.txt"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1;100\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
    if (QFile(input).open(QIODevice::ReadOnly))
        QSKIP("the file stays readable (running as root)");
    try {
        Batch::readInput(input);
        QFAIL("an unreadable file was read");
    } catch (const core::Error &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Vstupní soubor „")), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TstBatch)
#include "tst_batch.moc"
