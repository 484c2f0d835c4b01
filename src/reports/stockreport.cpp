/*
 * Builds one of the four stock reports over a table object of its own, opened on the cards'
 * connection and sorted by its key. The constructor first sets up that table: the card overview
 * copies the cards' filter, while the other three kinds add three difference columns and, where
 * they have one, a below-limit condition. It then opens the table, wraps it in TableRows and lays
 * out a frame of columns, a detail band and a closing line. kindOf supplies the titles and field
 * names of the three shared-layout kinds.
 */
#include "reports/stockreport.h"

#include "data/stockreportconditions.h"
#include "reports/pageframe.h"

namespace kasolka::reports {

using namespace print::report;

namespace {

// The stock table in the order its cards were stored: by its key.
data::TableDef storedOrder(const data::TableDef &stock)
{
    // A tag on the key column alone, made active, sorts the copy by its key whatever tag is active
    // on the cards' table.
    data::TableDef def = stock;
    const QString key = def.keyColumn().name;
    def.tags.append(data::TagDef{key, {key}});
    def.activeTag = key;
    return def;
}

Column left(const char *heading, const char *field, double edge, double wrap = 0)
{
    Column c{QString::fromUtf8(heading), QString::fromLatin1(field), edge};
    c.wrapWidth = wrap;
    return c;
}

Column right(const QString &heading, const char *field, double edge, double headingLeft = -1)
{
    Column c{heading, QString::fromLatin1(field), edge, true, kAmount};
    c.headingLeft = headingLeft;
    return c;
}

// "Číslo" and "Název" wrap before the next column: the name ends where a
// quantity of 999 999,99 in stock would begin.
std::vector<Column> cardColumns()
{
    return {
        left("Číslo", "Cislo", 2.1, 18.3),
        left("Název", "Nazev", 21.2, 28.5),
        right(QStringLiteral("Na skladě"), "NaSkl", 64.6, 50.8),
        left("MJ", "MJ", 67.7),
    };
}

struct Kind
{
    const char *title;
    const char *quantityHeading;
    const char *limitColumn; // the card is listed when NaSkl is below it; null: every card
    const char *quantity;
    const char *difference;
};

// Only for the three shared-layout kinds: they are 1 to 3 in StockReportKind, so int(kind) − 1
// indexes the entries 0 to 2 in the enum's order.
const Kind &kindOf(StockReportKind kind)
{
    static const Kind kinds[] = {
        {"Přehled zboží pod minimem", "Minimální množství", "MinMnoz", "MinMnoz", "RozdilMin"},
        {"Doplnění zboží na maximum", "Maximální množství", "MaxMnoz", "MaxMnoz", "RozdilMax"},
        {"Inventura", "Inventura", nullptr, "Inventura", "RozdilInv"},
    };
    return kinds[int(kind) - 1];
}

} // namespace

// The card overview has no entry in kinds, so its title is answered before kindOf is reached.
QString StockReport::title(StockReportKind kind)
{
    if (kind == StockReportKind::CardOverview)
        return QStringLiteral("Přehled skladových karet");
    return QString::fromUtf8(kindOf(kind).title);
}

StockReport::StockReport(const data::Table &cards, StockReportKind kind, const QString &firma,
                         const QDateTime &printedAt)
    : m_table(cards.connection(), storedOrder(cards.def()))
{
    Frame frame{title(kind), false, 135.5, cardColumns()};
    if (kind == StockReportKind::CardOverview) {
        // The filter is passed as its condition and bound values as well as its text, so the copy
        // selects the same cards without reading the text again.
        m_table.setFilter(cards.filter(), cards.filterValues(), cards.filterText());
        m_table.setFiltered(cards.filtered());
        // Each pair holds a price column's edge and its heading's left position, for Cena 1 to
        // Cena 5 in order.
        const double prices[][2] = {{96.8, 86.8}, {119.6, 109.5}, {142.3, 132.3}, {165.1, 155}, {188.4, 177.8}};
        for (int i = 0; i < 5; ++i) {
            static const char *const fields[] = {"ProdCena1", "ProdCena2", "ProdCena3", "ProdCena4", "ProdCena5"};
            frame.columns.push_back(right(QStringLiteral("Cena %1").arg(i + 1), fields[i], prices[i][0], prices[i][1]));
        }
    } else {
        const Kind &k = kindOf(kind);
        // All three differences are added for every shared kind, because onCalcFields sets all
        // three whichever one the report shows.
        for (const char *c : {"RozdilMin", "RozdilMax", "RozdilInv"})
            m_table.addCalculatedColumn(data::ColumnDef{QString::fromLatin1(c), data::ColumnType::Double, 0, {}, {}});
        m_table.events.onCalcFields = [](data::Row &row) {
            const double naSkl = row.asFloat(QStringLiteral("NaSkl"));
            row.setCalculated(QStringLiteral("RozdilMin"), data::quantityDifference(naSkl, row.asFloat(QStringLiteral("MinMnoz"))));
            row.setCalculated(QStringLiteral("RozdilMax"), data::quantityDifference(row.asFloat(QStringLiteral("MaxMnoz")), naSkl));
            row.setCalculated(QStringLiteral("RozdilInv"), data::quantityDifference(row.asFloat(QStringLiteral("Inventura")), naSkl));
        };
        // Below minimum and up to maximum list only the cards whose NaSkl is under MinMnoz or
        // MaxMnoz; the inventory has no limit and lists every card.
        if (k.limitColumn) {
            m_table.setFilter(data::stockQuantityBelow(QStringLiteral("NaSkl"), QString::fromLatin1(k.limitColumn)));
            m_table.setFiltered(true);
        }
        frame.columns.push_back(right(QString::fromUtf8(k.quantityHeading), k.quantity, 107.5));
        frame.columns.push_back(right(QStringLiteral("Rozdíl"), k.difference, 141.8, 132.8));
    }
    // The table is opened only after its filter and calculated columns are set. TableRows must
    // come after the open, because it counts the rows when it is made.
    m_table.open();
    m_rows = std::make_unique<TableRows>(m_table);
    m_master = frameValues(firma, printedAt);
    // The report holds a pointer to m_master, which lives as long as this object; copying is
    // deleted, so no copy can leave the pointer behind.
    m_report.master = &m_master;
    m_report.printedAt = printedAt;
    declareFrame(m_report, frame);
    m_report.bands.push_back(detailBand(frame, *m_rows));

    // Added after the detail band, it draws a line across the frame's full width, even when no
    // card is listed.
    Band summary;
    summary.kind = Band::Kind::Once;
    summary.height = 1;
    summary.elements.push_back(Line(0, 0, frame.width()));
    m_report.bands.push_back(std::move(summary));
}

} // namespace kasolka::reports
