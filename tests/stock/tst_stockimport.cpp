/*
 * Exercises StockImport end to end by writing semicolon-separated stock files into a temporary
 * folder, importing them into a freshly opened company database and reading the SkladEET table
 * back. initTestCase points the program's data, config and program directories into one temporary
 * directory; init then opens a new company for every test row, and cleanup tears it down. The
 * helpers describe, cards and card turn each card into one pipe-joined string, so each expectation
 * is a single string. Checks go through both data::Table and direct SQL, so the table's view and
 * what reached the database are compared separately.
 */
#include "core/error.h"
#include "data/connection.h"
#include "data/tdataeet.h"
#include "settings/userstore.h"
#include "stock/stockimport.h"
#include "stock/stockimporterror.h"
#include "stock/stockline.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using stock::StockImport;
using Mode = stock::StockImport::Mode;

// Needed so Mode can serve as a QTest data column (addColumn<Mode>) and be read back with QFETCH.
Q_DECLARE_METATYPE(StockImport::Mode)

namespace {

// A complete 13-field line: bar code, number, name, unit, five prices, class code 0, quantity 5,
// minimum 1, maximum 20; describe renders it as "…|10 11 12 13 14|A Základní sazba|5|1|20|0".
const QString kMydlo = QStringLiteral("8594001234567;A1;Mýdlo;ks;10;11;12;13;14;0;5;1;20");

// A card as one line: EAN|Cislo|Nazev|MJ|prices|Typ|NaSkl|MinMnoz|MaxMnoz|Inventura.
QString describe(const data::Table &t)
{
    // Prices go through asFloat and QString::number, so 10.0 reads "10" and 10.5 reads "10.5"; the
    // last four columns print "null" when the field is null, keeping unset values apart from zero.
    QStringList parts;
    for (const char *c : {"EAN", "Cislo", "Nazev", "MJ"})
        parts << t.asString(QString::fromLatin1(c));
    QStringList prices;
    for (int i = 1; i <= 5; ++i)
        prices << QString::number(t.asFloat(QStringLiteral("ProdCena%1").arg(i)));
    parts << prices.join(u' ') << t.asString(QStringLiteral("Typ"));
    for (const char *c : {"NaSkl", "MinMnoz", "MaxMnoz", "Inventura"})
        parts << (t.isNull(QString::fromLatin1(c)) ? QStringLiteral("null") : QString::number(t.asFloat(QString::fromLatin1(c))));
    return parts.join(u'|');
}

// Every line, the last included, ends with the separator, and the text is written as UTF-8; tests
// that need other bytes or no final break build the QByteArray themselves.
QByteArray lines(const QStringList &lines, const char *end = "\r\n")
{
    return lines.join(QString::fromLatin1(end)).toUtf8() + end;
}

} // namespace

class TstStockImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newCardFromLine_data();
    void newCardFromLine();
    void classCodes_data();
    void classCodes();
    void foundCard_data();
    void foundCard();
    void barCodeMatchesWholeAndCaseSensitive();
    void updateGoesToTheFirstCardInNumberOrder_data();
    void updateGoesToTheFirstCardInNumberOrder();
    void longFileSeesItsOwnCards_data();
    void longFileSeesItsOwnCards();
    void faultyLineStops_data();
    void faultyLineStops();
    void encodings_data();
    void encodings();
    void damagedUtf8IsReported_data();
    void damagedUtf8IsReported();
    void cutNameStaysValidUtf8();
    void lineBreaks_data();
    void lineBreaks();
    void fileThatCannotBeRead_data();
    void fileThatCannotBeRead();
    void progressAndCancel_data();
    void progressAndCancel();
    void tableIsWholeAfterwards_data();
    void tableIsWholeAfterwards();

private:
    QString write(const QByteArray &bytes);
    StockImport::Result run(const QByteArray &bytes, Mode mode = Mode::Import,
                            const StockImport::ProgressCallback &progress = {});
    QStringList cards();
    QString card(const QString &ean);
    qint64 storedCount();

    // One directory for the whole run: it holds the data, config and program roots, every company
    // folder, every store file and every written input file.
    QTemporaryDir m_root;
    // m_data->Store points at this object, so it must outlive m_data; cleanup resets them in that
    // order.
    std::unique_ptr<settings::UserStore> m_store;
    std::unique_ptr<data::TDataEET> m_data;
    QString m_folder;
    // Gives each written file a new name (sklad1.csv, sklad2.csv, …) so no run reads a file left
    // by an earlier one.
    int m_files = 0;
};

