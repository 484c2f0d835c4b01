/*
 * Tests the banded report layout of ReportEngine. Each test fills m_report with bands and lays
 * them out against a QPdfWriter that writes into an in-memory buffer. It then looks up the
 * resulting pieces by their text, with positions in millimetres from the page's top left corner.
 * init gives every test a new buffer and writer, a report with 10 mm margins, and a master source
 * of one row whose Title field sumsAndSystemData prints. The helpers find and countOf skip line
 * pieces and match texts exactly, so a wrapped text is found only piece by piece.
 */
#include "print/report/reportengine.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QTest>

using namespace kasolka::print::report;

namespace {

// Rows "Name" and "Amount" for detail bands.
MapRows namedRows(int n)
{
    // Row i holds the name Row<i> and the amount i × 1.25, so n rows sum to 1.25 × n(n + 1) / 2.
    // For 1000 rows that is 1.25 × 500 500 = 625 625.
    MapRows rows;
    for (int i = 1; i <= n; ++i)
        rows.append({{QStringLiteral("Name"), QStringLiteral("Row%1").arg(i)}, {QStringLiteral("Amount"), i * 1.25}});
    return rows;
}

// Where the engine put a text: page and top left, or page −1.
struct Found
{
    int page = -1;
    QPointF pos;
};

// Scans the pages in order and each page's pieces in order, so the first match wins. With no
// match, the default Found keeps page −1.
Found find(const std::vector<ReportEngine::Page> &pages, const QString &text)
{
    for (size_t p = 0; p < pages.size(); ++p) {
        for (const ReportEngine::Piece &piece : pages[p].pieces) {
            if (!piece.line && piece.text == text)
                return Found{int(p), piece.pos};
        }
    }
    return Found{};
}

int countOf(const std::vector<ReportEngine::Page> &pages, const QString &text)
{
    int n = 0;
    for (const ReportEngine::Page &page : pages) {
        for (const ReportEngine::Piece &piece : page.pieces)
            n += !piece.line && piece.text == text;
    }
    return n;
}

Band band(double height, std::vector<Element> elements)
{
    Band b;
    b.height = height;
    b.elements = std::move(elements);
    return b;
}

} // namespace

// The banded report engine: bands stacked from the top margin, growing
// with their wrapped boxes, kept whole across pages, with the page header
// on every page, attached bands and sums.
class TstReport : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_buffer.setData(QByteArray());
        m_buffer.open(QIODevice::WriteOnly);
        m_writer = std::make_unique<QPdfWriter>(&m_buffer);
        m_report = Report{};
        m_report.page.margins = QMarginsF(10, 10, 10, 10);
        // The report keeps a pointer to the member m_master, which lives as long as the test
        // object, so the pointer stays valid while the next line assigns the row.
        m_report.master = &m_master;
        m_master = MapRows({{{QStringLiteral("Title"), QStringLiteral("Přehled")}}});
    }
    void cleanup()
    {
        // The writer is dropped before the buffer it writes into is closed.
        m_writer.reset();
        m_buffer.close();
    }

    void bandsStackFromTheTopMargin();
    void wrappedBoxGrowsItsBand();
    void alignment_data();
    void alignment();
    void longWordIsBrokenNotCut();
    void pageBreakKeepsBandsWholeAndRepeatsHeader();
    void attachedBandsPrintBelowABandThatDoesNot();
    void emptyDetailPrintsOnceWhenAsked();
    void sumsAndSystemData();
    void rollEndsBelowTheLastBand();
    void printsToPdf();

private:
    // The pages are returned by reference from the engine, so they can be used only while that
    // engine lives.
    const std::vector<ReportEngine::Page> &layout(ReportEngine &engine) { return engine.layout(*m_writer); }

    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    Report m_report;
    MapRows m_master;
};

