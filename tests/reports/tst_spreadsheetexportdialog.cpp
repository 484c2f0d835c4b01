/*
 * Tests SpreadsheetExportDialog::exportTable over a TableGrid that shows the sales table, with
 * message boxes, file opening and the save dialog replaced by recorders. init adds 300 sales, puts
 * the grid on the 150th and installs the fakes. cleanup removes them together with the grid, the
 * company and any TMPDIR the fail case set. outcomes runs four cases and checks the returned file,
 * the errors shown, that the progress dialog and override cursor are gone, and that the grid still
 * follows the table. A second test covers a machine with no program for .xlsx files.
 */
#include "../data/companyfixture.h"
#include "xlsxreader.h"

#include "data/tdataeet.h"
#include "reports/ui/spreadsheetexportdialog.h"
#include "widgets/messageboxes.h"
#include "widgets/tablegrid.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kasolka;
using reports::SpreadsheetExportDialog;
using widgets::MessageBoxes;

// The export as the windows run it, over a list of the table: the list
// keeps its row and follows the table after every outcome.
class TstSpreadsheetExportDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void outcomes_data();
    void outcomes();
    void noProgramOffersToKeepTheFile();

private:
    // One message box the responder was asked to show: its kind and text.
    struct Shown
    {
        MessageBoxes::Kind kind;
        QString text;
    };
    testing::CompanyFixture m_company;
    std::unique_ptr<widgets::TableGrid> m_grid;
    QList<Shown> m_shown;
    QStringList m_opened;
    // What the replaced openFile reports, i.e. whether a program opened the file.
    bool m_programThere = true;
    // The path the replaced save dialog returns.
    QString m_saveAs;
    QTemporaryDir m_out;
};

void TstSpreadsheetExportDialog::init()
{
    m_company.open();
    data::Table *t = m_company.data->TableEET;
    for (int i = 1; i <= 300; ++i) {
        t->append();
        t->setValue(QStringLiteral("Cislo"), QString::number(i));
        // Sale i is dated i minutes after 8:00, so date order and number order agree.
        t->setValue(QStringLiteral("Datum"), QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addSecs(i * 60));
        t->setValue(QStringLiteral("Text"), QStringLiteral("Tržba %1").arg(i));
        t->setValue(QStringLiteral("Celkem"), i * 1.5);
        t->post();
    }
    m_grid = std::make_unique<widgets::TableGrid>(
        t, QList<data::TableModel::Column>{{QStringLiteral("Cislo"), {}}, {QStringLiteral("Datum"), {}}});
    m_grid->resize(400, 300);
    m_grid->show();
    QVERIFY(t->locate(QStringLiteral("Cislo"), QStringLiteral("150")));
    QCoreApplication::processEvents();
    // Zero-based grid row 149 is sale "150".
    QCOMPARE(m_grid->currentIndex().row(), 149);

    m_shown.clear();
    m_opened.clear();
    m_programThere = true;
    m_saveAs.clear();
    MessageBoxes::setResponder([this](MessageBoxes::Kind kind, const QString &, const QString &text, QString *) {
        m_shown.append({kind, text});
        // Answers every box as accepted and records it.
        return true;
    });
    SpreadsheetExportDialog::openFile = [this](const QString &file) {
        m_opened << file;
        return m_programThere;
    };
    SpreadsheetExportDialog::chooseSaveFile = [this](QWidget *, const QString &) { return m_saveAs; };
}

void TstSpreadsheetExportDialog::cleanup()
{
    MessageBoxes::setResponder({});
    m_grid.reset();
    m_company.close();
    // Undoes the TMPDIR set by the "fail" case, so later tests use the normal temporary folder.
    qunsetenv("TMPDIR");
}

