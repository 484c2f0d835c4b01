// The import and update of stock cards from a file.

#include "stock/ui/stockwindow.h"

#include "data/tdataeet.h"
#include "widgets/messageboxes.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QProgressDialog>

namespace kasolka::stock {

QString StockWindow::askImportFile()
{
    QFileDialog dialog(this, QStringLiteral("Otevřít"));
    // Qt's own dialog matches the filter without regard to letter case,
    // so "*.CSV" also shows "karty.csv".
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(kFileFilter.toString());
    dialog.setDefaultSuffix(kDefaultSuffix.toString());
    dialog.selectFile(kFileName.toString());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void StockWindow::importFromFile(StockImport::Mode mode)
{
    const QStringView question = mode == StockImport::Mode::Import ? kImportQuestion : kUpdateQuestion;
    if (!widgets::MessageBoxes::question(this, question.toString()))
        return;
    const QString fileName = chooseImportFile();
    if (fileName.isEmpty())
        return;

    // Shown only when the file takes a while; the window keeps answering
    // through the import's progress calls.
    QProgressDialog progress(QStringLiteral("Načítání souboru…"), QStringLiteral("Přerušit"), 0, 1000, this);
    progress.setObjectName(QStringLiteral("ProgressImport"));
    progress.setWindowTitle(QStringLiteral("Sklad"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    progress.setValue(0);

    StockImport import(m_data);
    const StockImport::Result result = import.run(fileName, mode, [&progress](const StockImport::Progress &p) {
        progress.setValue(p.total > 0 ? int(p.done * 1000 / p.total) : 0);
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.close();
    if (result.cancelled)
        widgets::MessageBoxes::information(this, QStringLiteral("Načítání souboru bylo přerušeno, nic nebylo uloženo."));
}

} // namespace kasolka::stock
