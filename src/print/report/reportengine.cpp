/*
 * Lays a Report out into pages of pieces placed in millimetres, and paints them. run resets the
 * state and calls newPage, which hands the finished page to the sink and places the page headers;
 * it then walks the other bands in order. walk recurses through printIf, detail rows and attached
 * bands, and adds each row's Sum fields. place measures a band and starts a new page when the band
 * overflows. Without a sink, a report showing PageCount is laid out up to twice so the count can
 * settle. layout keeps every page, while pageAt and print stream the pages through a sink.
 */
#include "print/report/reportengine.h"

#include "core/czechtime.h"
#include "core/error.h"
#include "core/money.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace kasolka::print::report {

namespace {

// The longest page a PDF carries (200 inches), for a roll.
constexpr double kRollMaxHeight = 5080;
// The line width in millimetres: paint scales it to the device, and measure takes it as the height
// a line element occupies.
constexpr double kLinePen = 0.2; // mm

const QLocale &czech()
{
    static const QLocale locale(QLocale::Czech, QLocale::CzechRepublic);
    return locale;
}

// An invalid or null value prints as nothing in any format. Plain writes a double in Czech
// notation with up to 15 significant digits, so 2.5 gives "2,5"; any other type goes through
// QVariant::toString.
QString formatValue(const QVariant &v, Format format)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (format) {
    case Format::Amount:
        return core::Money::formatDouble(v.toDouble());
    case Format::DateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case Format::Date:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case Format::Time:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case Format::Plain:
        break;
    }
    if (v.typeId() == QMetaType::Double)
        return czech().toString(v.toDouble(), 'g', 15);
    return v.toString();
}

// Searches attached bands recursively too. print uses the result to decide whether every page must
// be laid out before painting.
bool needsPageCount(const std::vector<Band> &bands)
{
    for (const Band &band : bands) {
        for (const Element &e : band.elements) {
            if (e.source == Element::Source::PageCount)
                return true;
        }
        if (needsPageCount(band.attached))
            return true;
    }
    return false;
}

// True when position i falls between the high and low halves of one surrogate pair, where a cut
// would split a single character.
bool isSurrogateEnd(const QString &s, int i)
{
    return i > 0 && i < s.size() && s[i].isLowSurrogate() && s[i - 1].isHighSurrogate();
}

} // namespace

struct ReportEngine::Measured
{
    double height = 0;
    std::vector<Piece> pieces; // relative to the band's top left
};

ReportEngine::ReportEngine(const Report &report) : m_report(report) {}

QFont ReportEngine::qfont(const Font &font)
{
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    f.setPointSizeF(font.pointSize);
    f.setBold(font.bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

// The text is split into paragraphs at newlines and into words at spaces, with empty words
// dropped, and lines are filled greedily. Every paragraph, even an empty one, yields at least one
// line, so an empty text gives one empty line.
QStringList ReportEngine::wrap(const QString &text, const QFontMetricsF &metrics, double width)
{
    QStringList lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QString line;
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString word : words) {
            const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(joined) <= width) {
                line = joined;
                continue;
            }
            if (!line.isEmpty())
                lines.append(line);
            // A word wider than the box is broken between characters.
            while (metrics.horizontalAdvance(word) > width && word.size() > 1) {
                // n starts at 1, so each piece keeps at least one character even when that one
                // alone is too wide. For example, "abcdef" in a box that fits three characters
                // yields "abc", and "def" then starts the next line.
                int n = 1;
                while (n < word.size() && metrics.horizontalAdvance(word.left(n + 1)) <= width)
                    ++n;
                // A cut inside a surrogate pair moves one character back, or forward when moving
                // back would leave nothing.
                if (isSurrogateEnd(word, n))
                    n = n > 1 ? n - 1 : n + 1;
                lines.append(word.left(n));
                word = word.mid(n);
            }
            // The remainder of the broken word starts the next line and can still take more words.
            line = word;
        }
        lines.append(line);
    }
    return lines;
}