void TstStockImport::initTestCase()
{
    // These must be set before any TDataEET exists, which is why this happens once in initTestCase
    // rather than in init.
    qputenv("KASOLKA_DATA_ROOT", m_root.path().toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (m_root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("KASOLKA_PROGRAM_DIR", (m_root.path() + QStringLiteral("/program")).toUtf8());
}

void TstStockImport::init()
{
    // init runs before every data row, so the static counter gives each row its own company
    // FIRMA1, FIRMA2, … with an empty stock table and its own store file.
    static int n = 0;
    const QString name = QStringLiteral("FIRMA%1").arg(++n);
    m_folder = m_root.path() + u'/' + name;
    QDir().mkpath(m_folder);
    m_store = std::make_unique<settings::UserStore>(m_root.path() + QStringLiteral("/store%1.reg").arg(n));
    m_data = std::make_unique<data::TDataEET>();
    // The store is attached before the settings are loaded; DataBase and PlatceDPH are set after
    // loading so they override what was read, and before OpenCompany so the company opens with
    // them. classCodes changes PlatceDPH later, after the company is open.
    m_data->Store = m_store.get();
    m_data->LoadCompanySettings(m_folder);
    m_data->Settings.DataBase = name;
    m_data->Settings.PlatceDPH = true;
    m_data->OpenCompany(m_folder);
}

void TstStockImport::cleanup()
{
    // m_data goes first because it still holds a raw pointer to the store.
    m_data.reset();
    m_store.reset();
}

QString TstStockImport::write(const QByteArray &bytes)
{
    const QString name = m_root.path() + QStringLiteral("/sklad%1.csv").arg(++m_files);
    QFile file(name);
    // A short or failed write aborts the whole run, since no test could be judged on a partial
    // file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
    return name;
}

StockImport::Result TstStockImport::run(const QByteArray &bytes, Mode mode, const StockImport::ProgressCallback &progress)
{
    // A fresh importer per call, so nothing carries over between runs; the Czech locale makes a
    // decimal comma the expected separator, while the dot rows show that a dot is read as well.
    StockImport import(*m_data);
    import.setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    return import.run(write(bytes), mode, progress);
}

// All cards in the order of the tag "Cislo".
QStringList TstStockImport::cards()
{
    // The cursor is walked from first to eof, so the result follows the table's order; callers
    // compare the whole list and its size.
    data::Table &t = *m_data->TableSkladEET;
    QStringList all;
    for (t.first(); !t.eof(); t.next())
        all << describe(t);
    return all;
}

QString TstStockImport::card(const QString &ean)
{
    data::Table &t = *m_data->TableSkladEET;
    // Returns "none" when locate finds no card with that exact bar code.
    return t.locate(QStringLiteral("EAN"), ean) ? describe(t) : QStringLiteral("none");
}

qint64 TstStockImport::storedCount()
{
    // Counts rows in the database directly, bypassing the table object, so tests can check the
    // table's recordCount against what was actually stored; -1 means the query gave no row.
    QSqlQuery q = m_data->ConnectionEET.exec(QStringLiteral("SELECT COUNT(*) FROM SkladEET"));
    return q.next() ? q.value(0).toLongLong() : -1;
}

void TstStockImport::newCardFromLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("ean");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the soap of the example")
        << kMydlo << "8594001234567" << "8594001234567|A1|Mýdlo|ks|10 11 12 13 14|A Základní sazba|5|1|20|0";
    // The empty name field is dropped and every later field moves one place forward: "ks" becomes
    // the name, 10 the unit, 11 12 13 14 0 the prices, 5 the class code (unknown, so the payer's
    // default A), then quantity 1, minimum 20, maximum 30.
    QTest::newRow("empty name takes the unit, the rest moves forward")
        << "8594001234567;A1;;ks;10;11;12;13;14;0;5;1;20;30" << "8594001234567"
        << "8594001234567|A1|ks|10|11 12 13 14 0|A Základní sazba|1|20|30|0";
    // The number is cut to 20 characters ("ART-2017-0001-ZELENI"), the name to 30 and the unit to
    // 5 ("balen"); class code 1 gives B.
    QTest::newRow("long name, number and unit are cut")
        << "8594001234567;ART-2017-0001-ZELENINA-CERSTVA;Zelenina čerstvá z místních farem;balení;1;2;3;4;5;1;7;0;9"
        << "8594001234567"
        << "8594001234567|ART-2017-0001-ZELENI|Zelenina čerstvá z místních fa|balen|1 2 3 4 5|B Snížená sazba 1|7|0|9|0";
    // "1e2" is read as 100 and "0,0001" keeps its precision; class code 2 gives C.
    QTest::newRow("decimal comma, and dot as other programs write it")
        << "8594001234567;A1;Sýr;kg;10,5;11.25;-1,5;0;0,0001;2;0,75;0.5;1e2" << "8594001234567"
        << "8594001234567|A1|Sýr|kg|10.5 11.25 -1.5 0 0.0001|C Snížená sazba 2|0.75|0.5|100|0";
    // The second run in newCardFromLine must skip this line, so quote, percent, underscore and
    // backslash in the bar code have to match literally when the existing card is looked up.
    QTest::newRow("apostrophe, percent and backslash are stored as they are")
        << "59'%\\_*;O'Neil 100%;C:\\sklad\\'x';'%;1;2;3;4;5;3;1;0;2" << "59'%\\_*"
        << "59'%\\_*|O'Neil 100%|C:\\sklad\\'x'|'%|1 2 3 4 5|D Osvobozeno|1|0|2|0";
    // The 14-digit code is stored as its first 13 digits, and the repeated run must find the card
    // by that cut value.
    QTest::newRow("bar code longer than its column is cut, and found by what is stored")
        << "85940012345678;A1;Mýdlo;ks;1;2;3;4;5;0;1;0;2" << "8594001234567"
        << "8594001234567|A1|Mýdlo|ks|1 2 3 4 5|A Základní sazba|1|0|2|0";
    QTest::newRow("a tab is kept in a name")
        << "8594001234567;A1;Mýdlo\tbílé;ks;1;2;3;4;5;0;1;0;2" << "8594001234567"
        << "8594001234567|A1|Mýdlo\tbílé|ks|1 2 3 4 5|A Základní sazba|1|0|2|0";
    // The first 30 characters end with the space after "medu", so the emoji's surrogate pair lies
    // wholly beyond the cut and is dropped whole.
    QTest::newRow("a name cut before an emoji that would be split")
        << QStringLiteral("8594001234567;A1;Mýdlo s vůní levandule a medu \U0001F41D;ks;1;2;3;4;5;0;1;0;2")
        << "8594001234567" << "8594001234567|A1|Mýdlo s vůní levandule a medu |ks|1 2 3 4 5|A Základní sazba|1|0|2|0";
    // Fields past the 13th, empty ones included, change nothing on the card.
    QTest::newRow("fields after the 13th are not read")
        << kMydlo + ";xyz;;;1" << "8594001234567" << "8594001234567|A1|Mýdlo|ks|10 11 12 13 14|A Základní sazba|5|1|20|0";
}

void TstStockImport::newCardFromLine()
{
    QFETCH(QString, line);
    QFETCH(QString, ean);
    QFETCH(QString, expected);

    // One added card and a one-entry list together show that the line made exactly one card.
    const StockImport::Result first = run(lines({line}));
    QCOMPARE(first.added, 1);
    QCOMPARE(cards(), QStringList{expected});
    QCOMPARE(card(ean), expected);

    // Read again, the line finds its card, whatever characters its code has.
    const StockImport::Result second = run(lines({line}));
    // The default mode is Import, which leaves a found card alone and counts it as skipped.
    QCOMPARE(second.added, 0);
    QCOMPARE(second.skipped, 1);
    QCOMPARE(cards(), QStringList{expected});
}

void TstStockImport::classCodes_data()
{
    QTest::addColumn<bool>("platce");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("typ");

    QTest::newRow("0 standard rate") << false << "0" << "A Základní sazba";
    QTest::newRow("1 first reduced rate") << false << "1" << "B Snížená sazba 1";
    QTest::newRow("2 second reduced rate") << false << "2" << "C Snížená sazba 2";
    QTest::newRow("3 exempt") << false << "3" << "D Osvobozeno";
    QTest::newRow("7 keeps the default of a non-payer") << false << "7" << "Z BEZ DPH";
    QTest::newRow("-1 keeps the default of a non-payer") << false << "-1" << "Z BEZ DPH";
    QTest::newRow("4 keeps the default of a payer") << true << "4" << "A Základní sazba";
}

void TstStockImport::classCodes()
{
    QFETCH(bool, platce);
    QFETCH(QString, code);
    QFETCH(QString, typ);

    // Set after OpenCompany and before the run, so the import sees the changed payer flag.
    m_data->Settings.PlatceDPH = platce;
    run(lines({QStringLiteral("1;A1;Mýdlo;ks;1;1;1;1;1;%1;1;1;1").arg(code)}));
    // Codes 0 to 3 map to A to D whatever the flag; any other code keeps the default of the
    // company's kind, "Z BEZ DPH" for a non-payer and "A Základní sazba" for a payer.
    QCOMPARE(card(QStringLiteral("1")), QStringLiteral("1|A1|Mýdlo|ks|1 1 1 1 1|%1|1|1|1|0").arg(typ));
}

void TstStockImport::foundCard_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    // The card as the user left it: its first price changed to 99.
    const QString soap = QStringLiteral("8594001234567|A1|Mýdlo|ks|99 11 12 13 14|A Základní sazba|5|1|20|0");
    QTest::newRow("import leaves it") << Mode::Import << kMydlo << soap;
    // Even "x" in every number field raises no error, so Import never parses the fields of a line
    // whose card exists.
    QTest::newRow("import does not read its fields")
        << Mode::Import << "8594001234567;B2;Jiné;l;x;x;x;x;x;x;x;x" << soap;
    // Quantity is added: 5 stored plus 5 read gives 10; all five prices are replaced, so the 99
    // turns back into 10.
    QTest::newRow("update adds the quantity and sets the prices again")
        << Mode::Update << kMydlo << "8594001234567|A1|Mýdlo|ks|10 11 12 13 14|A Základní sazba|10|1|20|0";
    // Negative quantities subtract: 5 + (-2.5) = 2.5; number B2, name, unit l, class 3 and min/max
    // 7 and 70 are all ignored.
    QTest::newRow("update keeps number, name, unit, class, minimum and maximum")
        << Mode::Update << "8594001234567;B2;Jiné zboží;l;20;21;22;23;24,5;3;-2,5;7;70"
        << "8594001234567|A1|Mýdlo|ks|20 21 22 23 24.5|A Základní sazba|2.5|1|20|0";
    // Only 11 fields and an "x" as class code still succeed: Update reads just the prices and
    // field 11, so the stock becomes 5 + 1 = 6.
    QTest::newRow("update reads no other field")
        << Mode::Update << "8594001234567;B2;Jiné;l;1;2;3;4;5;x;1" << "8594001234567|A1|Mýdlo|ks|1 2 3 4 5|A Základní sazba|6|1|20|0";
}

