/*
 * Checks the spreadsheet export by writing a table to an .xlsx file in a temporary folder and
 * reading it back with XlsxReader. init opens a fresh company and adds four sales whose dates are
 * out of document order, and cleanup closes the company, so every test starts from the same rows.
 * exportTo writes the file and returns an empty name unless the outcome is Written. readBack
 * parses the file or aborts, and columnTitled turns a title into its column number. The tests
 * cover titles, cell kinds and styles, widths, row order under a filter, sheet names, column
 * letters, and the cases that end without a file.
 */
#include "../data/companyfixture.h"
#include "xlsxreader.h"

#include "core/error.h"
#include "data/salesfilter.h"
#include "data/tdataeet.h"
#include "reports/spreadsheetexport.h"

#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using reports::SpreadsheetExport;
using testing::XlsxReader;

class TstSpreadsheetExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void salesSheet();
    void cellKinds_data();
    void cellKinds();
    void widths();
    void filteredListInItsOrder();
    void stockCards();
    void sheetNameCut_data();
    void sheetNameCut();
    void columnLetters_data();
    void columnLetters();
    void emptyList();
    void endsWithoutFile_data();
    void endsWithoutFile();

private:
    QString exportTo(data::Table &table, SpreadsheetExport exporter = salesExport());
    static SpreadsheetExport salesExport();
    XlsxReader readBack(const QString &fileName);
    int columnTitled(const XlsxReader &sheet, const QString &title);

    // Opened in init and closed in cleanup; its data holds the sales and stock tables the tests
    // export.
    testing::CompanyFixture m_company;
    // Shared by all tests; exportTo reuses one file name inside it and removes the earlier file
    // before each write.
    QTemporaryDir m_out;
};

namespace {

// Builds a local date and time from its parts, for the sales' dates and the expected serial
// numbers.
QDateTime at(int y, int m, int d, int h, int min, int s)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Excel's serial number of a time of day on a date.
double serial(const QDateTime &when)
{
    // Whole days since 30.12.1899 plus the elapsed fraction of the day; 2.1.2024 9:05:07 gives
    // 45293 days plus 32707 s / 86400 s, about 45293.37855.
    return QDate(1899, 12, 30).daysTo(when.date()) + when.time().msecsSinceStartOfDay() / 86400000.0;
}

// Sales field names that salesExport's filter rejects, so none of them may show up among the
// titles.
const QStringList kLeftOut{"IdPokladnaEET", "PrvniZaslani", "CenaSDPH", "XML", "XMLResp"};

} // namespace

SpreadsheetExport TstSpreadsheetExport::salesExport()
{
    SpreadsheetExport e;
    e.sheetName = QStringLiteral("Přehled tržeb");
    // The filter is asked once per field definition; returning false leaves that field out of the
    // sheet.
    e.filter = [](const data::Table &, const data::ColumnDef &f) { return !kLeftOut.contains(f.name); };
    return e;
}

void TstSpreadsheetExport::init()
{
    m_company.open();
    data::Table *t = m_company.data->TableEET;
    const struct
    {
        const char *cislo;
        QDateTime datum;
        const char *text;
        double celkem, zaklad1, dph1;
        bool zjedn;
    } sales[] = {
        {"1", at(2024, 1, 2, 9, 5, 7), "Oprava kola", 1234.56, 1234.56, 214.26, false},
        {"2", at(2024, 1, 3, 23, 59, 59), "Šťáva & <sůl>", 121, 121, 21, true},
        {"3", at(2024, 2, 1, 0, 0, 0), "", 99999999.99, 99999999.99, 17355371.9, false},
        {"10", at(2023, 12, 31, 12, 0, 0), "Nový rok", 0.5, 0.5, 0.09, false},
    };
    for (const auto &s : sales) {
        t->append();
        t->setValue(QStringLiteral("Cislo"), QString::fromLatin1(s.cislo));
        t->setValue(QStringLiteral("Datum"), s.datum);
        t->setValue(QStringLiteral("Text"), QString::fromUtf8(s.text));
        t->setValue(QStringLiteral("Celkem"), s.celkem);
        t->setValue(QStringLiteral("Zaklad1"), s.zaklad1);
        t->setValue(QStringLiteral("DPH1"), s.dph1);
        t->setValue(QStringLiteral("ZjednRezim"), s.zjedn);
        t->post();
    }
    // Leaves the table on a row of its order; widths edits whichever row is current here.
    t->first();
}

void TstSpreadsheetExport::cleanup()
{
    m_company.close();
}

