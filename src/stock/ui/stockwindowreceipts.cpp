// The goods receipts of the stock window, by action and by bar code, and
// the movement page.

#include "stock/ui/stockwindow.h"

#include "data/stocklookup.h"
#include "data/stockqueries.h"
#include "data/tdataeet.h"
#include "stock/ui/movementmodel.h"
#include "stock/ui/goodsreceiptdialog.h"
#include "widgets/messageboxes.h"

#include <QLineEdit>
#include <QTabWidget>

namespace kasolka::stock {

void StockWindow::newReceipt()
{
    // A receipt belongs to a card: without one there is nothing to receive.
    if (m_data.TableSkladEET->isEmpty())
        return;
    m_data.TablePrijemEET->append();
    runReceiptDialog();
}

void StockWindow::editReceipt()
{
    data::Table &receipts = *m_data.TablePrijemEET;
    if (receipts.isEmpty())
        return;
    receipts.edit();
    runReceiptDialog();
}

void StockWindow::deleteReceipt()
{
    if (widgets::MessageBoxes::question(this, QStringLiteral("Opravdu mám záznam smazat?"))) {
        m_data.TablePrijemEET->remove();
        if (PageControl->currentWidget() == tsPohyb)
            Pohyb->setRows(data::StockMovements(m_data, m_movementCard));
    }
}

void StockWindow::runReceiptDialog()
{
    data::Table &receipts = *m_data.TablePrijemEET;
    {
        GoodsReceiptDialog dialog(receipts, this);
        dialog.exec();
    }
    if (receipts.isEditing())
        receipts.cancel();
    else if (PageControl->currentWidget() == tsPohyb)
        Pohyb->setRows(data::StockMovements(m_data, m_movementCard));
}

void StockWindow::receiveByBarCode()
{
    const QString code = edEAN->text();
    // An empty edit would match every card without a code.
    if (code.isEmpty())
        return;
    const data::EanLookup found = data::FindByEAN(m_data, code);
    if (found.found != 1) {
        widgets::MessageBoxes::error(this, found.found == 0
                                               ? QStringLiteral("Čárový kód ve skladu neexistuje.")
                                               : QStringLiteral("Ve skladu je víc karet s tímto čárovým kódem."));
        edEAN->clear();
        return;
    }
    if (!m_data.TableSkladEET->gotoKey(found.card.IdSkladEET))
        return;
    newReceipt();
    // The code stays; selected, so the next one read replaces it.
    edEAN->setFocus();
    edEAN->selectAll();
}

void StockWindow::refreshMovements()
{
    m_data.QueryPohyb.close();
    m_movementCard = 0;
    if (PageControl->currentWidget() != tsPohyb) {
        Pohyb->setRows({});
        return;
    }
    const data::Table &cards = *m_data.TableSkladEET;
    m_movementCard = cards.isEmpty() ? 0 : cards.asInteger(QStringLiteral("IdSkladEET"));
    // No card, no movements: items without a card must not show up.
    Pohyb->setRows(m_movementCard > 0 ? data::StockMovements(m_data, m_movementCard) : QList<data::StockMovement>());
}

} // namespace kasolka::stock
