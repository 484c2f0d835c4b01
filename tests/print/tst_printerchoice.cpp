#include "print/ui/printerchoice.h"
#include "print/cupsserver.h"
#include "print/printersettings.h"
#include "widgets/messageboxes.h"

#include <QApplication>
#include <QComboBox>
#include <QPrintDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kasolka;
using print::tLumoPrinterSettings;
using widgets::MessageBoxes;

// The receipt printer dialogs on a CUPS server of the test's own, driven
// as the cashier would: the printer picked in the list, copies and pages
// typed, OK or Cancel.
class TstPrinterChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noPrinterNoDialog_data();
    void noPrinterNoDialog();
    void chooseTakesPrinterCopiesAndPages();
    void chooseCancelledKeepsEverything_data();
    void chooseCancelledKeepsEverything();
    void textPrinterSetupTakesPrinterAndCopies_data();
    void textPrinterSetupTakesPrinterAndCopies();
    void textPrinterSetupReplacesAGonePrinter();
    void otherModesDoNothing();
    void questionAtStart();

private:
    // What the cashier does in the dialog that opens next in this case; the
    // dialogs seen are counted.
    using Action = std::function<void(QPrintDialog *)>;
    void whenDialogOpens(Action action)
    {
        const int test = m_test;
        QTimer::singleShot(20, this, [this, action, test] {
            if (test != m_test)
                return;
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                // Not open yet: look again once it is.
                whenDialogOpens(action);
                return;
            }
            ++m_dialogs;
            action(dialog);
        });
    }
    static void pick(QPrintDialog *dialog, const QString &printer, int copies)
    {
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        QVERIFY(printers);
        printers->setCurrentIndex(printers->findText(printer));
        QCOMPARE(printers->currentText(), printer);
        auto *copiesBox = dialog->findChild<QSpinBox *>(QStringLiteral("copies"));
        QVERIFY(copiesBox);
        copiesBox->setValue(copies);
    }
    void setUpQueues()
    {
        QVERIFY(m_cups.addQueue(m_cups.queueName()));
        QVERIFY(m_cups.addQueue(QStringLiteral("Bufet")));
        QVERIFY(m_cups.setDefault(m_cups.queueName()));
    }

    testing::CupsServer m_cups;
    int m_test = 0; // which case a waiting action belongs to
    int m_dialogs = 0;
    QStringList m_messages;
};

void TstPrinterChoice::initTestCase()
{
    if (!m_cups.start(false))
        QSKIP(qPrintable(QStringLiteral("CUPS cannot run here: ") + m_cups.errorString()));
}

void TstPrinterChoice::init()
{
    m_cups.removeAllQueues();
    m_dialogs = 0;
    m_messages.clear();
    MessageBoxes::setResponder([this](MessageBoxes::Kind, const QString &, const QString &text, QString *) {
        m_messages << text;
        return true;
    });
}

void TstPrinterChoice::cleanup()
{
    MessageBoxes::setResponder({});
    ++m_test;
    // A dialog a failed case left open must not answer the next one.
    while (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
}

// Without a printer no dialog opens and nothing changes; the menu's choice
// tells the cashier why nothing happens.
void TstPrinterChoice::noPrinterNoDialog_data()
{
    QTest::addColumn<int>("tiskarna");
    QTest::newRow("page printer") << 0;
    QTest::newRow("text receipt printer") << 1;
    QTest::newRow("80 mm") << 2;
}

void TstPrinterChoice::noPrinterNoDialog()
{
    QFETCH(int, tiskarna);
    tLumoPrinterSettings settings;
    settings.setCopies(2);
    whenDialogOpens([](QPrintDialog *dialog) { dialog->reject(); });

    QCOMPARE(print::Choose(nullptr, settings), false);
    QCOMPARE(print::SetupPrinter(nullptr, settings), false);
    bool vybrat = false;
    QCOMPARE(print::ChooseReceiptPrinter(nullptr, settings, tiskarna, vybrat), false);
    QCOMPARE(vybrat, false);
    QCOMPARE(m_messages, QStringList{QStringLiteral("Není nainstalována žádná tiskárna, tiskárnu nelze vybrat.")});
    QCOMPARE(settings.printerIndex(), -1);
    QCOMPARE(settings.copies(), 2);
    QCOMPARE(m_dialogs, 0);
}

// OK in the print dialog: the printer picked, the copies and the pages
// typed become the settings, and the page layouts print with them from now
// on ("VybratTiskarnu" for the rest of the run).
void TstPrinterChoice::chooseTakesPrinterCopiesAndPages()
{
    setUpQueues();
    tLumoPrinterSettings settings;
    QCOMPARE(settings.printerName(), m_cups.queueName());
    whenDialogOpens([](QPrintDialog *dialog) {
        pick(dialog, QStringLiteral("Bufet"), 3);
        auto *range = dialog->findChild<QRadioButton *>(QStringLiteral("printRange"));
        auto *from = dialog->findChild<QSpinBox *>(QStringLiteral("from"));
        auto *to = dialog->findChild<QSpinBox *>(QStringLiteral("to"));
        QVERIFY(range && from && to);
        QVERIFY(range->isEnabled());
        range->setChecked(true);
        to->setValue(2);
        from->setValue(2);
        dialog->accept();
    });

    bool vybrat = false;
    QCOMPARE(print::ChooseReceiptPrinter(nullptr, settings, 2, vybrat), true);
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(vybrat, true);
    QCOMPARE(settings.printerName(), QStringLiteral("Bufet"));
    QCOMPARE(settings.copies(), 3);
    QCOMPARE(settings.firstPage(), 2);
    QCOMPARE(settings.lastPage(), 2);

    // The dialog opens again on what was chosen.
    whenDialogOpens([](QPrintDialog *dialog) {
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("printers"))->currentText(), QStringLiteral("Bufet"));
        QCOMPARE(dialog->findChild<QSpinBox *>(QStringLiteral("copies"))->value(), 3);
        dialog->findChild<QRadioButton *>(QStringLiteral("printAll"))->setChecked(true);
        dialog->accept();
    });
    QCOMPARE(print::Choose(nullptr, settings), true);
    QCOMPARE(settings.firstPage(), 0);
    QCOMPARE(settings.lastPage(), 0);
}