void TstReport::bandsStackFromTheTopMargin()
{
    m_report.bands = {band(12, {Text(QStringLiteral("A")).at(5, 0)}), band(7, {Text(QStringLiteral("B")).at(2, 3)}),
                      band(0, {Text(QStringLiteral("C")).at(0, 1)})};
    ReportEngine engine(m_report);
    const auto &pages = layout(engine);
    // A sits at (5, 0) in the first band, so it lands at 10 + 5 = 15 across and 10 down. B's band
    // starts below the 12 mm band at 22, and B adds its own 3. C's band starts at 10 + 12 + 7 =
    // 29, and a band of height 0 still places its element by the element's offset.
    QCOMPARE(find(pages, QStringLiteral("A")).pos, QPointF(15, 10));
    QCOMPARE(find(pages, QStringLiteral("B")).pos, QPointF(12, 10 + 12 + 3));
    QCOMPARE(find(pages, QStringLiteral("C")).pos, QPointF(10, 10 + 12 + 7 + 1));
}

// A box of three lines makes its band taller and moves what lies below it
// (in the band and after it) down by two lines.
void TstReport::wrappedBoxGrowsItsBand()
{
    const QString longText = QStringLiteral("slovo slovo slovo slovo slovo slovo slovo slovo slovo");
    // Nine words in a box 25 mm wide are expected to wrap into three lines of three words.
    // "beside" starts level with the box's top, while "below" starts 6 mm down, under the box.
    m_report.bands = {band(10, {Text(longText).box(0, 2, 25), Text(QStringLiteral("beside")).at(40, 2),
                                Text(QStringLiteral("below")).at(0, 6)}),
                      band(0, {Text(QStringLiteral("next")).at(0, 0)})};
    ReportEngine engine(m_report);
    const auto &pages = layout(engine);
    QCOMPARE(countOf(pages, QStringLiteral("slovo slovo slovo")), 3);
    const double line = find(pages, QStringLiteral("below")).pos.y() - 16; // where "below" was moved to, less its place
    // The shift is two extra line heights, so it must be more than 3 mm and less than 8 mm.
    QVERIFY2(line > 3 && line < 4 * 2, qPrintable(QString::number(line)));
    QCOMPARE(find(pages, QStringLiteral("beside")).pos.y(), 12.0); // beside the box: stays
    QVERIFY(qAbs(find(pages, QStringLiteral("below")).pos.y() - (16 + line)) < 1e-9);
    // The band grew to hold "below"; the next band starts under it.
    QVERIFY(find(pages, QStringLiteral("next")).pos.y() > find(pages, QStringLiteral("below")).pos.y() + 2.5);
}

void TstReport::alignment_data()
{
    QTest::addColumn<int>("align");
    QTest::addColumn<double>("left");  // expected left edge less the text's width × factor
    QTest::addColumn<double>("factor");
    // Left puts the text's left edge at 10 + 20. Right ends the text at 10 + 80, so its left edge
    // is 90 less its width. Centred over 20 to 80 puts its middle at 10 + 50.
    QTest::newRow("left") << int(Align::Left) << 10 + 20.0 << 0.0;
    QTest::newRow("right at 80") << int(Align::Right) << 10 + 80.0 << 1.0;
    QTest::newRow("centred over 20–80") << int(Align::Center) << 10 + 50.0 << 0.5;
}

void TstReport::alignment()
{
    QFETCH(int, align);
    QFETCH(double, left);
    QFETCH(double, factor);
    Element e = Text(QStringLiteral("1 234,50"));
    if (Align(align) == Align::Left)
        e = e.at(20, 0);
    else if (Align(align) == Align::Right)
        e = e.rightAt(80, 0);
    else
        e = e.centred(20, 0, 60);
    m_report.bands = {band(5, {e})};
    ReportEngine engine(m_report);
    const auto &pages = layout(engine);
    const QFontMetricsF fm(ReportEngine::qfont(Font{}), m_writer.get());
    // The advance is in the writer's device units. Multiplying by 25.4 and dividing by the dots
    // per inch turns it into millimetres, the engine's unit.
    const double width = fm.horizontalAdvance(QStringLiteral("1 234,50")) * 25.4 / m_writer->logicalDpiY();
    QVERIFY(qAbs(find(pages, QStringLiteral("1 234,50")).pos.x() - (left - factor * width)) < 0.01);
}