void TstStockImport::foundCard()
{
    QFETCH(Mode, mode);
    QFETCH(QString, line);
    QFETCH(QString, expected);

    // Creates the card first; the edit below then marks it, so a later run shows whether it
    // overwrote the first price.
    run(lines({kMydlo}));
    // The prices as the user changed them since.
    data::Table &t = *m_data->TableSkladEET;
    QVERIFY(t.locate(QStringLiteral("EAN"), QStringLiteral("8594001234567")));
    t.edit();
    t.setValue(QStringLiteral("ProdCena1"), 99.0);
    t.post();

    const StockImport::Result result = run(lines({line}), mode);
    QCOMPARE(result.added, 0);
    // Import reports the line as skipped and Update as updated; the sum covers both modes.
    QCOMPARE(result.updated + result.skipped, 1);
    QCOMPARE(cards(), QStringList{expected});
}

void TstStockImport::barCodeMatchesWholeAndCaseSensitive()
{
    run(lines({QStringLiteral("abc123;K1;Mýdlo;ks;1;1;1;1;1;0;1;0;0")}));
    // In Update mode against the card "abc123": a different case, a prefix and a longer code each
    // make a new card, and only the exact code adds to the existing one (1 + 5 = 6).
    const StockImport::Result result = run(lines({QStringLiteral("ABC123;K2;Mýdlo;ks;1;1;1;1;1;0;2;0;0"),
                                                  QStringLiteral("abc12;K3;Mýdlo;ks;1;1;1;1;1;0;3;0;0"),
                                                  QStringLiteral("abc1234;K4;Mýdlo;ks;1;1;1;1;1;0;4;0;0"),
                                                  QStringLiteral("abc123;K5;Mýdlo;ks;1;1;1;1;1;0;5;0;0")}),
                                           Mode::Update);
    QCOMPARE(result.added, 3);
    QCOMPARE(result.updated, 1);
    QCOMPARE(card(QStringLiteral("abc123")), QStringLiteral("abc123|K1|Mýdlo|ks|1 1 1 1 1|A Základní sazba|6|0|0|0"));
    QCOMPARE(cards().size(), 4);
}