// Cancel keeps the earlier choice; the menu's choice for the page layouts
// still turns "VybratTiskarnu" on.
void TstPrinterChoice::chooseCancelledKeepsEverything_data()
{
    QTest::addColumn<int>("tiskarna");
    QTest::newRow("page printer") << 0;
    QTest::newRow("58 mm") << 3;
}

void TstPrinterChoice::chooseCancelledKeepsEverything()
{
    QFETCH(int, tiskarna);
    setUpQueues();
    tLumoPrinterSettings settings;
    settings.setCopies(2);
    settings.setPageRange(4, 5);
    whenDialogOpens([](QPrintDialog *dialog) {
        pick(dialog, QStringLiteral("Bufet"), 7);
        dialog->reject();
    });

    bool vybrat = false;
    QCOMPARE(print::ChooseReceiptPrinter(nullptr, settings, tiskarna, vybrat), false);
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(vybrat, true);
    QCOMPARE(settings.printerName(), m_cups.queueName());
    QCOMPARE(settings.copies(), 2);
    QCOMPARE(settings.firstPage(), 4);
    QCOMPARE(settings.lastPage(), 5);
}

// The text receipt printer's setup: OK takes the printer and copies;
// Cancel leaves the ones it opened with. "VybratTiskarnu" is not touched,
// the page range neither.
void TstPrinterChoice::textPrinterSetupTakesPrinterAndCopies_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<int>("copies");
    QTest::newRow("OK") << true << QStringLiteral("Bufet") << 4;
    QTest::newRow("Cancel") << false << QStringLiteral("KasolkaTest") << 2;
}

void TstPrinterChoice::textPrinterSetupTakesPrinterAndCopies()
{
    QFETCH(bool, ok);
    setUpQueues();
    tLumoPrinterSettings settings;
    settings.setCopies(2);
    settings.setPageRange(3, 3);
    whenDialogOpens([ok](QPrintDialog *dialog) {
        pick(dialog, QStringLiteral("Bufet"), 4);
        if (ok)
            dialog->accept();
        else
            dialog->reject();
    });

    bool vybrat = false;
    QCOMPARE(print::ChooseReceiptPrinter(nullptr, settings, 1, vybrat), ok);
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(vybrat, false);
    QTEST(settings.printerName(), "printer");
    QTEST(settings.copies(), "copies");
    QCOMPARE(settings.firstPage(), 3);
}

// The chosen printer was removed: the setup opens on the default printer,
// and that one is taken over even after Cancel.
void TstPrinterChoice::textPrinterSetupReplacesAGonePrinter()
{
    setUpQueues();
    tLumoPrinterSettings settings;
    settings.setPrinterName(QStringLiteral("Bufet"));
    QVERIFY(m_cups.removeQueue(QStringLiteral("Bufet")));
    whenDialogOpens([](QPrintDialog *dialog) { dialog->reject(); });

    bool vybrat = false;
    QCOMPARE(print::ChooseReceiptPrinter(nullptr, settings, 1, vybrat), false);
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(settings.printerName(), m_cups.queueName());
    QCOMPARE(settings.printerIndex(), 0);
}

void TstPrinterChoice::otherModesDoNothing()
{
    setUpQueues();
    tLumoPrinterSettings settings;
    bool vybrat = false;
    whenDialogOpens([](QPrintDialog *dialog) { dialog->reject(); });
    QCOMPARE(print::ChooseReceiptPrinter(nullptr, settings, 4, vybrat), false);
    print::AskForReceiptPrinterAtStart(nullptr, settings, -1, vybrat);
    QCOMPARE(vybrat, false);
    QCOMPARE(m_dialogs, 0);
    QCOMPARE(m_messages, QStringList());
}

// At start: the message first, then the print dialog.
void TstPrinterChoice::questionAtStart()
{
    setUpQueues();
    tLumoPrinterSettings settings;
    QStringList messagesBeforeDialog;
    whenDialogOpens([&](QPrintDialog *dialog) {
        messagesBeforeDialog = m_messages;
        pick(dialog, QStringLiteral("Bufet"), 1);
        dialog->accept();
    });
    bool vybrat = true;
    print::AskForReceiptPrinterAtStart(nullptr, settings, 0, vybrat);
    QCOMPARE(messagesBeforeDialog,
             QStringList{QStringLiteral("Nyní vyberte tiskárnu, na kterou se budou tisknout paragony.")});
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(settings.printerName(), QStringLiteral("Bufet"));
    QCOMPARE(vybrat, true);
}

QTEST_MAIN(TstPrinterChoice)
#include "tst_printerchoice.moc"
