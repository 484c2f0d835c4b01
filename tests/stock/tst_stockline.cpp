/*
 * Data-driven Qt tests of how StockLine splits a semicolon-separated stock import line into
 * numbered fields and reads them as text, real numbers, integers, prices and quantities. Each
 * slot's table comes from its `_data` twin. The slot feeds one row to `setLine` along with a line
 * number, then reads a field. Refusals are expected as StockImportError, carrying that line
 * number, the 1-based field number and a Czech message naming both. The locale given to StockLine
 * decides which decimal mark its numbers use.
 */
#include "stock/stockimporterror.h"
#include "stock/stockline.h"

#include <QTest>

using namespace kasolka::stock;

// QTest columns and QFETCH need QLocale registered as a metatype before it can be a column type.
Q_DECLARE_METATYPE(QLocale)

class TstStockLine : public QObject
{
    Q_OBJECT

private slots:
    void parseReal_data();
    void parseReal();
    void fieldsAreWords_data();
    void fieldsAreWords();
    void blankLines_data();
    void blankLines();
    void faultyFieldNamesLineAndField_data();
    void faultyFieldNamesLineAndField();
    void itemLimits_data();
    void itemLimits();
    void controlCharacters_data();
    void controlCharacters();
};

void TstStockLine::parseReal_data()
{
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);

    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    // Czech rows take a comma or a dot as the decimal mark but refuse mixing them, grouping,
    // non-finite values and trailing letters. German refuses the dot and English refuses the
    // comma, since there those marks group thousands.
    QTest::newRow("integer") << czech << "20" << true << 20.0;
    QTest::newRow("decimal comma") << czech << "12,5" << true << 12.5;
    QTest::newRow("negative") << czech << "-3,25" << true << -3.25;
    QTest::newRow("dot from other programs") << czech << "12.50" << true << 12.5;
    QTest::newRow("exponent") << czech << "1,5e3" << true << 1500.0;
    QTest::newRow("blanks around") << czech << " 7,5 " << true << 7.5;
    QTest::newRow("many digits") << czech << "123456789,123456789" << true << 123456789.123456789;
    QTest::newRow("comma and dot together") << czech << "1.234,5" << false << 0.0;
    QTest::newRow("two dots") << czech << "1.234.5" << false << 0.0;
    QTest::newRow("thousands grouped") << czech << QStringLiteral("1\u00A0234,5") << false << 0.0;
    QTest::newRow("empty") << czech << "" << false << 0.0;
    QTest::newRow("word") << czech << "abc" << false << 0.0;
    QTest::newRow("digits then word") << czech << "12ks" << false << 0.0;
    QTest::newRow("infinity") << czech << "inf" << false << 0.0;
    QTest::newRow("not a number") << czech << "nan" << false << 0.0;
    QTest::newRow("overflow") << czech << "1e999" << false << 0.0;
    QTest::newRow("german comma") << german << "1,5" << true << 1.5;
    QTest::newRow("german dot groups thousands") << german << "1.5" << false << 0.0;
    QTest::newRow("english dot") << english << "1.5" << true << 1.5;
    QTest::newRow("english comma groups thousands") << english << "1,5" << false << 0.0;
}

void TstStockLine::parseReal()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);

    // The output is seeded with -42 so that a refused text is also shown to leave the output
    // untouched.
    double result = -42;
    QCOMPARE(StockLine::parseReal(text, locale, &result), ok);
    QCOMPARE(result, ok ? value : -42.0);

    // A line reads its numbers the same way.
    StockLine line(locale);
    // The first four fields fill fields 1 to 4, so the text under test lands in field 5, which is
    // ProdCena1.
    const QString lineText = QStringLiteral("E;C;N;ks;") + text;
    line.setLine(1, lineText);
    // An empty text leaves the line with only four fields, which is the missing-field case covered
    // by faultyFieldNamesLineAndField rather than a malformed number.
    if (ok)
        QCOMPARE(line.real(StockField::ProdCena1), value);
    else if (!text.isEmpty())
        QVERIFY_THROWS_EXCEPTION(StockImportError, line.real(StockField::ProdCena1));
}

