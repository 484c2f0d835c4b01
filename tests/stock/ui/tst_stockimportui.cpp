/*
 * Tests the stock window's file import and file update actions end to end. Each function replaces
 * chooseImportFile with a lambda that returns the path of a temporary CSV file. The test company
 * answers the question box, and afterwards the test checks the cards table and the window's grid.
 * Every function builds its own StockWindow in Manage mode over the company opened in init. A No
 * answer is expected to leave zero cards, so every count below assumes the stock table starts
 * empty.
 */
#include "sale/ui/testcompany.h"

#include "widgets/tablegrid.h"
#include "stock/ui/stockwindow.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;
using stock::StockWindow;
using widgets::MessageBoxes;

namespace {

// A valid line of thirteen semicolon-separated fields. questionAndFileChoice writes it in UTF-8
// with a CRLF ending, and faultyLineNamesItself puts it before a faulty line so that a stored A1
// proves earlier lines are kept.
const QString kSoap = QStringLiteral("8594001234567;A1;Mýdlo;ks;10;11;12;13;14;0;5;1;20");

} // namespace

class TstStockImportUi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void questionAndFileChoice_data();
    void questionAndFileChoice();
    void importThenUpdate();
    void faultyLineNamesItself();

private:
    QString writeFile(const QByteArray &bytes);
    // Shorthand for the company's stock card table, which both actions write into and the window's
    // grid lists.
    data::Table &cards() const { return *m_company.data->TableSkladEET; }

    // Logs every message box the code under test shows in shown, and answers question boxes with
    // the value of answer.
    test::TestCompany m_company;
    // One directory for the whole run; it holds every file that writeFile creates.
    QTemporaryDir m_files;
};

void TstStockImportUi::init()
{
    // QtTest calls init before each test function and cleanup after it, so each function works on
    // a newly opened company.
    m_company.open();
}

void TstStockImportUi::cleanup()
{
    m_company.close();
}

QString TstStockImportUi::writeFile(const QByteArray &bytes)
{
    // The counter is static and the directory lives as long as the test object, so each call gets
    // a new name (karty1.csv, karty2.csv, ...) and never overwrites an earlier file.
    static int n = 0;
    const QString name = m_files.filePath(QStringLiteral("karty%1.csv").arg(++n));
    QFile file(name);
    // If the file cannot be created, the path comes back empty, which the window receives as no
    // choice.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    // QFile closes on destruction, so the bytes are on disk by the time the window opens the
    // returned path.
    return name;
}

void TstStockImportUi::questionAndFileChoice_data()
{
    // update selects Aktualizace instead of Import; yes is the answer to the question; chosen says
    // whether the file choice returns a path; question is the exact text expected; cards is the
    // record count afterwards.
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("question");
    QTest::addColumn<qint64>("cards");
    const QString import = QStringLiteral("Funkce načte skladové karty podle zadaného souboru. Mám pokračovat?");
    const QString update =
        QStringLiteral("Funkce aktualizuje stavy na skladě a prodejní ceny podle zadaného souboru. Mám pokračovat?");
    // Only Yes followed by a chosen file reads the line, giving one card; the other rows must
    // leave the table empty.
    QTest::newRow("import, No") << false << false << true << import << qint64(0);
    QTest::newRow("import, file choice cancelled") << false << true << false << import << qint64(0);
    QTest::newRow("import, file chosen") << false << true << true << import << qint64(1);
    QTest::newRow("update, No") << true << false << true << update << qint64(0);
    QTest::newRow("update, file chosen") << true << true << true << update << qint64(1);
}

