/*
 * Shows a report either straight through the print dialog or in a modal preview window that lays
 * out one page at a time. The preview keeps a ReportEngine and a 1×1 monochrome image set to 1200
 * dpi as its layout device, so pages are measured at printer resolution. Each page asked for is
 * laid out by pageAt and then painted, scaled to 96 dpi, into a white image. Both paths print
 * through printWithDialog, which uses fresh tLumoPrinterSettings.
 */
#include "print/ui/reportpreview.h"

#include "core/error.h"
#include "print/printersettings.h"
#include "print/report/reportengine.h"
#include "print/reportprinting.h"
#include "print/ui/printerchoice.h"
#include "widgets/messageboxes.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include <climits>

namespace kasolka::print {

namespace {

// Pages are laid out at a printer's resolution and shown at the screen's.
constexpr double kLayoutDpi = 1200;
constexpr double kShownDpi = 96;

void printWithDialog(QWidget *parent, const report::Report &report, const QString &title)
{
    // This is checked first so that a system without printers gets this message; Choose would only
    // return false.
    if (!tLumoPrinterSettings::printerAvailable()) {
        widgets::MessageBoxes::error(parent, noPrinterForReportText());
        return;
    }
    tLumoPrinterSettings settings;
    if (!Choose(parent, settings))
        return;
    // If PrintReport throws core::Error, the first restore is skipped, so the handler restores the
    // cursor before the message box.
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        PrintReport(report, settings, title);
        QApplication::restoreOverrideCursor();
    } catch (const core::Error &e) {
        QApplication::restoreOverrideCursor();
        widgets::MessageBoxes::error(parent, e.message());
    }
}

class ReportPreviewDialog : public QDialog
{
public:
    ReportPreviewDialog(QWidget *parent, const report::Report &report, const QString &title)
        : QDialog(parent)
        , m_report(report)
        , m_title(title)
        , m_engine(report)
        , m_device(1, 1, QImage::Format_Mono)
    {
        setWindowTitle(QStringLiteral("Náhled – ") + title);
        // Dots per metre from dots per inch: 1200 / 0.0254 ≈ 47244.
        m_device.setDotsPerMeterX(qRound(kLayoutDpi / 0.0254));
        m_device.setDotsPerMeterY(qRound(kLayoutDpi / 0.0254));
        auto *layout = new QVBoxLayout(this);
        auto *bar = new QToolBar(this);
        bar->addAction(QStringLiteral("Tisk…"), this, [this] { printWithDialog(this, m_report, m_title); });
        bar->addSeparator();
        bar->addAction(QStringLiteral("První"), this, [this] { show(0); });
        bar->addAction(QStringLiteral("Předchozí"), this, [this] { show(std::max(0, m_index - 1)); });
        // At the last page, Next asks for the same index again. Last asks for INT_MAX and relies
        // on the engine to stop at the real last page.
        bar->addAction(QStringLiteral("Další"), this, [this] { show(m_last ? m_index : m_index + 1); });
        bar->addAction(QStringLiteral("Poslední"), this, [this] { show(INT_MAX); });
        bar->addSeparator();
        m_pageLabel = new QLabel(bar);
        bar->addWidget(m_pageLabel);
        layout->addWidget(bar);
        auto *scroll = new QScrollArea(this);
        scroll->setAlignment(Qt::AlignHCenter);
        scroll->setBackgroundRole(QPalette::Dark);
        m_page = new QLabel(scroll);
        scroll->setWidget(m_page);
        layout->addWidget(scroll);
        const QSizeF paper = report.page.paper;
        // The paper width at screen resolution plus room for the window frame: a landscape width
        // of 297 mm gives 297 / 25.4 × 96 ≈ 1122, plus 60 = 1182 px.
        resize(int(paper.width() / 25.4 * kShownDpi) + 60, 800);
        show(0);
    }

private:
    void show(int index)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            bool last = false;
            int reached = 0;
            const report::ReportEngine::Page page = m_engine.pageAt(m_device, index, &last, &reached);
            // m_index takes the index the engine reached, not the one asked for, so INT_MAX from
            // Last becomes the real last page number.
            m_index = reached;
            m_last = last;
            // Millimetres to screen pixels: 96 / 25.4 ≈ 3.78 px per mm, so an A4 page of 210 × 297
            // mm gives a 793 × 1122 image.
            const double k = kShownDpi / 25.4;
            const QSizeF paper = m_report.page.paper;
            QImage image(int(paper.width() * k), int(paper.height() * k), QImage::Format_RGB32);
            image.setDotsPerMeterX(qRound(kShownDpi / 0.0254));
            image.setDotsPerMeterY(qRound(kShownDpi / 0.0254));
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            report::ReportEngine::paint(painter, page, k);
            painter.end();
            m_page->setPixmap(QPixmap::fromImage(image));
            m_page->resize(image.size());
            m_pageLabel->setText(QStringLiteral("Strana %1%2").arg(m_index + 1).arg(m_last ? QStringLiteral(" (poslední)") : QString()));
        } catch (const core::Error &e) {
            // On an error, the page and label shown before stay as they were.
            QApplication::restoreOverrideCursor();
            widgets::MessageBoxes::error(this, e.message());
            return;
        }
        QApplication::restoreOverrideCursor();
    }

    // This is held by reference, so the report passed to ShowReport must outlive the dialog.
    const report::Report &m_report;
    QString m_title;
    report::ReportEngine m_engine;
    QImage m_device;
    QLabel *m_page = nullptr;
    QLabel *m_pageLabel = nullptr;
    int m_index = 0;
    bool m_last = false;
};

} // namespace

void ShowReport(QWidget *parent, const report::Report &report, const QString &title, bool preview)
{
    if (!preview) {
        printWithDialog(parent, report, title);
        return;
    }
    ReportPreviewDialog dialog(parent, report, title);
    dialog.exec();
}

} // namespace kasolka::print