void TstStockLine::fieldsAreWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields"); // fields 1 to 5 as read

    // Fields are runs between separators: empty runs are skipped, so "a;;c" reads c as field 2.
    // Blanks and quotes stay part of a field, and fields past the end read as empty strings.
    QTest::newRow("plain") << "a;b;c;d;e" << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("empty field moves the rest forward") << "a;;c;d;e;f" << QStringList{"a", "c", "d", "e", "f"};
    QTest::newRow("separators at the start") << ";;;a;b;c;d;e" << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("missing fields read empty") << "a;b;" << QStringList{"a", "b", "", "", ""};
    QTest::newRow("blanks belong to the field") << " a ;b b;c;d;e" << QStringList{" a ", "b b", "c", "d", "e"};
    QTest::newRow("quotes are plain characters") << "\"a;b\";c;d;e" << QStringList{"\"a", "b\"", "c", "d", "e"};
}

void TstStockLine::fieldsAreWords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fields);

    StockLine line;
    line.setLine(1, text);
    QStringList read;
    // StockField values equal field numbers counted from 1, so the loop reads fields 1 to 5.
    for (int f = 1; f <= 5; ++f)
        read << line.text(StockField(f));
    QCOMPARE(read, fields);
}

void TstStockLine::blankLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blank");

    QTest::newRow("empty") << "" << true;
    // Spaces, tabs and separators alone count as blank; any other character makes the line
    // non-blank.
    QTest::newRow("separators only") << ";;;" << true;
    QTest::newRow("blanks and separators") << QStringLiteral(" ; \t;") << true;
    QTest::newRow("one field") << "8594001234567" << false;
    QTest::newRow("field after separators") << ";;x" << false;
}

void TstStockLine::blankLines()
{
    QFETCH(QString, text);
    QFETCH(bool, blank);

    StockLine line;
    line.setLine(1, text);
    QCOMPARE(line.isBlank(), blank);
}

void TstStockLine::faultyFieldNamesLineAndField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("integer");
    QTest::addColumn<QString>("message");

    // This prefix fills fields 1 to 4. In the first row, 10 is field 5, so 0 is field 10, 5 is
    // field 11, 1 is field 12 and "abc" is field 13.
    const QString start = QStringLiteral("8594001234567;A1;Mýdlo;ks;");
    QTest::newRow("not a number")
        << start + "10;11;12;13;14;0;5;1;abc" << 13 << false << QStringLiteral("Řádek 17, pole 13 (max. množství): „abc“ není číslo.");
    QTest::newRow("missing") << start + "10;11;12;13;14;0;5;1" << 13 << false
                             << QStringLiteral("Řádek 17, pole 13 (max. množství) chybí.");
    QTest::newRow("price") << start + "10;11,5x" << 6 << false
                           << QStringLiteral("Řádek 17, pole 6 (prodejní cena 2): „11,5x“ není číslo.");
    // An integer field refuses a decimal value with its own message, "není celé číslo", instead of
    // the message for a non-number.
    QTest::newRow("class code with decimals")
        << start + "10;11;12;13;14;1,5" << 10 << true << QStringLiteral("Řádek 17, pole 10 (sazba DPH): „1,5“ není celé číslo.");
    QTest::newRow("class code missing") << start + "10;11;12;13;14" << 10 << true
                                        << QStringLiteral("Řádek 17, pole 10 (sazba DPH) chybí.");
}