void TstReport::longWordIsBrokenNotCut()
{
    const QString code = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz");
    const QFontMetricsF fm(ReportEngine::qfont(Font{}), m_writer.get());
    // A width of a third of the unbroken word forces it into at least three pieces. Joining the
    // lines and removing the spaces must give back the whole word and "end", and no line may be
    // wider than the limit.
    const QStringList lines = ReportEngine::wrap(code + QStringLiteral(" end"), fm, fm.horizontalAdvance(code) / 3);
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.join(QString()).remove(QLatin1Char(' ')), code + QStringLiteral("end"));
    for (const QString &l : lines)
        QVERIFY(fm.horizontalAdvance(l) <= fm.horizontalAdvance(code) / 3);
}

// 30 rows of 10 mm on a page with 257 mm below a 20 mm header: 25 rows on
// the first page, the rest below the header of the second; a summary band
// of 40 mm that does not fit goes whole to the next page.
void TstReport::pageBreakKeepsBandsWholeAndRepeatsHeader()
{
    const MapRows rows = namedRows(30);
    // The page number is right-aligned at 190. "2" can only be that number on the second page,
    // because every row text starts with "Row".
    Band header = band(20, {Text(QStringLiteral("Header")).at(0, 0), System(Element::Source::PageNumber).rightAt(190, 0)});
    header.kind = Band::Kind::PageHeader;
    Band detail = band(10, {Field(QStringLiteral("Name")).at(0, 0)});
    detail.kind = Band::Kind::Detail;
    detail.rows = &rows;
    Band summary = band(0, {Text(QStringLiteral("Summary top")).at(0, 0), Text(QStringLiteral("Summary end")).at(0, 36)});
    m_report.bands = {header, detail, summary};
    ReportEngine engine(m_report);
    const auto &pages = layout(engine);
    QCOMPARE(int(pages.size()), 2);
    QCOMPARE(countOf(pages, QStringLiteral("Header")), 2);
    QCOMPARE(find(pages, QStringLiteral("2")).page, 1);
    QCOMPARE(find(pages, QStringLiteral("Row25")).page, 0);
    // Rows start under the header at 10 + 20 = 30, so row 25 lies at 30 + 24 × 10 = 270. Row 26
    // begins the second page at 30, below its repeated header.
    QCOMPARE(find(pages, QStringLiteral("Row25")).pos.y(), 10 + 20 + 24 * 10.0);
    QCOMPARE(find(pages, QStringLiteral("Row26")).page, 1);
    QCOMPARE(find(pages, QStringLiteral("Row26")).pos.y(), 30.0);
    for (int i = 1; i <= 30; ++i)
        QCOMPARE(countOf(pages, QStringLiteral("Row%1").arg(i)), 1);
    // 5 rows on page 2 end at 80 mm: the summary fits there whole.
    QCOMPARE(find(pages, QStringLiteral("Summary top")).page, 1);
    QCOMPARE(find(pages, QStringLiteral("Summary end")).page, 1);

    // Fill the second page so that the summary no longer fits below the rows.
    const MapRows more = namedRows(47);
    // With 47 rows, 22 land on the second page and end at 30 + 22 × 10 = 250. The summary's last
    // text would then start at 250 + 36 = 286, and with its height it would pass the page's bottom
    // at 297 − 10 = 287. So the summary moves whole to a third page and starts under the header at
    // 30.
    m_report.bands[1].rows = &more;
    ReportEngine full(m_report);
    const auto &pages2 = layout(full);
    QCOMPARE(find(pages2, QStringLiteral("Row47")).page, 1);
    QCOMPARE(find(pages2, QStringLiteral("Summary top")).page, 2);
    QCOMPARE(find(pages2, QStringLiteral("Summary end")).page, 2);
    QCOMPARE(find(pages2, QStringLiteral("Summary top")).pos.y(), 30.0);
}

void TstReport::attachedBandsPrintBelowABandThatDoesNot()
{
    Band hidden = band(10, {Text(QStringLiteral("Hidden")).at(0, 0)});
    // A band whose printIf returns false takes no room, yet the bands attached to it are still
    // laid out. Child lands at 10 + 4 = 14 and Grandchild 5 mm lower at 19.
    hidden.printIf = [](int) { return false; };
    Band child = band(5, {Text(QStringLiteral("Child")).at(0, 0)});
    Band grandChild = band(5, {Text(QStringLiteral("Grandchild")).at(0, 0)});
    child.attached.push_back(grandChild);
    hidden.attached.push_back(child);
    m_report.bands = {band(4, {Text(QStringLiteral("First")).at(0, 0)}), hidden};
    ReportEngine engine(m_report);
    const auto &pages = layout(engine);
    QCOMPARE(find(pages, QStringLiteral("Hidden")).page, -1);
    QCOMPARE(find(pages, QStringLiteral("Child")).pos.y(), 14.0); // right below "First", no gap
    QCOMPARE(find(pages, QStringLiteral("Grandchild")).pos.y(), 19.0);
}

