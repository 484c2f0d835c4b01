#pragma once

#include "core/money.h"
#include "sale/keypaddisplay.h"
#include "sale/ratebutton.h"
#include "sale/recalcdph.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::sale {

// The sale entry without its window: the sale row of the data module
// (TableEET) held in insert or edit state while the sale is entered, the
// keypad with its display and pressed rate button, the per-rate VAT flags,
// and what the window does to the sale itself. The window shows this
// state and turns clicks into these calls; the tests and the benchmark
// drive it alone. Nothing here shows a message: what needs one returns a
// result the window shows. Errors of the tables are thrown on as
// core::Error. GUI thread only.
class SaleEntry
{
public:
    enum class Close { Ok, SendAndPrint, Cancel };

    explicit SaleEntry(data::TDataEET &dm);

    data::TDataEET &dm() const { return m_dm; }

    // Appends a new sale (its defaults and number come from the record
    // rules) or puts the current sale into edit.
    void open(bool isNew);

    // Ends the entry. Ok and SendAndPrint post the sale when it is still
    // being edited or inserted, SendAndPrint storing "-" into BKP first
    // while sending is suspended (SendingSuspended); Cancel drops the sale
    // row's unposted changes (items stored meanwhile stay stored). True
    // only for SendAndPrint with a total other than zero: the sale is then
    // to be registered and printed. A failing post throws and leaves the
    // row in edit with BKP as it was, so the entry can go on.
    bool close(Close how);

    // The keypad. Keys are "0" to "9", "," and "-".
    const KeypadDisplay &display() const { return m_display; }
    void keypadInput(QChar key);
    void clearDisplay(); // "C"
    void backspace();    // "CE"
    // Enter: adds the display's amount to the amount of the pressed rate
    // (VAT payers only; Zaklad1 to Zaklad3, or Osvobozeno for "0%") and to
    // Celkem, with the sale put into edit; empties the display; the next key
    // replaces it. No VAT is computed here.
    void enter();
    // The display holds an amount typed since the last Enter.
    bool hasTypedAmount() const;

    RateButton pressedButton() const { return m_pressed; }
    void pressButton(RateButton button) { m_pressed = button; }

    // The VAT of the sale (RecalcDPH) with this entry's flags; the flags
    // are set at the start and by typing into a rate's gross amount.
    DPHDirtyFlags DPHDirty{true, true, true};
    void recalcDPH(bool force, QDate today = QDate::currentDate());

    // Celkem from the amounts tab (AmountsTotal), with the sale put into
    // edit; only for a VAT payer and an editable sale.
    void recalcTotal();

    // Send-and-print before it closes: an amount typed since the last Enter
    // is added first. False when the total is then zero: there is nothing
    // to send.
    bool readyToSend();

    // The display after an item action: the current item's Cena, the rate
    // button of the class `typ` pressed, the next key replacing the display.
    void showItem(const QString &typ);
    // The same with the current item's own class.
    void showCurrentItem();
    // The current item's Cena only; the rate buttons stay as they are.
    void showCurrentItemPrice();

    // Selling price level of stock items, 1 to 5.
    int priceLevel = 1;

    // The FIK comes from the EET test environment: its characters 38 and
    // 39 are "ff", "fa", "fb" or "fc".
    static bool isTestFIK(const QString &fik);
    // The EET fields of a sale are shown only for sales dated before 2023.
    static bool showsEETFields(const QDateTime &datum);

private:
    core::Money currentItemPrice() const;

    data::TDataEET &m_dm;
    KeypadDisplay m_display;
    RateButton m_pressed = RateButton::None;
};

} // namespace kasolka::sale
