#pragma once

#include "print/report/report.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QStringList>

#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace kasolka::print::report {

// Lays a declared report out on pages and paints it on a paged device (a
// QPrinter, a QPdfWriter). Bands are kept whole: a band that does not fit
// the rest of the page starts a new one, below the page header.
//
// The report, its rows and the device must outlive the engine. Not
// thread-safe (fonts are measured on the device).
class ReportEngine
{
public:
    // One painted piece of a page, in millimetres from the paper's corner.
    struct Piece
    {
        bool line = false;
        QPointF pos;      // a text's top left, a line's start
        double width = 0; // a line's length
        QString text;
        Font font;
    };
    struct Page
    {
        std::vector<Piece> pieces;
        double used = 0; // mm from the paper's top to the end of the last band
    };

    explicit ReportEngine(const Report &report);

    // Lays the report out with the fonts measured at the device's
    // resolution. A roll report gets one page ending where the report ends.
    const std::vector<Page> &layout(const QPaintDevice &device);
    // The paper the report is painted on: the declared paper, or for a
    // roll its width and the height its contents need.
    QSizeF paperSize(const QPaintDevice &device);

    // Sets the device's paper and zero margins, lays out and paints every
    // page (on a QPrinter with a page range, fromPage() to toPage() only).
    // A report that neither counts its pages nor is a roll is painted page
    // by page as it is laid out, so memory stays flat however many rows it
    // has. Throws core::Error (Czech) when the device cannot be painted on
    // (a PDF file that cannot be written, a printer that refused).
    void print(QPagedPaintDevice &device);

    // Lays the report out up to its page `index` (from 0) and returns that
    // page, keeping no other; `last` tells whether it is the report's last,
    // `shown` which page it is (an index past the end gives the last page).
    // For a preview of one page at a time: the pages before it are laid
    // out again, never kept.
    Page pageAt(const QPaintDevice &device, int index, bool *last = nullptr, int *shown = nullptr);

    // Paints one laid-out page with the painter, pxPerMm device pixels to
    // a millimetre.
    static void paint(QPainter &painter, const Page &page, double pxPerMm);

    // The font a report draws in: Arial's metrics (Liberation Sans where
    // Arial is not installed) at the given size.
    static QFont qfont(const Font &font);
    // Word-wraps the text to lines no wider than width (device units); a
    // word wider than the box is broken between characters, never cut.
    static QStringList wrap(const QString &text, const QFontMetricsF &metrics, double width);

private:
    struct Measured;
    Measured measure(const Band &band, const Rows *rows, int row, int page);
    QString valueText(const Element &e, const Rows *rows, int row, int page) const;
    void place(const Band &band, const Rows *rows, int row);
    void walk(const Band &band, const Rows *rows, int row);
    void collect(const std::vector<Band> &bands);
    void newPage();
    // Lays out from the first page; with a sink, each page is handed to it
    // when it is complete and dropped. The sink returns false to stop.
    void run(const QPaintDevice &device, const std::function<bool(Page &)> &sink);
    bool stopped() const { return m_stop; }
    double pageBottom() const;
    const QFontMetricsF &metrics(const Font &font);

    const Report &m_report;
    const QPaintDevice *m_device = nullptr;
    double m_pxPerMm = 1;
    std::vector<Page> m_pages;
    std::function<bool(Page &)> m_sink;
    bool m_stop = false;       // the sink wants no more pages
    int m_pageNumber = 0;      // of the page being laid out, from 1
    double m_y = 0;            // mm, the next band's top
    double m_contentTop = 0;   // mm, below the page header
    int m_pageCount = 0;       // of the pass before, for PageCount
    QStringList m_sumFields;
    bool m_needsPageCount = false;
    QHash<QString, std::int64_t> m_sums; // Money ticks
    QHash<int, QFontMetricsF> m_metrics;  // by size and weight, for m_device
};

} // namespace kasolka::print::report