void TstStockImport::updateGoesToTheFirstCardInNumberOrder_data()
{
    QTest::addColumn<int>("otherCards");
    // A file long beside the cards has their bar codes read at once, a
    // short one looks each line's code up.
    QTest::newRow("few cards beside the file") << 0;
    QTest::newRow("many cards beside the file") << 40;
}

void TstStockImport::updateGoesToTheFirstCardInNumberOrder()
{
    QFETCH(int, otherCards);

    data::Table &t = *m_data->TableSkladEET;
    // Appended in the order B, A, C, so a match by insertion order would hit B; the expectation
    // requires the lowest number, A.
    for (const char *cislo : {"B", "A", "C"}) {
        t.append();
        t.setValue(QStringLiteral("Cislo"), QString::fromLatin1(cislo));
        t.setValue(QStringLiteral("EAN"), QStringLiteral("42"));
        t.post();
    }
    // Numbers Z01 to Z40 sort after A, B and C and bar codes 91 to 940 never equal 42, so the
    // first three cards in order are always the three sharing code 42.
    for (int i = 1; i <= otherCards; ++i) {
        t.append();
        t.setValue(QStringLiteral("Cislo"), QStringLiteral("Z%1").arg(i, 2, 10, QChar(u'0')));
        t.setValue(QStringLiteral("EAN"), QStringLiteral("9%1").arg(i));
        t.post();
    }
    run(lines({QStringLiteral("42;X;Y;ks;1;2;3;4;5;0;8;0;0")}), Mode::Update);
    // Only card A receives prices 1 to 5 and stock 0 + 8 = 8; its empty name stays, since Update
    // does not take X or Y from the line. The others keep the table's defaults: unit ks, zero
    // prices and stock.
    QCOMPARE(cards().mid(0, 3), (QStringList{QStringLiteral("42|A||ks|1 2 3 4 5|A Základní sazba|8|0|0|0"),
                                             QStringLiteral("42|B||ks|0 0 0 0 0|A Základní sazba|0|0|0|0"),
                                             QStringLiteral("42|C||ks|0 0 0 0 0|A Základní sazba|0|0|0|0")}));
    QCOMPARE(cards().size(), 3 + otherCards);
}

void TstStockImport::longFileSeesItsOwnCards_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("cardsBefore");

    // The table empty, holding few cards (their codes read at once) and
    // many beside the file (a look-up for each line).
    for (const int before : {0, 5, 400}) {
        QTest::addRow("import, %d cards before", before) << Mode::Import << before;
        QTest::addRow("update, %d cards before", before) << Mode::Update << before;
    }
}

// A file of more new cards than the writer stores in one statement, whose
// later lines repeat codes of earlier ones, both of cards stored already
// and of cards the writer may still keep back: each line finds the cards of
// the lines before it, and the new cards take keys in the order of their
// lines.
void TstStockImport::longFileSeesItsOwnCards()
{
    QFETCH(Mode, mode);
    QFETCH(int, cardsBefore);

    // Earlier cards use codes 9001 upwards and numbers P…, so they never clash with the file's
    // codes and are excluded by the LIKE 'K%' query below.
    if (cardsBefore > 0) {
        QStringList before;
        for (int i = 1; i <= cardsBefore; ++i)
            before << QStringLiteral("%1;P%1;Zboží;ks;1;1;1;1;1;0;1;0;0").arg(9000 + i);
        QCOMPARE(run(lines(before)).added, cardsBefore);
    }
    QStringList file;
    QStringList expected; // number and stock of the new cards, in the order of their keys
    const bool update = mode == Mode::Update;
    for (int i = 1; i <= 37; ++i) {
        file << QStringLiteral("%1;K%2;Zboží;ks;1;1;1;1;1;0;%3;0;0").arg(7000 + i).arg(i, 2, 10, QChar(u'0')).arg(i);
        const int stock = i == 3 ? (update ? 103 : 3) : i == 35 ? (update ? 235 : 35) : i;
        expected << QStringLiteral("K%1 %2").arg(i, 2, 10, QChar(u'0')).arg(stock);
    }
    // The two repeats carry the number X, which never appears among the stored cards; the final
    // line adds a 38th card.
    file << QStringLiteral("7003;X;Zboží;ks;1;1;1;1;1;0;100;0;0") << QStringLiteral("7035;X;Zboží;ks;1;1;1;1;1;0;200;0;0")
         << QStringLiteral("7040;K40;Zboží;ks;1;1;1;1;1;0;40;0;0");
    expected << QStringLiteral("K40 40");

    const StockImport::Result result = run(lines(file), mode);
    QCOMPARE(result.added, 38);
    QCOMPARE(result.updated, update ? 2 : 0);
    QCOMPARE(result.skipped, update ? 0 : 2);
    QSqlQuery q = m_data->ConnectionEET.exec(
        QStringLiteral("SELECT Cislo, NaSkl FROM SkladEET WHERE Cislo LIKE 'K%' ORDER BY IdSkladEET"));
    QStringList stored;
    while (q.next())
        stored << q.value(0).toString() + u' ' + QString::number(q.value(1).toDouble());
    QCOMPARE(stored, expected);
    QCOMPARE(storedCount(), qint64(cardsBefore + 38));
    // The table stands on the card of the last line.
    QCOMPARE(m_data->TableSkladEET->asString(QStringLiteral("Cislo")), QStringLiteral("K40"));
}