QString TstSpreadsheetExport::exportTo(data::Table &table, SpreadsheetExport exporter)
{
    const QString file = m_out.filePath(QStringLiteral("export.xlsx"));
    // Removes the last test's file, so a failed write cannot leave an older sheet behind for the
    // checks to read.
    QFile::remove(file);
    const SpreadsheetExport::Outcome outcome = exporter.write(table, file);
    // Any other outcome yields an empty name, which readBack then rejects.
    if (outcome != SpreadsheetExport::Outcome::Written)
        return {};
    return file;
}

XlsxReader TstSpreadsheetExport::readBack(const QString &fileName)
{
    XlsxReader sheet;
    if (!sheet.read(fileName))
        qFatal("not a readable .xlsx: %s", qPrintable(fileName));
    return sheet;
}

int TstSpreadsheetExport::columnTitled(const XlsxReader &sheet, const QString &title)
{
    const int i = sheet.titles().indexOf(title);
    // Titles start in column B because column A is the empty margin, so title index 0 is column 2;
    // an unknown title gives -1.
    return i < 0 ? -1 : i + 2;
}

// The sales as the main window exports them: the fields in table order
// without those left out and without the columns empty in every row (the
// sending dates, FIK, BKP, …), the calculated bases at the end; the margin
// column, the line above the titles, the yellow titles and the line under
// the last row.
void TstSpreadsheetExport::salesSheet()
{
    data::Table &sales = *m_company.data->TableEET;
    const QString file = exportTo(sales);
    QVERIFY(!file.isEmpty());
    const XlsxReader sheet = readBack(file);

    QCOMPARE(sheet.sheetName, QStringLiteral("Přehled tržeb"));
    QCOMPARE(sheet.titles(),
             (QStringList{"Číslo dokladu", "Datum a čas tržby", "Text", "Tržba celkem", "Tržba základní", "DPH základní",
                          "Tržba snížená 1", "DPH snížená 1", "Tržba snížená 2", "DPH snížená 2", "Osvobozeno",
                          "Cestovní služba", "Použité zboží základní", "Použité zboží snížená 1",
                          "Použité zboží snížená 2", "K následnému čerpání", "Následné čerpání", "Režim",
                          "Podpis ověřen", "Pokladna", "Základ DPH základní", "Základ DPH snížená 1",
                          "Základ DPH snížená 2"}));
    // The column just after the last title: 23 titles fill columns 2 to 24, so last is 2 + 23 - 1
    // + 1 = 25.
    const int last = 2 + int(sheet.titles().size()) - 1 + 1;

    // Column A is an empty margin; row 1 holds only the line above the titles.
    for (int row = 1; row <= sheet.lastRow(); ++row)
        QVERIFY(!sheet.cell(row, 1));
    QCOMPARE(sheet.shownWidth(1), 5 / 12.0);
    for (int c = 2; c < last; ++c) {
        // Row 1 carries the line above the titles, row 2 the titles, row 6 the last of the four
        // sales (rows 3 to 6), and row 3 has no border.
        QCOMPARE(sheet.styleOf(1, c).bottomBorder, QStringLiteral("medium"));
        const XlsxReader::Style title = sheet.styleOf(2, c);
        QVERIFY(title.bold);
        QCOMPARE(title.fill, QStringLiteral("FFFFFF00"));
        QCOMPARE(title.bottomBorder, QStringLiteral("medium"));
        QCOMPARE(title.numberFormat, QStringLiteral("@"));
        QCOMPARE(sheet.styleOf(2, c).fontName, SpreadsheetExport::dataFont().family());
        QCOMPARE(sheet.styleOf(6, c).bottomBorder, QStringLiteral("medium"));
        QCOMPARE(sheet.styleOf(3, c).bottomBorder, QString());
    }
    QVERIFY(!sheet.cell(1, last) && !sheet.cell(2, last));

    // The rows in the list's order (by date), 19 pixels high.
    QCOMPARE(sheet.lastRow(), 6);
    QStringList numbers;
    for (int row = 3; row <= 6; ++row) {
        numbers << sheet.cell(row, 2)->text;
        // 19 pixels at 96 per inch are 19 × 72 / 96 = 14.25 points.
        QCOMPARE(sheet.rowHeights.value(row), 14.25);
    }
    // Sale "10" of 31.12.2023 comes before the 2024 sales.
    QCOMPARE(numbers, (QStringList{"10", "1", "2", "3"}));
    // A row with an empty text has no cell there but the table's line.
    QCOMPARE(sheet.cell(6, 4)->text, QString());
    // Row 6 is sale "3", whose empty text still gets a numeric cell with no value, so the row
    // keeps its style.
    QCOMPARE(sheet.cell(6, 4)->type, QStringLiteral("n"));
}

