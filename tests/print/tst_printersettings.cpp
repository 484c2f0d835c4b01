#include "print/printersettings.h"
#include "core/error.h"
#include "print/cupsserver.h"

#include <QPainter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTest>

using namespace kasolka;
using print::tLumoPrinterSettings;

// The receipt printer settings against a CUPS server of the test's own:
// each case sets up the queues it needs, so "the system's printers" are
// exactly those.
class TstPrinterSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void noPrinterSaysSoWhenPrinting();
    void printerKeptByNameWhenTheListMoves();
    void goneIsReportedByName();
    void refreshTakesTheDefaultElseTheFirst();
    void copiesAndSourceApplied_data();
    void copiesAndSourceApplied();
    void binsOfSources_data();
    void binsOfSources();
    void pageRangeNeverLimitsAReceipt();
    void choiceTakenOver_data();
    void choiceTakenOver();
    void receiptPrintedThroughCups();

private:
    // The message applyTo throws, or an empty text.
    static QString applyError(const tLumoPrinterSettings &settings)
    {
        QPrinter printer;
        try {
            settings.applyTo(printer);
        } catch (const core::Error &e) {
            return e.message();
        }
        return {};
    }

    testing::CupsServer m_cups;
};

void TstPrinterSettings::initTestCase()
{
    if (!m_cups.start(false))
        QSKIP(qPrintable(QStringLiteral("CUPS cannot run here: ") + m_cups.errorString()));
}

void TstPrinterSettings::init()
{
    m_cups.removeAllQueues();
    QVERIFY2(m_cups.queues().isEmpty(), qPrintable(m_cups.errorString()));
}

// A till without any printer: nothing is chosen, and a receipt is refused
// with a Czech message rather than printed into nowhere.
void TstPrinterSettings::noPrinterSaysSoWhenPrinting()
{
    tLumoPrinterSettings settings;
    QCOMPARE(tLumoPrinterSettings::printerAvailable(), false);
    QCOMPARE(settings.printerIndex(), -1);
    QCOMPARE(settings.printerName(), QString());
    QCOMPARE(applyError(settings), QStringLiteral("Není nainstalována žádná tiskárna, účtenku nelze vytisknout."));
    QPrinter printer;
    QCOMPARE(settings.prepareChoice(printer), false);

    // A printer installed later is used without a restart.
    QVERIFY2(m_cups.addQueue(m_cups.queueName()), qPrintable(m_cups.errorString()));
    QCOMPARE(applyError(settings), QString());
}

// A queue added in front of the chosen one moves its position in the list;
// the receipts still go to the printer the shopkeeper chose.
void TstPrinterSettings::printerKeptByNameWhenTheListMoves()
{
    QVERIFY(m_cups.addQueue(m_cups.queueName()));
    QVERIFY(m_cups.setDefault(m_cups.queueName()));
    tLumoPrinterSettings settings;
    QCOMPARE(settings.printerName(), m_cups.queueName());
    QCOMPARE(settings.printerIndex(), 0);

    QVERIFY(m_cups.addQueue(QStringLiteral("Archiv")));
    QVERIFY(m_cups.setDefault(QStringLiteral("Archiv")));
    QCOMPARE(QPrinterInfo::availablePrinterNames().indexOf(QStringLiteral("Archiv")), 0);
    QCOMPARE(settings.printerIndex(), 1);
    QPrinter printer;
    settings.applyTo(printer);
    QCOMPARE(printer.printerName(), m_cups.queueName());
}

// A printer removed from the system after it was chosen: printing names it
// instead of sending the receipt to some other printer; the dialogs open on
// the default printer.
void TstPrinterSettings::goneIsReportedByName()
{
    QVERIFY(m_cups.addQueue(m_cups.queueName()));
    QVERIFY(m_cups.addQueue(QStringLiteral("Sklad")));
    QVERIFY(m_cups.setDefault(QStringLiteral("Sklad")));
    tLumoPrinterSettings settings;
    settings.setPrinterName(m_cups.queueName());
    QVERIFY(m_cups.removeQueue(m_cups.queueName()));

    QCOMPARE(settings.printerIndex(), -1);
    QCOMPARE(applyError(settings), tLumoPrinterSettings::printerGoneText(m_cups.queueName()));
    QVERIFY(applyError(settings).contains(QStringLiteral("„KasolkaTest“")));
    QCOMPARE(settings.printerName(), m_cups.queueName());

    QPrinter printer;
    QVERIFY(settings.prepareChoice(printer));
    QCOMPARE(printer.printerName(), QStringLiteral("Sklad"));
}