void TstStockImport::faultyLineStops_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("kept"); // bar codes of the cards afterwards

    const QString good1 = QStringLiteral("1;K1;Mýdlo;ks;1;1;1;1;1;0;1;0;0");
    const QString good2 = QStringLiteral("2;K2;Mýdlo;ks;1;1;1;1;1;0;1;0;0");
    const QString good4 = QStringLiteral("4;K4;Mýdlo;ks;1;1;1;1;1;0;1;0;0");
    const QString kept = QStringLiteral(" Předchozí řádky jsou uloženy, zbytek souboru nebyl načten.");

    QTest::newRow("new card without field 13")
        << Mode::Import << QStringList{good1, good2, "3;K3;Mýdlo;ks;1;1;1;1;1;0;1;0", good4} << qint64(3) << 13
        << "Řádek 3, pole 13 (max. množství) chybí." + kept << QStringList{"1", "2"};
    QTest::newRow("empty name moves field 13 away")
        << Mode::Import << QStringList{good1, good2, "3;K3;;ks;1;1;1;1;1;0;1;0;0", good4} << qint64(3) << 13
        << "Řádek 3, pole 13 (max. množství) chybí." + kept << QStringList{"1", "2"};
    QTest::newRow("not a number")
        << Mode::Import << QStringList{good1, good2, "3;K3;Mýdlo;ks;1;1;1;1;1;0;1;0;abc", good4} << qint64(3) << 13
        << "Řádek 3, pole 13 (max. množství): „abc“ není číslo." + kept << QStringList{"1", "2"};
    // Both field 5 and field 13 are bad; the earlier field in reading order is reported.
    QTest::newRow("first faulty field of the steps")
        << Mode::Import << QStringList{good1, good2, "3;K3;Mýdlo;ks;x;1;1;1;1;0;1;0;y"} << qint64(3) << 5
        << "Řádek 3, pole 5 (prodejní cena 1): „x“ není číslo." + kept << QStringList{"1", "2"};
    // good1 finds the existing card and is skipped in Import mode, so nothing was stored in this
    // run and the short tail is expected. The class code is checked before the quantity fields
    // that also hold "x".
    QTest::newRow("class code before the quantities, nothing stored before")
        << Mode::Import << QStringList{good1, "3;K3;Mýdlo;ks;1;1;1;1;1;A;x;x;x"} << qint64(2) << 10
        << QStringLiteral("Řádek 2, pole 10 (sazba DPH): „A“ není celé číslo. Nic nebylo uloženo.") << QStringList{"1"};
    QTest::newRow("update reads the quantity before the prices")
        << Mode::Update << QStringList{good2, "1;K1;Mýdlo;ks;x;1;1;1;1;0;y"} << qint64(2) << 11
        << "Řádek 2, pole 11 (množství): „y“ není číslo." + kept << QStringList{"1", "2"};
    QTest::newRow("blank lines count")
        << Mode::Import << QStringList{good2, "", "3;K3;Mýdlo;ks;1;1;1;1;1;0;1;0"} << qint64(3) << 13
        << "Řádek 3, pole 13 (max. množství) chybí." + kept << QStringList{"1", "2"};
    const QString price = QStringLiteral(" je mimo rozsah. Cena nesmí přesáhnout 99 999 999,99.");
    const QString quantity = QStringLiteral(" je mimo rozsah. Množství musí být menší než 1 000 000.");
    QTest::newRow("bar code in the price column")
        << Mode::Import << QStringList{"3;K3;Mýdlo;ks;8590000000001;1;1;1;1;0;1;0;0", good2} << qint64(1) << 5
        << "Řádek 1, pole 5 (prodejní cena 1): „8590000000001“" + price + " Nic nebylo uloženo." << QStringList{"1"};
    QTest::newRow("largest double as a price")
        << Mode::Import << QStringList{good2, "3;K3;Mýdlo;ks;1;1e308;1;1;1;0;1;0;0"} << qint64(2) << 6
        << "Řádek 2, pole 6 (prodejní cena 2): „1e308“" + price + kept << QStringList{"1", "2"};
    // The price limit is 99 999 999,99, so -100000000 lies one heller beyond it in magnitude and
    // is rejected.
    QTest::newRow("price a heller beyond")
        << Mode::Import << QStringList{good2, "3;K3;Mýdlo;ks;1;1;1;1;-100000000;0;1;0;0"} << qint64(2) << 9
        << "Řádek 2, pole 9 (prodejní cena 5): „-100000000“" + price + kept << QStringList{"1", "2"};
    // Quantities must stay below 1 000 000 in magnitude; exactly 1000000 is rejected, as is -1e6
    // in the update row.
    QTest::newRow("a million in stock")
        << Mode::Import << QStringList{good2, "3;K3;Mýdlo;ks;1;1;1;1;1;0;1000000;0;0"} << qint64(2) << 11
        << "Řádek 2, pole 11 (množství): „1000000“" + quantity + kept << QStringList{"1", "2"};
    QTest::newRow("bar code as the maximum")
        << Mode::Import << QStringList{good2, "3;K3;Mýdlo;ks;1;1;1;1;1;0;1;0;8594001234567"} << qint64(2) << 13
        << "Řádek 2, pole 13 (max. množství): „8594001234567“" + quantity + kept << QStringList{"1", "2"};
    QTest::newRow("update: quantity beyond")
        << Mode::Update << QStringList{good2, "1;K1;Mýdlo;ks;1;1;1;1;1;0;-1e6"} << qint64(2) << 11
        << "Řádek 2, pole 11 (množství): „-1e6“" + quantity + kept << QStringList{"1", "2"};
    QTest::newRow("update: price beyond")
        << Mode::Update << QStringList{"1;K1;Mýdlo;ks;1;1e9;1;1;1;0;1"} << qint64(1) << 6
        << "Řádek 1, pole 6 (prodejní cena 2): „1e9“" + price + " Nic nebylo uloženo." << QStringList{"1"};
    const QString control = QStringLiteral(": obsahuje nepovolený řídicí znak (kód %1).");
    // The QStringLiteral keeps the embedded NUL, so the bar code reaches the importer with code 0
    // inside it; the tab row earlier shows that a tab is allowed.
    QTest::newRow("NUL in a bar code")
        << Mode::Import << QStringList{good2, QStringLiteral("859400\0001234567;K3;Mýdlo;ks;1;1;1;1;1;0;1;0;0")}
        << qint64(2) << 1 << "Řádek 2, pole 1 (čárový kód)" + control.arg(0) + kept << QStringList{"1", "2"};
    QTest::newRow("NUL in a name")
        << Mode::Import << QStringList{QStringLiteral("3;K3;Mý\0dlo;ks;1;1;1;1;1;0;1;0;0")} << qint64(1) << 3
        << "Řádek 1, pole 3 (název)" + control.arg(0) + " Nic nebylo uloženo." << QStringList{"1"};
    QTest::newRow("escape in a unit")
        << Mode::Import << QStringList{good2, QStringLiteral("3;K3;Mýdlo;k\x1Bs;1;1;1;1;1;0;1;0;0")} << qint64(2) << 4
        << "Řádek 2, pole 4 (jednotka)" + control.arg(27) + kept << QStringList{"1", "2"};
    // U+0085 is a C1 control character, reported by its code 133.
    QTest::newRow("C1 control in a number")
        << Mode::Import << QStringList{good2, QStringLiteral("3;K3;Mýdlo;ks;1;1;1;1;1;0;1\u0085;0;0")} << qint64(2) << 11
        << "Řádek 2, pole 11 (množství)" + control.arg(133) + kept << QStringList{"1", "2"};
    QTest::newRow("the first line")
        << Mode::Import << QStringList{"3;K3;Mýdlo;ks;1", good2} << qint64(1) << 6
        << QStringLiteral("Řádek 1, pole 6 (prodejní cena 2) chybí. Nic nebylo uloženo.") << QStringList{"1"};
    // More new cards before it than the writer stores in one statement.
    QStringList many;
    QStringList manyKept{"1"};
    for (int i = 10; i < 50; ++i) {
        many << QStringLiteral("%1;L%1;Mýdlo;ks;1;1;1;1;1;0;1;0;0").arg(i);
        manyKept << QString::number(i);
    }
    QTest::newRow("after many new cards")
        << Mode::Import << (many + QStringList{"3;K3;Mýdlo;ks;1"}) << qint64(41) << 6
        << "Řádek 41, pole 6 (prodejní cena 2) chybí." + kept << manyKept;
}