// Each kind of field as a cell of its own kind, format and alignment (row
// 4: sale "1" of 2.1.2024 9:05:07, 1 234,56 Kč).
void TstSpreadsheetExport::cellKinds_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("align");

    // The document number is written as text, not as a number.
    QTest::newRow("text number") << "Číslo dokladu" << "inlineStr" << "1" << "@" << "left";
    QTest::newRow("date and time")
        << "Datum a čas tržby" << "n" << QString::number(serial(at(2024, 1, 2, 9, 5, 7)), 'g', 15) << "d.m.yyyy h:mm:ss"
        << "left";
    QTest::newRow("text") << "Text" << "inlineStr" << "Oprava kola" << "@" << "left";
    QTest::newRow("money") << "Tržba celkem" << "n" << "1234.56" << "#,##0.00 \"Kč\"" << "right";
    // Osvobozeno is never set in init, yet it is still written as a numeric 0 in the money format.
    QTest::newRow("money zero") << "Osvobozeno" << "n" << "0" << "#,##0.00 \"Kč\"" << "right";
    // 1020.3 is sale "1"'s Zaklad1 of 1234.56 minus its DPH1 of 214.26.
    QTest::newRow("calculated money") << "Základ DPH základní" << "n" << "1020.3" << "#,##0.00 \"Kč\"" << "right";
    // ZjednRezim is false for sale "1" and appears as a word in a text cell.
    QTest::newRow("yes or no as its words") << "Režim" << "inlineStr" << "běžný" << "@" << "left";
}

void TstSpreadsheetExport::cellKinds()
{
    QFETCH(QString, title);
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, format);
    QFETCH(QString, align);

    const XlsxReader sheet = readBack(exportTo(*m_company.data->TableEET));
    const int column = columnTitled(sheet, title);
    QVERIFY(column > 0);
    const XlsxReader::Cell *cell = sheet.cell(4, column);
    QVERIFY(cell);
    QCOMPARE(cell->type, type);
    // Numeric cells are compared as doubles, so how the number is spelled in the XML does not
    // matter.
    if (type == u"n")
        QCOMPARE(cell->text.toDouble(), value.toDouble());
    else
        QCOMPARE(cell->text, value);
    const XlsxReader::Style style = sheet.styleOf(4, column);
    QCOMPARE(style.numberFormat, format);
    QCOMPARE(style.horizontal, align == u"left" ? QStringLiteral("left") : align);
    QCOMPARE(style.vertical, QStringLiteral("center"));
    QCOMPARE(style.fontName, SpreadsheetExport::dataFont().family());
    QCOMPARE(style.fontSize, 9.0);
    QVERIFY(!style.bold);
    // A title takes the same horizontal alignment as the data in its column.
    QCOMPARE(sheet.styleOf(2, column).horizontal, style.horizontal);
}

// Widths: the widest text as shown in the data font, or the title in bold
// where that is wider; never beyond 254 characters.
void TstSpreadsheetExport::widths()
{
    data::Table &sales = *m_company.data->TableEET;
    sales.edit();
    // 344 characters is far more than the width cap, so the PKP column must be clipped to 254.
    sales.setValue(QStringLiteral("PKP"), QString(344, u'W'));
    sales.post();
    const XlsxReader sheet = readBack(exportTo(sales));

    QFont bold = SpreadsheetExport::dataFont();
    bold.setBold(true);
    const QFontMetricsF data(SpreadsheetExport::dataFont());
    const QFontMetricsF titles(bold);

    const int pkp = columnTitled(sheet, QStringLiteral("PKP"));
    QVERIFY(pkp > 0);
    QCOMPARE(sheet.shownWidth(pkp), 254.0);

    // "Osvobozeno" is wider in bold than "0,00 Kč".
    const int osvobozeno = columnTitled(sheet, QStringLiteral("Osvobozeno"));
    // Each text is measured with an "m" on each side, matching the padding the expected widths
    // include; sheet widths may differ by less than 0.15 characters.
    const double title = titles.horizontalAdvance(QStringLiteral("mOsvobozenom"));
    QVERIFY(title > data.horizontalAdvance(QStringLiteral("m0,00 Kčm")));
    QVERIFY(qAbs(sheet.shownWidth(osvobozeno) - SpreadsheetExport::widthInCharacters(title)) < 0.15);

    // The largest amount with its currency is wider than its title.
    const int celkem = columnTitled(sheet, QStringLiteral("Tržba celkem"));
    // Sale "3"'s Celkem of 99999999.99 as shown in Czech format, with spaces grouping the
    // thousands.
    const double amount = data.horizontalAdvance(QStringLiteral("m99 999 999,99 Kčm"));
    QVERIFY(amount > titles.horizontalAdvance(QStringLiteral("mTržba celkemm")));
    QVERIFY(qAbs(sheet.shownWidth(celkem) - SpreadsheetExport::widthInCharacters(amount)) < 0.15);
}