void TstSpreadsheetExportDialog::outcomes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message"); // the error shown; empty: none
    QTest::addColumn<bool>("opened");

    QTest::newRow("written and opened") << "write" << QString() << true;
    QTest::newRow("stopped") << "stop" << QString() << false;
    QTest::newRow("temporary folder not writable") << "fail" << QStringLiteral("V dočasné složce") << false;
    QTest::newRow("nothing to export") << "empty" << QStringLiteral("Není co exportovat") << false;
}

void TstSpreadsheetExportDialog::outcomes()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    QFETCH(bool, opened);

    data::Table &sales = *m_company.data->TableEET;
    if (how == u"stop") {
        // "Stop" pressed as soon as the export asks the window for events.
        QTimer::singleShot(0, m_grid.get(), [this] {
            auto *progress = m_grid->findChild<SpreadsheetExportDialog *>();
            QVERIFY(progress);
            progress->cancel();
        });
    } else if (how == u"fail") {
        // A folder nobody may create anything in, not even the superuser.
        qputenv("TMPDIR", "/proc");
    } else if (how == u"empty") {
        // No sale has the number "none", so the list is empty.
        sales.setFilter(QStringLiteral("\"Cislo\" = ?"), {QStringLiteral("none")});
        sales.setFiltered(true);
    }
    const QVariant key = sales.key();
    const int row = m_grid->currentIndex().row();

    const QString file =
        SpreadsheetExportDialog::exportTable(m_grid.get(), sales, QStringLiteral("Přehled tržeb"), {});

    QCOMPARE(!file.isEmpty(), opened);
    QCOMPARE(m_opened, opened ? QStringList{file} : QStringList{});
    if (message.isEmpty()) {
        QVERIFY(m_shown.isEmpty());
    } else {
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::Error);
        QVERIFY2(m_shown[0].text.startsWith(message), qPrintable(m_shown[0].text));
    }
    if (opened) {
        testing::XlsxReader sheet;
        QVERIFY(sheet.read(file));
        // The border row and the title row, then all 300 sales.
        QCOMPARE(sheet.lastRow(), 2 + 300);
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("Přehled tržeb.xlsx"));
        QFile::remove(file);
        // rmdir removes the folder that held the file only if it is now empty.
        QDir().rmdir(QFileInfo(file).path());
    }
    // Once exportTable returns, the progress dialog and the busy cursor must be gone in every
    // case.
    QVERIFY(!m_grid->findChild<SpreadsheetExportDialog *>());
    QVERIFY(!QApplication::overrideCursor());

    // The list stays on its row and still follows the table.
    QCOMPARE(sales.key(), key);
    QCoreApplication::processEvents();
    QCOMPARE(m_grid->currentIndex().row(), row);
    if (how != u"empty") {
        // Moving the table must still move the grid, showing that the list was reattached after
        // the export.
        sales.next();
        QCoreApplication::processEvents();
        QCOMPARE(m_grid->currentIndex().row(), row + 1);
    }
}

// Without a program for .xlsx files the user learns where the sheet is and
// may keep it elsewhere.
void TstSpreadsheetExportDialog::noProgramOffersToKeepTheFile()
{
    m_programThere = false;
    m_saveAs = m_out.filePath(QStringLiteral("tržby.xlsx"));
    const QString file =
        SpreadsheetExportDialog::exportTable(m_grid.get(), *m_company.data->TableEET, QStringLiteral("Přehled tržeb"), {});
    QVERIFY(!file.isEmpty());
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].kind, MessageBoxes::Kind::Question);
    // The question shows the path with the platform's separators.
    QVERIFY(m_shown[0].text.contains(QDir::toNativeSeparators(file)));
    QFile written(file);
    QFile kept(m_saveAs);
    QVERIFY(written.open(QIODevice::ReadOnly) && kept.open(QIODevice::ReadOnly));
    // The copy kept at the chosen place must match the written sheet byte for byte.
    QCOMPARE(kept.readAll(), written.readAll());
    QFile::remove(file);
    QDir().rmdir(QFileInfo(file).path());
}

QTEST_MAIN(TstSpreadsheetExportDialog)
#include "tst_spreadsheetexportdialog.moc"