void TstPrinterSettings::refreshTakesTheDefaultElseTheFirst()
{
    QVERIFY(m_cups.addQueue(QStringLiteral("Bufet")));
    QVERIFY(m_cups.addQueue(QStringLiteral("Archiv")));
    tLumoPrinterSettings settings;
    QCOMPARE(settings.printerName(), QStringLiteral("Archiv"));

    QVERIFY(m_cups.setDefault(QStringLiteral("Bufet")));
    settings.setCopies(3);
    settings.refresh();
    QCOMPARE(settings.printerName(), QStringLiteral("Bufet"));
    QCOMPARE(settings.printerIndex(), 1);
    QCOMPARE(settings.copies(), 3);
}

void TstPrinterSettings::copiesAndSourceApplied_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("bin");
    QTest::addColumn<int>("expectedCopies");
    QTest::addColumn<QPrinter::PaperSource>("source");

    QTest::newRow("one, first source") << 1 << 0 << 1 << QPrinter::OnlyOne;
    QTest::newRow("two, lower") << 2 << 2 << 2 << QPrinter::Lower;
    QTest::newRow("five, cassette") << 5 << 12 << 5 << QPrinter::Cassette;
    QTest::newRow("none is one, tractor") << 0 << 8 << 1 << QPrinter::Tractor;
    QTest::newRow("bin beyond the list") << 1 << 40 << 1 << QPrinter::OnlyOne;
}

void TstPrinterSettings::copiesAndSourceApplied()
{
    QFETCH(int, copies);
    QFETCH(int, bin);
    QVERIFY(m_cups.addQueue(m_cups.queueName()));
    tLumoPrinterSettings settings;
    settings.setCopies(copies);
    settings.setOutputBin(bin);

    // A printer left printing to a file goes back to the printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir::temp().filePath(QStringLiteral("kasolka-not-written.pdf")));
    settings.applyTo(printer);
    QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
    QCOMPARE(printer.outputFileName(), QString());
    QCOMPARE(printer.printerName(), m_cups.queueName());
    QTEST(printer.copyCount(), "expectedCopies");
    QTEST(printer.paperSource(), "source");
}

// The report layouts number the paper sources as Windows did; a printer's
// source comes back as the same bin.
void TstPrinterSettings::binsOfSources_data()
{
    QTest::addColumn<QPrinter::PaperSource>("source");
    QTest::addColumn<int>("bin");

    QTest::newRow("only one") << QPrinter::OnlyOne << 0;
    QTest::newRow("lower") << QPrinter::Lower << 2;
    QTest::newRow("manual") << QPrinter::Manual << 4;
    QTest::newRow("automatic") << QPrinter::Auto << 7;
    QTest::newRow("large capacity") << QPrinter::LargeCapacity << 11;
    QTest::newRow("cassette") << QPrinter::Cassette << 12;
    QTest::newRow("form source: not in the list") << QPrinter::FormSource << 0;
    QTest::newRow("custom: not in the list") << QPrinter::CustomSource << 0;
}

void TstPrinterSettings::binsOfSources()
{
    QFETCH(QPrinter::PaperSource, source);
    QFETCH(int, bin);
    QCOMPARE(tLumoPrinterSettings::binOfSource(source), bin);
    if (bin > 0)
        QCOMPARE(tLumoPrinterSettings::sourceOfBin(bin), source);
}

// Pages 2–2 chosen once for a report: a one-page receipt printed later
// still prints its page. Only a report asks for the chosen pages.
void TstPrinterSettings::pageRangeNeverLimitsAReceipt()
{
    QVERIFY(m_cups.addQueue(m_cups.queueName()));
    tLumoPrinterSettings settings;
    settings.setPageRange(2, 2);

    QPrinter receipt;
    receipt.setPrintRange(QPrinter::PageRange);
    receipt.setFromTo(3, 4);
    settings.applyTo(receipt);
    QCOMPARE(receipt.printRange(), QPrinter::AllPages);
    QCOMPARE(receipt.fromPage(), 0);
    QCOMPARE(receipt.toPage(), 0);

    QPrinter report;
    settings.applyTo(report, tLumoPrinterSettings::Pages::Chosen);
    QCOMPARE(report.printRange(), QPrinter::PageRange);
    QCOMPARE(report.fromPage(), 2);
    QCOMPARE(report.toPage(), 2);
    QCOMPARE(settings.firstPage(), 2);
    QCOMPARE(settings.lastPage(), 2);

    // From page 3 on.
    settings.setPageRange(3, 0);
    settings.applyTo(report, tLumoPrinterSettings::Pages::Chosen);
    QCOMPARE(report.fromPage(), 3);
    QCOMPARE(report.toPage(), 9999);
}