QString ReportEngine::valueText(const Element &e, const Rows *rows, int row, int page) const
{
    using S = Element::Source;
    // Uses the declared printedAt when valid, else the current time from core::pragueNow.
    auto printed = [this] { return m_report.printedAt.isValid() ? m_report.printedAt : core::pragueNow(); };
    switch (e.source) {
    case S::Literal:
        return e.text;
    case S::Field:
        // Only a real row gives a value: row −1 (a detail band printed with no rows) or missing
        // rows give empty text.
        return rows && row >= 0 ? formatValue(rows->value(row, e.text), e.format) : QString();
    case S::Sum:
        // m_sums holds Money ticks per field; a field not summed yet reads as 0.
        return formatValue(core::Money::fromTicks(m_sums.value(e.text)).toDouble(), e.format);
    case S::PageNumber:
        return QString::number(page);
    case S::PageCount:
        // On the first pass m_pageCount is still 0, so the count shows at least the current page
        // number.
        return QString::number(std::max(m_pageCount, page));
    case S::PrintDate:
        return formatValue(printed().date(), Format::Date);
    case S::PrintTime:
        return formatValue(printed().time(), Format::Time);
    }
    return QString();
}

ReportEngine::Measured ReportEngine::measure(const Band &band, const Rows *rows, int row, int page)
{
    // Font metrics are in device pixels; this turns them back into millimetres.
    const double mmPerPx = 1 / m_pxPerMm;
    struct Item
    {
        const Element *e;
        QStringList lines;
        double lineHeight = 0;
        double declared = 0; // the height the declaration gives
        // content is the height the element really takes; shift is how far earlier grown boxes
        // push it down.
        double content = 0;
        double shift = 0;
        std::vector<double> widths;
    };
    std::vector<Item> items;
    items.reserve(band.elements.size());
    for (const Element &e : band.elements) {
        Item it{&e, {}, 0, 0, 0, 0, {}};
        if (e.kind == Element::Kind::Line) {
            it.declared = it.content = kLinePen;
        } else {
            const QFontMetricsF &fm = metrics(e.font);
            it.lineHeight = fm.height() * mmPerPx;
            const QString text = valueText(e, rows, row, page);
            // Wrapping needs both wrap and a positive width. Otherwise only the text's own
            // newlines split it, and the text may run past its box.
            it.lines = e.wrap && e.width > 0 ? wrap(text, fm, e.width * m_pxPerMm) : text.split(QLatin1Char('\n'));
            // Only a right-aligned or centred text needs its width.
            for (const QString &l : std::as_const(it.lines))
                it.widths.push_back(e.align == Align::Left ? 0 : fm.horizontalAdvance(l) * mmPerPx);
            // For example, a 3 mm box with four lines of 3.5 mm has declared = 3.5 and content =
            // 14, so it grew by 10.5 mm.
            it.declared = std::max(e.height, it.lineHeight);
            it.content = std::max(e.height, it.lineHeight * double(it.lines.size()));
        }
        items.push_back(std::move(it));
    }
    // What lies below a box that grew moves down by its growth.
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A stable sort by y keeps declaration order among equal y, so every element is shifted only
    // after all elements above it.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return items[a].e->y < items[b].e->y; });
    for (size_t oi = 0; oi < order.size(); ++oi) {
        Item &it = items[order[oi]];
        for (size_t oj = 0; oj < oi; ++oj) {
            const Item &above = items[order[oj]];
            // An element moves only below a grown element whose declared bottom is at or above its
            // top, within 0.01 mm. It takes the largest such growth plus that element's own shift,
            // so the shifts cascade, while elements beside a box stay put.
            if (above.content > above.declared && above.e->y + above.declared <= it.e->y + 0.01)
                it.shift = std::max(it.shift, above.shift + above.content - above.declared);
        }
    }

    Measured m;
    m.height = band.height;
    for (const Item &it : items) {
        const Element &e = *it.e;
        const double top = e.y + it.shift;
        // The band is as tall as its least height or its lowest content bottom, whichever is
        // greater.
        m.height = std::max(m.height, top + it.content);
        if (e.kind == Element::Kind::Line) {
            m.pieces.push_back(Piece{true, QPointF(e.x, top), e.width, QString(), e.font});
            continue;
        }
        for (int i = 0; i < it.lines.size(); ++i) {
            const double w = it.widths[size_t(i)];
            double x = e.x;
            if (e.align == Align::Right)
                x = e.x + e.width - w;
            else if (e.align == Align::Center)
                x = e.x + (e.width - w) / 2;
            // An empty line still takes its line height but adds no piece.
            if (!it.lines[i].isEmpty())
                m.pieces.push_back(Piece{false, QPointF(x, top + it.lineHeight * i), 0, it.lines[i], e.font});
        }
    }
    return m;
}

