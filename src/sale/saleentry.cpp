/*
 * Drives one sale in TableEET from open to close. open appends or edits the row and notes the
 * gross amounts; keys fill m_display; enter writes the amount into the sale or adds it as an item;
 * recalcDPH and recalcTotal refresh derived amounts; close posts, cancels or removes the row.
 * ReplaceDisplay in the data module is shared state: keypadInput clears it, while enter and the
 * show methods set it so the next key starts a new amount.
 */
#include "sale/saleentry.h"

#include "data/salelimits.h"
#include "data/tdataeet.h"
#include "data/vatclass.h"
#include "sale/amountstotal.h"
#include "sale/saleitems.h"

#include <algorithm>

namespace kasolka::sale {

SaleEntry::SaleEntry(data::TDataEET &dm)
    : m_dm(dm)
{
}

namespace {

// Every amount of a sale: what an empty sale has at 0.
const QStringList &amountColumns()
{
    // Wider than AmountsTotal: the VAT, KNaslCerpani, NaslCerpani and Celkem count as well,
    // because emptiness needs every amount at 0.
    static const QStringList columns{
        QStringLiteral("Zaklad1"),      QStringLiteral("DPH1"),        QStringLiteral("Zaklad2"),
        QStringLiteral("DPH2"),         QStringLiteral("Zaklad3"),     QStringLiteral("DPH3"),
        QStringLiteral("CestSluzba"),   QStringLiteral("PouzZbozi1"),  QStringLiteral("PouzZbozi2"),
        QStringLiteral("PouzZbozi3"),   QStringLiteral("Osvobozeno"),  QStringLiteral("KNaslCerpani"),
        QStringLiteral("NaslCerpani"),  QStringLiteral("Celkem"),
    };
    return columns;
}

QString grossColumn(int n)
{
    return QStringLiteral("Zaklad%1").arg(n);
}

} // namespace

void SaleEntry::open(bool isNew)
{
    m_isNew = isNew;
    if (isNew)
        m_dm.TableEET->append();
    else
        m_dm.TableEET->edit();
    DPHDirty = {false, false, false};
    // Taken after append or edit, so the baseline is the row as opened.
    noteVatGross();
}

void SaleEntry::noteVatGross()
{
    for (int n = 1; n <= 3; ++n)
        m_vatGross[n - 1] = m_dm.TableEET->asMoney(grossColumn(n));
}

bool SaleEntry::isEmptySale()
{
    const data::Table &sale = *m_dm.TableEET;
    for (const QString &column : amountColumns()) {
        if (!sale.asMoney(column).isZero())
            return false;
    }
    return !m_dm.SaleHasItems();
}

bool SaleEntry::hasAmountsWithoutItems()
{
    const data::Table &sale = *m_dm.TableEET;
    const bool amounts = std::any_of(amountColumns().cbegin(), amountColumns().cend(),
                                     [&](const QString &column) { return !sale.asMoney(column).isZero(); });
    return amounts && !m_dm.SaleHasItems();
}

bool SaleEntry::close(Close how)
{
    data::Table &sale = *m_dm.TableEET;
    // A new sale is stored once its first item is: cancelling then keeps
    // the stored sale, and the cursor stays on it.
    const bool stored = sale.state() != data::DatasetState::Insert;
    if (how == Close::Cancel) {
        sale.cancel();
        // Only a new sale that an item stored and that is otherwise empty is deleted; an existing
        // sale is only reverted.
        if (m_isNew && stored && isEmptySale())
            sale.remove();
        return false;
    }
    // A new sale confirmed with nothing in it is not kept either; close returns false, as for
    // Cancel.
    if (m_isNew && isEmptySale()) {
        sale.cancel();
        if (stored)
            sale.remove();
        return false;
    }
    if (sale.isEditing()) {
        // BKP is saved so that a failed post can restore it and the entry can retry with the value
        // as it was.
        const QVariant bkp = sale.value(QStringLiteral("BKP"));
        if (how == Close::SendAndPrint && m_dm.SendingSuspended && m_dm.PrintingAvailable)
            sale.setValue(QStringLiteral("BKP"), QStringLiteral("-"));
        try {
            sale.post();
        } catch (...) {
            sale.setValue(QStringLiteral("BKP"), bkp);
            throw;
        }
    }
    return how == Close::SendAndPrint && !sale.asMoney(QStringLiteral("Celkem")).isZero();
}

void SaleEntry::discard()
{
    data::Table &sale = *m_dm.TableEET;
    // An unposted insert only needs cancelling; a row that an item already stored must be removed
    // too.
    const bool stored = sale.state() != data::DatasetState::Insert;
    sale.cancel();
    if (stored)
        sale.remove();
}

void SaleEntry::keypadInput(QChar key)
{
    m_display.input(key, m_dm.ReplaceDisplay);
}

void SaleEntry::clearDisplay()
{
    m_display.clear();
}

void SaleEntry::backspace()
{
    m_display.backspace();
}

SaleEntry::Entered SaleEntry::enter()
{
    const core::Money amount = m_display.value();
    // Covers an untouched item price and a typed 0 or bare "-": both only reset the display.
    if (!hasTypedAmount() || amount.isZero()) {
        // What the display shows (an item's price) is in the sale already.
        m_dm.ReplaceDisplay = true;
        m_display.clear();
        return Entered::Nothing;
    }
    const QString column = rateButtonColumn(m_pressed);
    const bool payer = m_dm.Settings.PlatceDPH;
    // Returns before touching ReplaceDisplay or the display, so the typed amount waits for a rate
    // button.
    if (payer && column.isEmpty())
        return Entered::NeedsRate;

    data::Table &sale = *m_dm.TableEET;
    if (m_dm.SaleHasItems()) {
        addAsItem(amount);
    } else {
        const core::Money total = sale.asMoney(QStringLiteral("Celkem")) + amount;
        // Both checks run before edit and setMoney, so a refused amount leaves the row and the
        // display as they were. Example: with Celkem 100, entering 25 on Rate1 gives Zaklad1 plus
        // 25 and Celkem 125; for a non-payer only Celkem changes.
        data::checkSaleTotal(total);
        if (payer)
            data::checkSaleTotal(sale.asMoney(column) + amount);
        if (!sale.isEditing())
            sale.edit();
        if (payer)
            sale.setMoney(column, sale.asMoney(column) + amount);
        sale.setMoney(QStringLiteral("Celkem"), total);
    }
    m_dm.ReplaceDisplay = true;
    m_display.clear();
    return Entered::Added;
}

void SaleEntry::addAsItem(core::Money amount)
{
    // The item of the pressed rate's class (or the class of a seller
    // without VAT) at the amount; the rules store its total with it.
    QString typ = data::defaultVatClass(false);
    if (m_dm.Settings.PlatceDPH) {
        const QString column = rateButtonColumn(m_pressed);
        // The first class whose column is the pressed rate's column wins; with no match, the
        // default class stays.
        for (const data::VatClass &c : data::vatClasses()) {
            if (c.column == column) {
                typ = c.label;
                break;
            }
        }
    }
    PostSale(m_dm);
    data::Table &items = *m_dm.TablePolEET;
    items.append();
    // On any failure the half-filled item row is cancelled before rethrowing, so no item is left
    // in insert state.
    try {
        items.setValue(QStringLiteral("Typ"), typ);
        items.setMoney(QStringLiteral("CenaJedn"), amount);
        items.setMoney(QStringLiteral("Cena"), amount);
        items.post();
    } catch (...) {
        items.cancel();
        throw;
    }
}

bool SaleEntry::hasTypedAmount() const
{
    return !m_dm.ReplaceDisplay;
}

void SaleEntry::recalcDPH(bool force)
{
    const data::Table &sale = *m_dm.TableEET;
    for (int n = 1; n <= 3; ++n) {
        // Example: the sale opened with Zaklad1 100 and an item brings it to 150, so flag 0 is set
        // and DPH1 is recomputed even if it was typed by hand.
        if (sale.asMoney(grossColumn(n)) != m_vatGross[n - 1])
            DPHDirty[n - 1] = true;
    }
    RecalcDPH(m_dm, force, DPHDirty);
    // The new amounts become the baseline for the next call.
    noteVatGross();
}

void SaleEntry::recalcTotal()
{
    if (!m_dm.Settings.PlatceDPH || !m_dm.SaleEditable() || m_dm.SaleHasItems())
        return;
    data::Table &sale = *m_dm.TableEET;
    if (!sale.isEditing())
        sale.edit();
    sale.setMoney(QStringLiteral("Celkem"), AmountsTotal(sale));
}

SaleEntry::Entered SaleEntry::addTypedAmount()
{
    if (!hasTypedAmount())
        return Entered::Nothing;
    return enter();
}

core::Money SaleEntry::currentItemPrice() const
{
    const data::Table &items = *m_dm.TablePolEET;
    // A closed items table gives 0, which show displays as an empty text.
    return items.isOpen() ? items.asMoney(QStringLiteral("Cena")) : core::Money();
}

void SaleEntry::showItem(const QString &typ)
{
    m_display.show(currentItemPrice());
    m_pressed = rateButtonOfClass(typ);
    m_dm.ReplaceDisplay = true;
}

void SaleEntry::showCurrentItem()
{
    const data::Table &items = *m_dm.TablePolEET;
    showItem(items.isOpen() ? items.asString(QStringLiteral("Typ")) : QString());
}

void SaleEntry::showCurrentItemPrice()
{
    m_display.show(currentItemPrice());
    m_dm.ReplaceDisplay = true;
}

bool SaleEntry::isTestFIK(const QString &fik)
{
    static const QStringList marks{QStringLiteral("ff"), QStringLiteral("fa"), QStringLiteral("fb"),
                                   QStringLiteral("fc")};
    // mid(37, 2) takes zero-based positions 37 and 38; a shorter FIK is never a test one.
    return fik.size() >= 39 && marks.contains(fik.mid(37, 2));
}

bool SaleEntry::showsEETFields(const QDateTime &datum)
{
    return datum.date().year() < 2023;
}

} // namespace kasolka::sale