void TstStockLine::faultyFieldNamesLineAndField()
{
    QFETCH(QString, text);
    QFETCH(int, field);
    QFETCH(bool, integer);
    QFETCH(QString, message);

    // The Czech locale makes the comma the decimal mark in every row.
    StockLine line(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    line.setLine(17, text);
    try {
        if (integer)
            line.integer(StockField(field));
        else
            line.real(StockField(field));
        // Reaching this line means the read accepted a value that the row expects to be refused.
        QFAIL("no error");
    } catch (const StockImportError &e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(e.line(), qint64(17));
        QCOMPARE(e.field(), field);
    }
}

// Prices and quantities within the item dialog's limits, up to the last
// heller and the last thousandth.
void TstStockLine::itemLimits_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<int>("refused"); // the field, 0 when none

    QTest::newRow("usual") << "12,50" << "5" << 0;
    // A price may carry at most two decimals up to 99999999,99, and a quantity at most three up to
    // 999999,999, in either sign. One step beyond, or a further digit, is refused.
    QTest::newRow("largest") << "99999999,99" << "999999,999" << 0;
    QTest::newRow("largest below zero") << "-99999999,99" << "-999999,999" << 0;
    QTest::newRow("price a heller beyond") << "100000000" << "1" << 5;
    QTest::newRow("price a fraction of a heller beyond") << "99999999,991" << "1" << 5;
    QTest::newRow("bar code as a price") << "8590000000001" << "1" << 5;
    QTest::newRow("largest double as a price") << "1,7e308" << "1" << 5;
    QTest::newRow("refund beyond") << "-1e8" << "1" << 5;
    QTest::newRow("a million") << "1" << "1000000" << 11;
    QTest::newRow("a million below zero") << "1" << "-1e6" << 11;
    QTest::newRow("bar code as a quantity") << "1" << "8594001234567" << 11;
}

void TstStockLine::itemLimits()
{
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(int, refused);

    // The price lands in field 5 (ProdCena1) and the quantity in field 11 (NaSkl). Every other
    // numeric field holds a harmless value.
    const QString text = QStringLiteral("1;K;N;ks;%1;1;1;1;1;0;%2;0;0").arg(price, quantity);
    StockLine line(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    line.setLine(7, text);
    int field = 0;
    try {
        // The price is read first, so a row refusing both fields would report field 5. Each row
        // here breaks at most one limit.
        line.price(StockField::ProdCena1);
        line.quantity(StockField::NaSkl);
    } catch (const StockImportError &e) {
        field = e.field();
        QCOMPARE(e.line(), qint64(7));
    }
    QCOMPARE(field, refused);
    // Read as plain numbers, the same fields pass.
    line.real(StockField::ProdCena1);
    line.real(StockField::NaSkl);
}

// Control characters (a NUL byte, an escape, an undefined byte of the code
// page) are refused in any field read, a tab is not.
void TstStockLine::controlCharacters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code"); // of the character refused, -1 when none

    QTest::newRow("tab") << QStringLiteral("a\tb") << -1;
    // QStringLiteral keeps the embedded NUL, so the name is three characters long.
    QTest::newRow("NUL") << QStringLiteral("a\0b") << 0;
    QTest::newRow("bell") << QStringLiteral("\x07") << 7;
    QTest::newRow("escape") << QStringLiteral("a\x1B") << 27;
    QTest::newRow("delete") << QStringLiteral("a\x7F") << 127;
    QTest::newRow("C1 control, an undefined byte of Windows-1250") << QStringLiteral("a\u0081") << 129;
    // A no-break space is printable and passes, unlike the C1 control above it.
    QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << -1;
}

void TstStockLine::controlCharacters()
{
    QFETCH(QString, name);
    QFETCH(int, code);

    // The name lands in field 3 (Nazev), followed by the unit in field 4 (MJ).
    const QString text = QStringLiteral("1;K;%1;ks").arg(name);
    StockLine line;
    line.setLine(3, text);
    try {
        // When text returns the field unchanged, the row must expect no refusal.
        QCOMPARE(line.text(StockField::Nazev), name);
        QCOMPARE(code, -1);
    } catch (const StockImportError &e) {
        QCOMPARE(e.field(), 3);
        // The refused character's code appears in decimal, so the escape row expects "kód 27".
        QCOMPARE(e.message(), QStringLiteral("Řádek 3, pole 3 (název): obsahuje nepovolený řídicí znak (kód %1).").arg(code));
    }
    // The other fields of the line are read as they are.
    QCOMPARE(line.text(StockField::MJ), QStringLiteral("ks"));
}

// The tests run under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstStockLine)
#include "tst_stockline.moc"
