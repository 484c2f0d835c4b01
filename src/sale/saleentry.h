#pragma once

#include "core/money.h"
#include "sale/keypaddisplay.h"
#include "sale/ratebutton.h"
#include "sale/recalcdph.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>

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
    // rules) or puts the current sale into edit. The gross amounts the VAT
    // stands for are noted here: only a change of them (or typing into
    // them) makes their VAT due again.
    void open(bool isNew);
    // The entry began a new sale.
    bool isNew() const { return m_isNew; }

    // Ends the entry. Ok and SendAndPrint post the sale when it is still
    // being edited or inserted, SendAndPrint storing "-" into BKP first
    // while sending is suspended and receipts can be printed; Cancel drops
    // the sale row's unposted changes (items stored meanwhile stay stored).
    // A new sale that ends with no items and every amount 0 is not kept:
    // it is dropped, or deleted when an item had stored it. True only for
    // SendAndPrint with a total other than zero: the sale is then to be
    // registered and printed. A failing post throws and leaves the row in
    // edit with BKP as it was, so the entry can go on.
    bool close(Close how);

    // Storno of a new sale the cashier gives up: the sale is deleted with
    // its items, whose goods go back to their stock cards.
    void discard();

    // The sale has no items and every amount is 0.
    bool isEmptySale();
    // The sale has amounts but no items: the first item will replace them
    // by the amounts of the items.
    bool hasAmountsWithoutItems();

    // The keypad. Keys are "0" to "9", "," and "-".
    const KeypadDisplay &display() const { return m_display; }
    void keypadInput(QChar key);
    void clearDisplay(); // "C"
    void backspace();    // "CE"

    enum class Entered {
        Added,     // the amount went into the sale
        Nothing,   // nothing typed since the last Enter: nothing changes
        NeedsRate, // a VAT payer with no rate button pressed: the amount stays on the display
    };
    // Enter: adds the amount typed since the last Enter to the sale and
    // empties the display; the next key replaces it. A sale without items
    // gets it in the amount of the pressed rate (VAT payers only; Zaklad1
    // to Zaklad3, or Osvobozeno for "0%") and in Celkem, with the sale put
    // into edit; a sale with items gets it as one more item of the pressed
    // rate's class, so that its total stays the sum of its items. No VAT is
    // computed here. A total beyond 99 999 999,99 is refused (core::Error)
    // and the amount stays on the display.
    Entered enter();
    // The display holds an amount typed since the last Enter.
    bool hasTypedAmount() const;

    RateButton pressedButton() const { return m_pressed; }
    void pressButton(RateButton button) { m_pressed = button; }

    // The VAT of the sale (RecalcDPH) with this entry's flags, for the
    // day of the sale. A rate's flag is set by typing into its gross
    // amount, and also holds when that amount is no longer the one its VAT
    // was last computed for (items, keypad): a sale reopened unchanged
    // keeps its VAT.
    DPHDirtyFlags DPHDirty{false, false, false};
    void recalcDPH(bool force);

    // Celkem from the amounts tab (AmountsTotal), with the sale put into
    // edit; only for a VAT payer and an editable sale without items (the
    // total of a sale with items is the sum of its items).
    void recalcTotal();

    // Send-and-print before it closes: an amount typed since the last Enter
    // is added first; NeedsRate when it could not be.
    Entered addTypedAmount();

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

    void addAsItem(core::Money amount);
    void noteVatGross();

    data::TDataEET &m_dm;
    KeypadDisplay m_display;
    RateButton m_pressed = RateButton::None;
    bool m_isNew = false;
    // Zaklad1 to Zaklad3 as the VAT was last computed (or found) for them.
    std::array<core::Money, 3> m_vatGross{};
};

} // namespace kasolka::sale
