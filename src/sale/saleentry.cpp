#include "sale/saleentry.h"

#include "data/tdataeet.h"
#include "sale/amountstotal.h"
#include "sale/saleitems.h"

namespace kasolka::sale {

SaleEntry::SaleEntry(data::TDataEET &dm)
    : m_dm(dm)
{
}

void SaleEntry::open(bool isNew)
{
    if (isNew)
        m_dm.TableEET->append();
    else
        m_dm.TableEET->edit();
}

bool SaleEntry::close(Close how)
{
    data::Table &sale = *m_dm.TableEET;
    if (how == Close::Cancel) {
        sale.cancel();
        return false;
    }
    if (sale.isEditing()) {
        const QVariant bkp = sale.value(QStringLiteral("BKP"));
        if (how == Close::SendAndPrint && m_dm.SendingSuspended)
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

void SaleEntry::enter()
{
    m_dm.ReplaceDisplay = true;
    data::Table &sale = *m_dm.TableEET;
    if (!sale.isEditing())
        sale.edit();
    const core::Money amount = m_display.value();
    const QString column = rateButtonColumn(m_pressed);
    if (m_dm.Settings.PlatceDPH && !column.isEmpty())
        sale.setMoney(column, sale.asMoney(column) + amount);
    sale.setMoney(QStringLiteral("Celkem"), sale.asMoney(QStringLiteral("Celkem")) + amount);
    m_display.clear();
}

bool SaleEntry::hasTypedAmount() const
{
    return !m_dm.ReplaceDisplay;
}

void SaleEntry::recalcDPH(bool force, QDate today)
{
    RecalcDPH(m_dm, force, DPHDirty, today);
}

void SaleEntry::recalcTotal()
{
    if (!m_dm.Settings.PlatceDPH || !m_dm.SaleEditable())
        return;
    data::Table &sale = *m_dm.TableEET;
    if (!sale.isEditing())
        sale.edit();
    sale.setMoney(QStringLiteral("Celkem"), AmountsTotal(sale));
}

bool SaleEntry::readyToSend()
{
    if (hasTypedAmount())
        enter();
    return !m_dm.TableEET->asMoney(QStringLiteral("Celkem")).isZero();
}

core::Money SaleEntry::currentItemPrice() const
{
    const data::Table &items = *m_dm.TablePolEET;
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
    return fik.size() >= 39 && marks.contains(fik.mid(37, 2));
}

bool SaleEntry::showsEETFields(const QDateTime &datum)
{
    return datum.date().year() < 2023;
}

} // namespace kasolka::sale