void TstReport::emptyDetailPrintsOnceWhenAsked()
{
    const MapRows none;
    Band detail = band(4, {Text(QStringLiteral("Row")).at(0, 0), Field(QStringLiteral("Name")).at(20, 0)});
    detail.kind = Band::Kind::Detail;
    detail.rows = &none;
    m_report.bands = {detail};
    {
        // A detail band over no rows prints nothing by default. With printWhenEmpty set, it prints
        // exactly once.
        ReportEngine engine(m_report);
        QCOMPARE(countOf(layout(engine), QStringLiteral("Row")), 0);
    }
    m_report.bands[0].printWhenEmpty = true;
    ReportEngine engine(m_report);
    QCOMPARE(countOf(layout(engine), QStringLiteral("Row")), 1);
}

void TstReport::sumsAndSystemData()
{
    const MapRows rows = namedRows(1000); // 1,25 + 2,50 + … = 625 625,00
    // A detail band 0.2 mm tall with no elements only advances the layout. Its 1000 rows take 200
    // mm, so the footer still falls on the first page.
    Band detail = band(0.2, {});
    detail.kind = Band::Kind::Detail;
    detail.rows = &rows;
    Band footer = band(5, {Sum(QStringLiteral("Amount")).rightAt(100, 0), System(Element::Source::PageCount).at(120, 0),
                           System(Element::Source::PrintDate).at(140, 0), System(Element::Source::PrintTime).at(170, 0),
                           Field(QStringLiteral("Title")).at(0, 0)});
    m_report.bands = {detail, footer};
    // A fixed print time makes the PrintDate and PrintTime texts predictable, expected as
    // 29.02.2024 and 08:07:06.
    m_report.printedAt = QDateTime(QDate(2024, 2, 29), QTime(8, 7, 6));
    ReportEngine engine(m_report);
    const auto &pages = layout(engine);
    // The sum is expected with a no-break space between the thousands and a comma before the
    // decimals. PageCount prints the number of laid-out pages.
    QCOMPARE(find(pages, QStringLiteral("625\u00A0625,00")).page, int(pages.size()) - 1);
    QCOMPARE(find(pages, QString::number(pages.size())).page, int(pages.size()) - 1);
    QVERIFY(pages.size() == 1); // 200 mm of rows fit on one page
    QCOMPARE(find(pages, QStringLiteral("29.02.2024")).page, 0);
    QCOMPARE(find(pages, QStringLiteral("08:07:06")).page, 0);
    QCOMPARE(find(pages, QStringLiteral("Přehled")).page, 0);
}

void TstReport::rollEndsBelowTheLastBand()
{
    // On a roll, the paper's length follows the content rather than the 297 mm given here.
    m_report.page.paper = QSizeF(80, 297);
    m_report.page.roll = true;
    const MapRows rows = namedRows(100);
    Band detail = band(5, {Field(QStringLiteral("Name")).at(0, 0)});
    detail.kind = Band::Kind::Detail;
    detail.rows = &rows;
    m_report.bands = {detail};
    ReportEngine engine(m_report);
    // 100 rows of 5 mm below a 10 mm margin, 10 mm margin below: one page.
    QCOMPARE(engine.paperSize(*m_writer), QSizeF(80, 520));
    QCOMPARE(int(engine.layout(*m_writer).size()), 1);
}

void TstReport::printsToPdf()
{
    m_report.bands = {band(5, {Text(QStringLiteral("Příliš žluťoučký kůň")).at(0, 0), Line(0, 5, 190)})};
    ReportEngine engine(m_report);
    engine.print(*m_writer);
    m_writer.reset();
    // A PDF file begins with the bytes %PDF.
    QVERIFY(m_buffer.data().startsWith("%PDF"));
}

QTEST_MAIN(TstReport) // fonts need a GUI application
#include "tst_report.moc"
