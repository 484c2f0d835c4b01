// The main window's companies: the company box, switching, creating and
// deleting a company.

#include "mainwindow.h"

#include "app/companylist.h"
#include "widgets/messageboxes.h"
#include "core/error.h"
#include "core/paths.h"
#include "data/tdataeet.h"
#include "settings/companysettings.h"
#include "settings/userstore.h"

#include <QAction>
#include <QComboBox>

namespace kasolka::app {

// Reads the names from the combo box in its own order, so the list matches what the user sees,
// including entries createCompany added after the last fill.
QStringList MainWindow::companies() const
{
    QStringList list;
    for (int i = 0; i < ComboFirma->count(); ++i)
        list << ComboFirma->itemText(i);
    return list;
}

// Rebuilds the box from the company names under the data root, then selects the entry of the
// company currently open.
void MainWindow::fillCompanyBox()
{
    ComboFirma->clear();
    ComboFirma->addItems(CompanyList::names(core::Paths::dataRoot()));
    selectCompanyEntry();
}

void MainWindow::selectCompanyEntry()
{
    // No entry is selected when the current company is not among them.
    ComboFirma->setCurrentIndex(ComboFirma->findText(m_data.Settings.DataBase, Qt::MatchExactly));
}

void MainWindow::openCompany(const QString &name)
{
    // The open company is closed before the new settings load, and the database opens at the
    // DataPath those settings give; DataBase is written only after the open returns.
    m_data.CloseCompany();
    m_data.LoadCompanySettings(core::Paths::dataRoot() + name);
    m_data.OpenCompany(m_data.Settings.DataPath);
    m_data.Settings.DataBase = name;
    // The sales of a company just opened are ordered by date and time.
    cbRazeni->setCurrentIndex(cbRazeni->findData(QStringLiteral("Datum")));
    // These depend on the settings and sales table just loaded, so they run only after the open.
    updatePreviewAction();
    applySaleActionStates();
    offerTodaysVatRates();
}

void MainWindow::switchCompany(const QString &name)
{
    // Choosing the company already open does nothing while its sales table is open; with the table
    // closed, the same company is opened again.
    if (name == m_data.Settings.DataBase && m_data.TableEET->isOpen())
        return;
    // Taken before openCompany, which rewrites DataBase.
    const QString previous = m_data.Settings.DataBase;
    try {
        openCompany(name);
    } catch (const core::Error &) {
        // Stay with the company that was open rather than with none.
        if (!previous.isEmpty() && previous != name) {
            try {
                openCompany(previous);
            } catch (const core::Error &) {
            }
        }
        // The box is put back to the company actually open before the error goes on to the caller.
        selectCompanyEntry();
        throw;
    }
    selectCompanyEntry();
}

void MainWindow::createCompany()
{
    QString typed;
    if (!widgets::MessageBoxes::input(this, QStringLiteral("Založení nové firmy"), QStringLiteral("Název databáze"), &typed))
        return;
    const QString name = CompanyList::cleanName(typed);
    const QString problem = CompanyList::nameProblem(name);
    if (!problem.isEmpty()) {
        widgets::MessageBoxes::error(this, problem);
        return;
    }
    // The box gets an entry only when a folder was really created; the new company is not opened.
    if (CompanyList::create(core::Paths::dataRoot(), name) == CompanyList::Created::Created)
        ComboFirma->addItem(name);
}

void MainWindow::deleteCompany()
{
    // The last remaining company is never deleted.
    if (ComboFirma->count() <= 1) {
        widgets::MessageBoxes::message(this, QStringLiteral("Musí existovat alespoň jedna databáze"));
        return;
    }
    const QString name = m_data.Settings.DataBase;
    if (!widgets::MessageBoxes::questionNoDefault(
            this, QStringLiteral("Opravdu mám zrušit databázi „%1“? Pokud nemáte data zálohována, "
                                 "nebude je již možné nikdy obnovit. Mám pokračovat?")
                      .arg(name)))
        return;

    m_data.CloseCompany();
    m_data.ConnectionEET.disconnect(); // the database file is closed before it is deleted
    if (!CompanyList::deleteFolder(core::Paths::companyFolder(name)))
        widgets::MessageBoxes::error(this, QStringLiteral("Nepodařilo se zrušit databázi. Pravděpodobně obsahuje nějaké podsložky."));
    // The company's key goes from the user store even when the folder could not be deleted.
    m_data.Store->deleteKey(settings::companyKey(name));

    const int entry = ComboFirma->findText(name, Qt::MatchExactly);
    // When the name is not in the box, the current entry is removed instead.
    ComboFirma->removeItem(entry >= 0 ? entry : ComboFirma->currentIndex());
    ComboFirma->setCurrentIndex(0);
    // The first remaining company is opened; an error from it goes to the caller.
    openCompany(ComboFirma->itemText(0));
}

} // namespace kasolka::app