// What a print dialog leaves on its printer becomes the settings.
void TstPrinterSettings::choiceTakenOver_data()
{
    QTest::addColumn<QPrinter::PrintRange>("range");
    QTest::addColumn<bool>("withPages");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");

    QTest::newRow("pages 3 to 5") << QPrinter::PageRange << true << 3 << 5;
    QTest::newRow("all pages") << QPrinter::AllPages << true << 0 << 0;
    QTest::newRow("selection is all") << QPrinter::Selection << true << 0 << 0;
    QTest::newRow("setup keeps the pages") << QPrinter::PageRange << false << 7 << 8;
}

void TstPrinterSettings::choiceTakenOver()
{
    QFETCH(QPrinter::PrintRange, range);
    QFETCH(bool, withPages);
    QVERIFY(m_cups.addQueue(m_cups.queueName()));
    QVERIFY(m_cups.addQueue(QStringLiteral("Bufet")));
    QVERIFY(m_cups.setDefault(m_cups.queueName()));
    tLumoPrinterSettings settings;
    settings.setPageRange(7, 8);

    QPrinter printer;
    QVERIFY(settings.prepareChoice(printer));
    QCOMPARE(printer.fromPage(), 7);
    printer.setPrinterName(QStringLiteral("Bufet"));
    printer.setCopyCount(4);
    printer.setPaperSource(QPrinter::Manual);
    printer.setPrintRange(range);
    printer.setFromTo(3, 5);
    settings.takeChoice(printer, withPages);

    QCOMPARE(settings.printerName(), QStringLiteral("Bufet"));
    QCOMPARE(settings.copies(), 4);
    QCOMPARE(settings.outputBin(), 4);
    QTEST(settings.firstPage(), "first");
    QTEST(settings.lastPage(), "last");
}

// The whole way through CUPS: the queue is listed, chosen, and a page
// painted on a printer configured by the settings comes out of the queue
// with its text and two copies, although pages 2–2 were chosen before.
void TstPrinterSettings::receiptPrintedThroughCups()
{
    QVERIFY(m_cups.addQueue(QStringLiteral("Archiv")));
    QVERIFY(m_cups.addQueue(m_cups.queueName()));
    QVERIFY(m_cups.setDefault(m_cups.queueName()));
    QVERIFY(QPrinterInfo::availablePrinterNames().contains(m_cups.queueName()));

    tLumoPrinterSettings settings;
    QCOMPARE(settings.printerName(), m_cups.queueName());
    settings.setCopies(2);
    settings.setPageRange(2, 2);

    const qsizetype before = m_cups.jobs().size();
    QPrinter printer(QPrinter::HighResolution);
    settings.applyTo(printer);
    printer.setDocName(QStringLiteral("Účtenka 2024000042"));
    QPainter painter;
    QVERIFY(painter.begin(&printer));
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    painter.drawText(QPointF(300, 300), QStringLiteral("Zjednodušený daňový doklad č.: 2024000042"));
    QVERIFY(painter.end());

    QVERIFY2(m_cups.waitForJobs(int(before) + 1), qPrintable(m_cups.log()));
    const testing::CupsServer::Job job = m_cups.jobs().last();
    QCOMPARE(job.queue, m_cups.queueName());
    QCOMPARE(job.copies, 2);
    QCOMPARE(job.title, QStringLiteral("Účtenka 2024000042"));

    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), job.file,
                                                   QStringLiteral("-")});
    QVERIFY(pdftotext.waitForFinished());
    QCOMPARE(pdftotext.exitCode(), 0);
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("Zjednodušený daňový doklad č.: 2024000042")), qPrintable(text));
}

// Painting on a printer needs fonts: a QGuiApplication.
QTEST_MAIN(TstPrinterSettings)
#include "tst_printersettings.moc"