const QFontMetricsF &ReportEngine::metrics(const Font &font)
{
    // The key is twentieths of a point times two, plus 1 for bold: for example, 8 pt bold gives
    // 160 × 2 + 1 = 321. Sizes closer than a twentieth of a point share their metrics.
    const int key = int(font.pointSize * 20) * 2 + (font.bold ? 1 : 0);
    auto it = m_metrics.find(key);
    if (it == m_metrics.end())
        it = m_metrics.insert(key, QFontMetricsF(qfont(font), m_device));
    return *it;
}

double ReportEngine::pageBottom() const
{
    const PageSetup &p = m_report.page;
    // On a roll the bottom is the longest PDF page less the bottom margin.
    return (p.roll ? kRollMaxHeight : p.paper.height()) - p.margins.bottom();
}

void ReportEngine::newPage()
{
    // With a sink, only the page being laid out is kept. The finished page is handed out and
    // dropped, and a false return sets m_stop, which place and walk check.
    if (m_sink && !m_pages.empty()) {
        if (!m_sink(m_pages.back()))
            m_stop = true;
        m_pages.clear();
    }
    ++m_pageNumber;
    m_pages.emplace_back();
    m_y = m_report.page.margins.top();
    m_contentTop = m_y; // a header taller than the page does not loop
    for (const Band &band : m_report.bands) {
        if (band.kind == Band::Kind::PageHeader)
            walk(band, m_report.master, 0);
    }
    // Bands placed from here on can only push a page break once something sits below the headers.
    m_contentTop = m_y;
}

void ReportEngine::place(const Band &band, const Rows *rows, int row)
{
    if (m_stop)
        return;
    Measured m = measure(band, rows, row, m_pageNumber);
    // A new page is started only when the band overflows and the page already holds something
    // below its header. A band taller than a page is therefore placed anyway, instead of starting
    // empty pages without end.
    if (m_y + m.height > pageBottom() + 1e-6 && m_y > m_contentTop + 1e-6) {
        newPage();
        if (m_stop)
            return;
        // Measured again because PageNumber and PageCount texts differ on the new page.
        m = measure(band, rows, row, m_pageNumber);
    }
    Page &page = m_pages.back();
    const QPointF origin(m_report.page.margins.left(), m_y);
    for (Piece &p : m.pieces) {
        p.pos += origin;
        page.pieces.push_back(std::move(p));
    }
    // used keeps the lowest band bottom, which paperSize turns into a roll's height.
    m_y += m.height;
    page.used = std::max(page.used, m_y);
}