void TstStockImportUi::questionAndFileChoice()
{
    QFETCH(bool, update);
    QFETCH(bool, yes);
    QFETCH(bool, chosen);
    QFETCH(QString, question);
    QFETCH(qint64, cards);
    const QString file = writeFile(kSoap.toUtf8() + "\r\n");
    StockWindow window(*m_company.data, StockWindow::Mode::Manage);
    int asked = 0;
    window.chooseImportFile = [&] {
        ++asked;
        return chosen ? file : QString();
    };
    m_company.answer = yes;
    (update ? window.actAktualizace : window.actImport)->trigger();
    // Exactly one box, the question, is shown: neither a cancelled choice nor a finished import
    // adds a message.
    QCOMPARE(m_company.shown.size(), 1);
    QCOMPARE(m_company.shown[0].kind, MessageBoxes::Kind::Question);
    QCOMPARE(m_company.shown[0].text, question);
    // The file choice is asked for only after Yes, so No leaves asked at 0.
    QCOMPARE(asked, yes ? 1 : 0);
    QCOMPARE(this->cards().recordCount(), cards);
    // The grid must show as many rows as the table holds records right after the action.
    QCOMPARE(window.GridSklad->tableModel()->rowCount(), int(cards));
    window.reject();
}

void TstStockImportUi::importThenUpdate()
{
    StockWindow window(*m_company.data, StockWindow::Mode::Manage);
    // A Windows-1250 file, as the files of other programs come.
    window.chooseImportFile = [this] { return writeFile("8594001234567;A1;M\xFD" "dlo;ks;10;11;12;13;14;0;5;1;20\r\n"); };
    // Importing the same line twice must still leave one card with stock 5, so a repeated import
    // neither duplicates the card nor raises its stock.
    window.actImport->trigger();
    window.actImport->trigger();
    QCOMPARE(cards().recordCount(), qint64(1));
    // The name read from the single non-UTF-8 byte must equal the UTF-8 literal, so the import has
    // to recognise the file's encoding.
    QCOMPARE(cards().asString(QStringLiteral("Nazev")), QStringLiteral("Mýdlo"));
    QCOMPARE(cards().asFloat(QStringLiteral("NaSkl")), 5.0);
    QCOMPARE(cards().asString(QStringLiteral("Typ")), QStringLiteral("A Základní sazba"));

    // This file is UTF-8 with a bare LF ending, so both encodings and both line endings must be
    // accepted.
    window.chooseImportFile = [this] { return writeFile("8594001234567;A1;Mýdlo;ks;20;21;22;23;24;0;5;1;20\n"); };
    window.actAktualizace->trigger();
    QCOMPARE(cards().recordCount(), qint64(1));
    // Stock rises from 5 to 10 although the line repeats the same trailing fields, so an update
    // adds to the stock, while the fifth price is replaced with 24.
    QCOMPARE(cards().asFloat(QStringLiteral("NaSkl")), 10.0);
    // Three boxes were shown: the two import questions and the update question.
    QCOMPARE(cards().asFloat(QStringLiteral("ProdCena5")), 24.0);
    // Only the questions were shown: no message at the end.
    QCOMPARE(m_company.shown.size(), 3);
    window.reject();
}

void TstStockImportUi::faultyLineNamesItself()
{
    StockWindow window(*m_company.data, StockWindow::Mode::Manage);
    window.chooseImportFile = [this] {
        // The second line has twelve fields, one fewer than kSoap, and a valid third line follows
        // it.
        return writeFile(kSoap.toUtf8() + "\n"
                         + "8594001234568;A2;Olej;l;10;11;12;13;14;0;5;1\n"
                         + "8594001234569;A3;Sůl;kg;10;11;12;13;14;0;5;1;20\n");
    };
    window.actImport->trigger();
    QCOMPARE(m_company.shown.size(), 2);
    QCOMPARE(m_company.shown[1].kind, MessageBoxes::Kind::Error);
    QVERIFY2(m_company.shown[1].text.startsWith(QStringLiteral("Řádek 2, pole 13")), qPrintable(m_company.shown[1].text));
    // The line before it stays stored and the list shows it.
    QCOMPARE(cards().recordCount(), qint64(1));
    QCOMPARE(window.GridSklad->tableModel()->rowCount(), 1);
    // A1 is the only card; the third line, though valid, was not stored, so the import stops at
    // the faulty line.
    QCOMPARE(cards().asString(QStringLiteral("Cislo")), QStringLiteral("A1"));
    window.reject();
}

QTEST_MAIN(TstStockImportUi)
#include "tst_stockimportui.moc"