void TstStockImport::faultyLineStops()
{
    QFETCH(Mode, mode);
    QFETCH(QStringList, file);
    QFETCH(qint64, line);
    QFETCH(int, field);
    QFETCH(QString, message);
    QFETCH(QStringList, kept);

    // Every row starts from one stored card with code "1", which is why each kept list begins with
    // "1".
    run(lines({QStringLiteral("1;K1;Mýdlo;ks;1;1;1;1;1;0;1;0;0")}));
    try {
        run(lines(file), mode);
        QFAIL("no error");
    } catch (const stock::StockImportError &e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(e.line(), line);
        QCOMPARE(e.field(), field);
    }
    // The card list shows what was stored, without asking the table again.
    QStringList eans;
    for (const QString &c : cards())
        eans << c.section(u'|', 0, 0);
    QCOMPARE(eans, kept);
    // The table object must agree with the stored rows after the error, not only the SQL view.
    QCOMPARE(m_data->TableSkladEET->recordCount(), qint64(kept.size()));
}

void TstStockImport::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("nazev");

    const QString name = QStringLiteral("Žluťoučký kůň úpěl");
    // The same name in Windows-1250.
    const QByteArray name1250("\x8Elu\x9Do\x75\xE8k\xFD k\xF9\xF2 \xFAp\xECl");
    const QByteArray head("8594001234567;A1;");
    const QByteArray tail(";ks;1;1;1;1;1;0;1;0;0\r\n");
    // Enough ASCII lines that the one with Czech letters lies past the first
    // 64 KiB of the file.
    QByteArray ascii;
    // Every line begins with "1" followed by a running number, so the codes never equal the test
    // card's 8594001234567; the loop stops once at least 70000 bytes are written.
    for (int i = 0; ascii.size() < 70000; ++i)
        ascii += "1" + QByteArray::number(i) + ";K;Zbozi;ks;1;1;1;1;1;0;1;0;0\r\n";

    QTest::newRow("windows-1250") << head + name1250 + tail << name;
    // Í before Š and Ů before Ž are valid UTF-8 pairs by chance (U+034A,
    // U+064E): characters no Czech text holds, so still Windows-1250.
    QTest::newRow("windows-1250 capitals that pair as UTF-8")
        << head + QByteArray("P\xCD\x8A\x8D" "ALA R\xD9\x8E" "E") + tail << QStringLiteral("PÍŠŤALA RŮŽE");
    QTest::newRow("utf-8") << head + name.toUtf8() + tail << name;
    QTest::newRow("utf-8 with byte order mark") << "\xEF\xBB\xBF" + head + name.toUtf8() + tail << name;
    QTest::newRow("windows-1250, letters late in a long file") << ascii + head + name1250 + tail << name;
    QTest::newRow("utf-8, letters late in a long file") << ascii + head + name.toUtf8() + tail << name;
    // "ř" is two bytes in UTF-8; the padding puts the first at the last
    // byte of the first 64 KiB.
    QByteArray across = ascii.left(65536 - head.size() - 1);
    across = across.left(across.lastIndexOf('\n') + 1);
    across += QByteArray(65535 - across.size() - head.size() - 2, ' ') + "\r\n";
    QTest::newRow("utf-8 letter across 64 KiB") << across + head + QStringLiteral("ř").toUtf8() + tail << "ř";
}

void TstStockImport::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, nazev);

    // The encoding is left to the importer; only the stored name shows which one it chose.
    run(bytes);
    QVERIFY(m_data->TableSkladEET->locate(QStringLiteral("EAN"), QStringLiteral("8594001234567")));
    QCOMPARE(m_data->TableSkladEET->asString(QStringLiteral("Nazev")), nazev);
}