// A filtered list in another order: only its rows, in its order; the table
// stays on its row.
void TstSpreadsheetExport::filteredListInItsOrder()
{
    data::Table &sales = *m_company.data->TableEET;
    data::SalesFilter filter;
    filter.from = QDate(2024, 1, 1);
    filter.to = QDate(2024, 12, 31);
    // Keeps only the 2024 sales, so sale "10" of 31.12.2023 drops out.
    filter.applyTo(sales);
    // Orders by amount: 121 (sale "2"), 1234.56 (sale "1"), then 99999999.99 (sale "3").
    sales.setIndexName(QStringLiteral("Celkem"));
    QVERIFY(sales.locate(QStringLiteral("Cislo"), QStringLiteral("2")));
    // Saved so the test can check that the export moves the table back to this row.
    const QVariant key = sales.key();

    const XlsxReader sheet = readBack(exportTo(sales));
    QStringList numbers;
    for (int row = 3; row <= sheet.lastRow(); ++row)
        numbers << sheet.cell(row, 2)->text;
    QCOMPARE(numbers, (QStringList{"2", "1", "3"}));
    QCOMPARE(sales.key(), key);
    // The export must not leave the table in an edit state.
    QCOMPARE(sales.state(), data::DatasetState::Browse);
}

void TstSpreadsheetExport::stockCards()
{
    data::Table &cards = *m_company.data->TableSkladEET;
    cards.append();
    cards.setValue(QStringLiteral("Cislo"), QStringLiteral("A1"));
    cards.setValue(QStringLiteral("Nazev"), QStringLiteral("Šroub M6"));
    cards.setValue(QStringLiteral("NaSkl"), 12.5);
    cards.setValue(QStringLiteral("ProdCena1"), 3.2);
    cards.post();

    SpreadsheetExport e;
    e.sheetName = QStringLiteral("Sklad");
    // Only the id is left out, so the first titles are the card's number and name.
    e.filter = [](const data::Table &, const data::ColumnDef &f) { return f.name != u"IdSkladEET"; };
    const XlsxReader sheet = readBack(exportTo(cards, e));
    QCOMPARE(sheet.sheetName, QStringLiteral("Sklad"));
    QCOMPARE(sheet.titles().first(), QStringLiteral("Číslo"));
    QCOMPARE(sheet.titles().value(1), QStringLiteral("Název"));
    const int naSkl = columnTitled(sheet, QStringLiteral("Na skladě"));
    QCOMPARE(sheet.cell(3, naSkl)->text.toDouble(), 12.5);
    // A quantity has thousands grouping but no currency, while a price carries Kč.
    QCOMPARE(sheet.styleOf(3, naSkl).numberFormat, QStringLiteral("#,##0.00"));
    const int cena = columnTitled(sheet, QStringLiteral("Prodejní cena 1"));
    QCOMPARE(sheet.styleOf(3, cena).numberFormat, QStringLiteral("#,##0.00 \"Kč\""));
}

void TstSpreadsheetExport::sheetNameCut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("short") << "Sklad" << "Sklad";
    // The limit counts characters, so 31 letters "ř" fit even though each takes two bytes in
    // UTF-8.
    QTest::newRow("31 kept") << QString(31, u'ř') << QString(31, u'ř');
    QTest::newRow("longer cut to 31") << "Přehled tržeb prodejny Na Poříčí za rok 2024"
                                      << "Přehled tržeb prodejny Na Poříč";
    // The slash and both square brackets are each replaced by an underscore.
    QTest::newRow("characters a sheet cannot name") << "Tržby 1/2024 [kopie]" << "Tržby 1_2024 _kopie_";
}

void TstSpreadsheetExport::sheetNameCut()
{
    QFETCH(QString, name);
    QFETCH(QString, sheet);
    SpreadsheetExport e = salesExport();
    e.sheetName = name;
    QCOMPARE(readBack(exportTo(*m_company.data->TableEET, e)).sheetName, sheet);
}