void ReportEngine::walk(const Band &band, const Rows *rows, int row)
{
    // For a band that is not a detail band, printIf only decides whether this band is placed; its
    // attached bands are walked either way, with the same rows and row.
    if (band.kind != Band::Kind::Detail) {
        if (!band.printIf || band.printIf(row))
            place(band, rows, row);
        for (const Band &child : band.attached)
            walk(child, rows, row);
        return;
    }
    const int n = band.rows ? band.rows->count() : 0;
    auto one = [&](int r) {
        if (!band.printIf || band.printIf(r))
            place(band, band.rows, r);
        // Row −1 adds nothing. A row is added only after its own band is placed, so a Sum in a
        // detail band excludes that row, while its attached bands include it.
        if (r >= 0) {
            for (const QString &field : m_sumFields) {
                // A value that tryFromDouble gives nothing for leaves that sum unchanged.
                if (const auto money = core::Money::tryFromDouble(band.rows->value(r, field).toDouble()))
                    m_sums[field] += money->ticks();
            }
        }
        for (const Band &child : band.attached)
            walk(child, band.rows, r);
    };
    // With no rows, printWhenEmpty prints once as row −1. With rows, the loop ends as soon as the
    // sink has stopped.
    if (n == 0 && band.printWhenEmpty)
        one(-1);
    for (int r = 0; r < n && !m_stop; ++r)
        one(r);
}

void ReportEngine::collect(const std::vector<Band> &bands)
{
    for (const Band &band : bands) {
        for (const Element &e : band.elements) {
            if (e.source == Element::Source::Sum && !m_sumFields.contains(e.text))
                m_sumFields.append(e.text);
            if (e.source == Element::Source::PageCount)
                m_needsPageCount = true;
        }
        collect(band.attached);
    }
}

void ReportEngine::run(const QPaintDevice &device, const std::function<bool(Page &)> &sink)
{
    // Cached metrics belong to one device and are dropped when another is used.
    if (m_device != &device)
        m_metrics.clear();
    m_device = &device;
    // For example, 1200 dpi gives 1200 / 25.4 ≈ 47.24 pixels per millimetre.
    m_pxPerMm = device.logicalDpiY() / 25.4;
    m_sumFields.clear();
    m_needsPageCount = false;
    collect(m_report.bands);
    m_pageCount = 0;
    m_sink = sink;
    // The second pass runs only without a sink, when the report shows PageCount, and when the
    // first pass's count differs. That pass then reads the count from m_pageCount.
    for (int pass = 0; pass < 2; ++pass) {
        m_pages.clear();
        m_sums.clear();
        m_stop = false;
        m_pageNumber = 0;
        newPage();
        for (const Band &band : m_report.bands) {
            if (band.kind != Band::Kind::PageHeader && !m_stop)
                walk(band, m_report.master, 0);
        }
        // A sink counts no pages: it is only given reports that need no count.
        if (m_sink || !m_needsPageCount || m_pageCount == m_pageNumber)
            break;
        m_pageCount = m_pageNumber;
    }
    // The last page never passes through newPage, so it is handed to the sink here unless the sink
    // has stopped.
    if (m_sink && !m_stop && !m_pages.empty()) {
        m_sink(m_pages.back());
        m_pages.clear();
    }
    m_sink = nullptr;
}

const std::vector<ReportEngine::Page> &ReportEngine::layout(const QPaintDevice &device)
{
    run(device, nullptr);
    return m_pages;
}

ReportEngine::Page ReportEngine::pageAt(const QPaintDevice &device, int index, bool *last, int *shown)
{
    Page found;
    int n = 0;
    // The sink keeps only the newest page and returns false once it has taken page `index`, which
    // stops the run. For an index past the end, found ends as the last page and n as the page
    // count, so shown is the last index.
    run(device, [&](Page &page) {
        found = std::move(page);
        return n++ != index;
    });
    // The run is not stopped when the requested page was handed over last, after the walk ended,
    // so that page is the final one.
    if (last)
        *last = !m_stop; // the layout ran to its end
    if (shown)
        *shown = n - 1;
    return found;
}