// A UTF-8 file with a few bytes that are not UTF-8 is neither read as
// Windows-1250 (every Czech letter of it garbled) nor stored in part: the
// first bad byte is named by its line and field.
void TstStockImport::damagedUtf8IsReported_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("byte");

    const QByteArray mydlo = kMydlo.toUtf8() + "\r\n";
    const QByteArray tail(";ks;1;1;1;1;1;0;1;0;0\r\n");
    QTest::newRow("one byte in a name") << mydlo + "2;K2;M\xFD" "dlo" + tail + mydlo << qint64(2) << 3 << "FD";
    QTest::newRow("a letter without its second byte")
        << mydlo + mydlo + "3;K3;Sýr" + tail + "4;K4;Sk\xC5" + tail << qint64(4) << 3 << "C5";
    // The expected field is 4, not 6: the two empty fields are dropped before counting, so "K2"
    // counts as 2, "Mýdlo" as 3 and the bad byte as 4.
    QTest::newRow("after an empty field") << mydlo + "2;;;K2;Mýdlo;\x9A" + tail << qint64(2) << 4 << "9A";
    QTest::newRow("a line in Windows-1250")
        << mydlo + "2;K2;\x8Elu\x9Do\x75\xE8k\xFD k\xF9\xF2" + tail << qint64(2) << 3 << "8E";
    QTest::newRow("in the bar code, Mac line breaks") << QByteArray("1;K1;Sýr" + tail).replace("\r\n", "\r") + "\xFF" "2;K2;X"
        + QByteArray(tail).replace("\r\n", "\r") << qint64(2) << 1 << "FF";
    // Field 14 is never read as data, yet its byte is still checked; such a field has no name, so
    // the message omits the parenthesis.
    QTest::newRow("after a byte order mark, in an unread field")
        << "\xEF\xBB\xBF" + kMydlo.toUtf8() + ";\xE8\r\n" << qint64(1) << 14 << "E8";
    QTest::newRow("Cyrillic and a bad byte") << "1;K1;Мыло" + tail + "2;K2;\xD0" + tail << qint64(2) << 3 << "D0";
}

void TstStockImport::damagedUtf8IsReported()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, line);
    QFETCH(int, field);
    QFETCH(QString, byte);

    try {
        // Run in Update mode; the count below shows that even valid earlier lines are not stored
        // once a bad byte exists anywhere in the file.
        run(bytes, Mode::Update);
        QFAIL("no error");
    } catch (const stock::StockImportError &e) {
        QCOMPARE(e.line(), line);
        QCOMPARE(e.field(), field);
        const QString name = stock::StockLine::fieldName(stock::StockField(field));
        QCOMPARE(e.message(), QStringLiteral("Řádek %1, pole %2%3: bajt 0x%4 není platný znak UTF-8, v němž je zapsán "
                                             "zbytek souboru. Opravte ho v souboru a načtěte soubor znovu. Nic nebylo "
                                             "uloženo.")
                                  .arg(line)
                                  .arg(field)
                                  .arg(name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name), byte));
    }
    QCOMPARE(storedCount(), 0);
}

// A name cut to its 30 characters where the 30th is half of an emoji is
// stored without that half: SQLite would store it as bytes (ED A0 BD) that
// other readers of the file refuse.
void TstStockImport::cutNameStaysValidUtf8()
{
    const QString name = QString(29, u'x') + QStringLiteral("\U0001F600");
    run(lines({QStringLiteral("1;K1;%1;ks;1;1;1;1;1;0;1;0;0").arg(name)}));
    // hex() returns the raw stored bytes, so an unpaired surrogate cannot be hidden by converting
    // the value to QString on the way out.
    QSqlQuery q = m_data->ConnectionEET.exec(QStringLiteral("SELECT hex(Nazev) FROM SkladEET"));
    QVERIFY(q.next());
    const QByteArray bytes = QByteArray::fromHex(q.value(0).toByteArray());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString stored = utf8(bytes);
    // On failure the stored bytes are printed in hex, space-separated.
    QVERIFY2(!utf8.hasError(), bytes.toHex(' ').constData());
    QCOMPARE(stored, QString(29, u'x'));
}

void TstStockImport::lineBreaks_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QStringList file{QStringLiteral("1;K1;A;ks;1;1;1;1;1;0;1;0;0"), QStringLiteral("2;K2;B;ks;1;1;1;1;1;0;1;0;0")};
    QTest::newRow("CR LF") << lines(file, "\r\n");
    QTest::newRow("LF") << lines(file, "\n");
    QTest::newRow("CR") << lines(file, "\r");
    QTest::newRow("no break after the last line") << lines(file, "\n").chopped(1);
    // Leading blank lines, doubled separators, a line of spaces and a line of bare semicolons must
    // still yield exactly the two cards.
    QTest::newRow("blank lines") << "\r\n\r\n" + lines(file, "\r\n\r\n") + "  \r\n;;\r\n";
}

void TstStockImport::lineBreaks()
{
    QFETCH(QByteArray, bytes);

    const StockImport::Result result = run(bytes);
    QCOMPARE(result.added, 2);
    QCOMPARE(cards(), (QStringList{QStringLiteral("1|K1|A|ks|1 1 1 1 1|A Základní sazba|1|0|0|0"),
                                   QStringLiteral("2|K2|B|ks|1 1 1 1 1|A Základní sazba|1|0|0|0")}));
}

void TstStockImport::fileThatCannotBeRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    // Data functions run before init, but m_root already exists, so these paths lie inside it; the
    // folder is created here so opening it fails rather than finding nothing.
    const QString missing = m_root.path() + QStringLiteral("/chybí.csv");
    // The expected message shows the path with native separators.
    QTest::newRow("missing") << missing << QStringLiteral("Soubor „%1“ neexistuje.").arg(QDir::toNativeSeparators(missing));
    const QString folder = m_root.path() + QStringLiteral("/složka.csv");
    QDir().mkpath(folder);
    QTest::newRow("a folder") << folder << QStringLiteral("Soubor „%1“ nelze otevřít.").arg(QDir::toNativeSeparators(folder));
}