void TstSpreadsheetExport::columnLetters_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("letters");
    QTest::newRow("first") << 1 << "A";
    QTest::newRow("Z") << 26 << "Z";
    // Letters count in base 26 with no zero digit: 27 = 1 × 26 + 1 gives "AA".
    QTest::newRow("AA") << 27 << "AA";
    QTest::newRow("AZ") << 52 << "AZ";
    // 702 = 26 × 26 + 26 gives "ZZ", and 703 rolls over to "AAA".
    QTest::newRow("ZZ") << 702 << "ZZ";
    QTest::newRow("AAA") << 703 << "AAA";
    QTest::newRow("last of a sheet") << 16384 << "XFD";
}

void TstSpreadsheetExport::columnLetters()
{
    QFETCH(int, column);
    QFETCH(QString, letters);
    QCOMPARE(SpreadsheetExport::columnLetters(column), letters);
}

void TstSpreadsheetExport::emptyList()
{
    data::Table &sales = *m_company.data->TableEET;
    data::SalesFilter filter;
    // The test expects this filter to leave no sales at all, so write must return Empty and create
    // no file.
    filter.docFrom = QStringLiteral("500");
    filter.applyTo(sales);
    const QString file = m_out.filePath(QStringLiteral("empty.xlsx"));
    QCOMPARE(salesExport().write(sales, file), SpreadsheetExport::Outcome::Empty);
    QVERIFY(!QFile::exists(file));
}

// A stop in either pass, a file that cannot be written and more rows than a
// sheet holds leave no file (nor a part of one), and the table on its row.
void TstSpreadsheetExport::endsWithoutFile_data()
{
    QTest::addColumn<int>("stopAt");     // progress call that answers stop; 0: none
    QTest::addColumn<bool>("writable");  // the target folder exists
    QTest::addColumn<qint64>("maxRows"); // data rows a sheet takes
    QTest::addColumn<QString>("error");  // the message begins so; empty: stopped

    // With pageSize 2 over four rows, the row names tie progress call 1 to the measuring pass and
    // call 3 to the writing pass.
    QTest::newRow("stopped while measuring") << 1 << true << SpreadsheetExport::kMaxDataRows << QString();
    QTest::newRow("stopped while writing") << 3 << true << SpreadsheetExport::kMaxDataRows << QString();
    QTest::newRow("folder missing") << 0 << false << SpreadsheetExport::kMaxDataRows
                                    << QStringLiteral("Sešit se nepodařilo zapsat do souboru");
    // Four rows against a limit of 3 makes the export refuse; the message starts with the row
    // count.
    QTest::newRow("more rows than a sheet") << 0 << true << qint64(3) << QStringLiteral("Seznam má 4 řádků");
}

void TstSpreadsheetExport::endsWithoutFile()
{
    QFETCH(int, stopAt);
    QFETCH(bool, writable);
    QFETCH(qint64, maxRows);
    QFETCH(QString, error);

    data::Table &sales = *m_company.data->TableEET;
    QVERIFY(sales.locate(QStringLiteral("Cislo"), QStringLiteral("2")));
    const QVariant key = sales.key();

    SpreadsheetExport e = salesExport();
    e.pageSize = 2;
    e.maxDataRows = maxRows;
    int calls = 0;
    // calls is incremented before the comparison, so it starts at 1 and a stopAt of 0 never
    // answers stop.
    e.progress = [&](qint64, qint64) { return ++calls != stopAt; };
    const QString folder = writable ? m_out.path() : m_out.filePath(QStringLiteral("missing"));
    const QString file = folder + QStringLiteral("/export.xlsx");
    QFile::remove(file);

    QString message;
    try {
        // The error rows expect write to throw core::Error, which skips this comparison and leaves
        // the message for the check below; the stop rows expect Stopped.
        QCOMPARE(e.write(sales, file), SpreadsheetExport::Outcome::Stopped);
    } catch (const core::Error &failure) {
        message = failure.message();
    }
    QVERIFY2(message.startsWith(error), qPrintable(message));
    if (stopAt == 0 && maxRows < 4)
        QCOMPARE(calls, 0); // refused before reading a row
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
    // Whatever ends the export, the table returns to sale "2" in browse state.
    QCOMPARE(sales.key(), key);
    QCOMPARE(sales.state(), data::DatasetState::Browse);
}

QTEST_MAIN(TstSpreadsheetExport)
#include "tst_spreadsheetexport.moc"