QSizeF ReportEngine::paperSize(const QPaintDevice &device)
{
    const PageSetup &p = m_report.page;
    if (!p.roll)
        return p.paper;
    double used = 0;
    for (const Page &page : layout(device))
        used = std::max(used, page.used);
    // For example, used 123.42 mm plus a 10 mm margin gives 133.42, which is rounded up to 133.5
    // mm.
    return QSizeF(p.paper.width(), std::ceil((used + p.margins.bottom()) * 10) / 10);
}

// k turns millimetres into device pixels. A text piece's position is its top left, so its font's
// ascent is added to reach the baseline drawText expects.
void ReportEngine::paint(QPainter &painter, const Page &page, double k)
{
    QPen pen(Qt::black);
    pen.setWidthF(kLinePen * k);
    painter.setPen(pen);
    // Uses the same key as metrics, with the ascent measured on the painter's device.
    QHash<int, std::pair<QFont, double>> fonts; // by size × 2 + bold: the font and its ascent
    for (const Piece &p : page.pieces) {
        if (p.line) {
            painter.drawLine(QPointF(p.pos.x() * k, p.pos.y() * k), QPointF((p.pos.x() + p.width) * k, p.pos.y() * k));
            continue;
        }
        const int key = int(p.font.pointSize * 20) * 2 + (p.font.bold ? 1 : 0);
        auto it = fonts.find(key);
        if (it == fonts.end()) {
            const QFont f = qfont(p.font);
            it = fonts.insert(key, {f, QFontMetricsF(f, painter.device()).ascent()});
        }
        painter.setFont(it->first);
        painter.drawText(QPointF(p.pos.x() * k, p.pos.y() * k + it->second), p.text);
    }
}

void ReportEngine::print(QPagedPaintDevice &device)
{
    const QSizeF paper = paperSize(device);
    QPageLayout pageLayout(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                           QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
    // Full-page mode with zero margins puts the painter's origin at the paper's corner, where the
    // pieces' millimetres are measured from.
    pageLayout.setMode(QPageLayout::FullPageMode);
    int fromPage = 1;
    int toPage = 0; // 0: to the end
    if (auto *printer = dynamic_cast<QPrinter *>(&device)) {
        printer->setFullPage(true);
        // A toPage below fromPage is raised to fromPage; for example, from 3 to 0 prints page 3
        // only.
        if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
            fromPage = printer->fromPage();
            toPage = std::max(printer->toPage(), fromPage);
        }
    }
    device.setPageLayout(pageLayout);

    QPainter painter;
    if (!painter.begin(&device))
        throw core::Error(QStringLiteral("Tisk nelze zahájit: tiskárna nebo soubor PDF nejsou dostupné."));
    int number = 0;
    int painted = 0;
    bool failed = false;
    // Counts every laid-out page and skips those before fromPage. It starts a device page before
    // each painted page except the first, and returns false once toPage is painted, which ends the
    // run.
    auto paintOne = [&](Page &page) {
        ++number;
        if (number < fromPage)
            return true;
        if (toPage > 0 && number > toPage)
            return false;
        if (painted > 0 && !device.newPage()) {
            failed = true;
            return false;
        }
        ++painted;
        paint(painter, page, m_pxPerMm);
        return toPage == 0 || number < toPage;
    };
    // Rolls and reports showing PageCount are laid out whole first and painted from m_pages; any
    // other report streams through run, keeping one page at a time.
    if (m_report.page.roll || needsPageCount(m_report.bands)) {
        layout(device);
        for (Page &page : m_pages) {
            if (!paintOne(page))
                break;
        }
    } else {
        run(device, paintOne);
    }
    // The painter is ended before throwing, so the device is not left open.
    if (failed) {
        painter.end();
        throw core::Error(QStringLiteral("Tisk se nepodařil: další stránku nelze začít."));
    }
    if (!painter.end())
        throw core::Error(QStringLiteral("Tisk se nepodařil: tiskárna nebo soubor PDF výstup nepřijaly."));
}

} // namespace kasolka::print::report