void TstStockImport::fileThatCannotBeRead()
{
    QFETCH(QString, name);
    QFETCH(QString, message);

    StockImport import(*m_data);
    try {
        import.run(name, Mode::Import);
        QFAIL("no error");
    } catch (const core::Error &e) {
        QCOMPARE(e.message(), message);
    }
}

void TstStockImport::progressAndCancel_data()
{
    QTest::addColumn<int>("cancelAt"); // the call that returns false; 0 none
    QTest::addColumn<QList<qint64>>("linesReported");
    QTest::addColumn<int>("cardsKept");

    QTest::newRow("to the end") << 0 << QList<qint64>{500, 1000} << 1200;
    // Cancelling at any report leaves nothing stored, not even the 500 lines before it.
    QTest::newRow("cancelled at the first report") << 1 << QList<qint64>{500} << 0;
    QTest::newRow("cancelled at the second report") << 2 << QList<qint64>{500, 1000} << 0;
}

void TstStockImport::progressAndCancel()
{
    QFETCH(int, cancelAt);
    QFETCH(QList<qint64>, linesReported);
    QFETCH(int, cardsKept);

    QStringList file;
    for (int i = 1; i <= 1200; ++i)
        file << QStringLiteral("%1;K%1;Zboží;ks;1;1;1;1;1;0;1;0;0").arg(i);
    const QByteArray bytes = lines(file);

    QList<qint64> reported;
    qint64 lastDone = 0;
    bool growing = true;
    const StockImport::Result result = run(bytes, Mode::Import, [&](const StockImport::Progress &p) {
        reported << p.line;
        // Each report must move done strictly forward, keep it within total, and give the file's
        // byte size as total.
        growing = growing && p.done > lastDone && p.done <= p.total && p.total == bytes.size();
        lastDone = p.done;
        // The callback returns false on the cancelAt-th call; with 0 it never does, since the list
        // already has one entry when compared.
        return reported.size() != cancelAt;
    });
    QCOMPARE(reported, linesReported);
    QVERIFY(growing);
    QCOMPARE(result.cancelled, cancelAt != 0);
    QCOMPARE(storedCount(), qint64(cardsKept));
    QCOMPARE(m_data->TableSkladEET->recordCount(), qint64(cardsKept));
}

void TstStockImport::tableIsWholeAfterwards_data()
{
    QTest::addColumn<bool>("cardsBefore");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("queryOpen");

    QStringList file;
    for (int i = 1; i <= 600; ++i)
        file << QStringLiteral("%1;K%1;Zboží;ks;1;1;1;1;1;0;1;0;0").arg(i);
    QTest::newRow("empty table, whole file") << false << lines(file) << false << false;
    QTest::newRow("cards before, whole file") << true << lines(file) << false << false;
    QTest::newRow("empty table, faulty line") << false << lines(file.mid(0, 10) << "x;y") << false << false;
    QTest::newRow("cards before, faulty line") << true << lines(file.mid(0, 10) << "x;y") << false << false;
    QTest::newRow("empty table, cancelled") << false << lines(file) << true << false;
    QTest::newRow("empty table, a query open meanwhile") << false << lines(file) << false << true;
}

// Whatever way the import ends, the table keeps its indexes, its row count
// and its rules for the rows stored later, and the connection its cache and
// its automatic checkpoint (a log never copied into the file would grow
// without end).
void TstStockImport::tableIsWholeAfterwards()
{
    QFETCH(bool, cardsBefore);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, cancel);
    QFETCH(bool, queryOpen);

    data::Table &t = *m_data->TableSkladEET;
    if (cardsBefore)
        run(lines({kMydlo}));
    if (queryOpen) {
        // Two sales, and the movement query standing on the first.
        for (int i = 0; i < 2; ++i) {
            m_data->TableEET->append();
            m_data->TableEET->post();
        }
        m_data->QueryPohyb.setSql(QStringLiteral("select Datum from PokladnaEET"));
        m_data->QueryPohyb.open();
        QVERIFY(!m_data->QueryPohyb.eof());
    }
    const auto pragma = [this](const char *name) {
        QSqlQuery p = m_data->ConnectionEET.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
        return p.next() ? p.value(0).toLongLong() : -1;
    };
    // Both settings are read before the import and compared after it, whatever way the run ended.
    const qint64 cacheSize = pragma("cache_size");
    const qint64 autoCheckpoint = pragma("wal_autocheckpoint");
    // A zero here would let the later comparison pass even if the import switched the checkpoint
    // off and never restored it.
    QVERIFY(autoCheckpoint > 0);
    try {
        // Errors from the faulty-line rows are swallowed; only the state afterwards is checked.
        run(bytes, Mode::Import, [cancel](const StockImport::Progress &) { return !cancel; });
    } catch (const stock::StockImportError &) {
    }
    m_data->QueryPohyb.close();
    QCOMPARE(pragma("cache_size"), cacheSize);
    QCOMPARE(pragma("wal_autocheckpoint"), autoCheckpoint);

    QSqlQuery q = m_data->ConnectionEET.exec(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'SkladEET' ORDER BY name"));
    QStringList indexes;
    while (q.next())
        indexes << q.value(0).toString();
    // The exact list of index names must come back, so an import that drops indexes must recreate
    // each one.
    QCOMPARE(indexes, (QStringList{"SkladEET_Cislo", "SkladEET_EANCislo", "SkladEET_Nazev_cs"}));

    QCOMPARE(t.recordCount(), storedCount());
    // A card set only by its bar code must still receive the default unit "ks", showing the
    // table's column rules are intact, and recordCount must follow storedCount.
    t.append();
    t.setValue(QStringLiteral("EAN"), QStringLiteral("later"));
    t.post();
    QCOMPARE(t.recordCount(), storedCount());
    QCOMPARE(t.asString(QStringLiteral("MJ")), QStringLiteral("ks"));
}

// Creates a QCoreApplication without a GUI; the moc include is required because the Q_OBJECT class
// is defined in this .cpp.
QTEST_GUILESS_MAIN(TstStockImport)
#include "tst_stockimport.moc"
