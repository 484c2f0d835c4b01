#pragma once

#include <QString>

namespace kasolka::sale {

// The VAT rate buttons of the keypad tab, numbered as the setting
// "DPHButton" keeps them: the three rates 1 to 3 and the "0%" button 0.
// At most one is pressed; None when no button is.
enum class RateButton { None = -1, Zero = 0, Rate1 = 1, Rate2 = 2, Rate3 = 3 };

// The button "DPHButton" names; a value outside 0 to 3 presses none.
RateButton rateButtonFromSetting(int DPHButton);

// The button shown pressed after an item action, by the first letter of
// the item's VAT class: A, E, F, I, J the first rate; B, G the second; C, H
// the third; D "0%"; any other letter (Z) or an empty class none.
RateButton rateButtonOfClass(const QString &typ);

// The sale amount Enter adds to: Zaklad1 to Zaklad3 for the rates,
// Osvobozeno for "0%", empty for none.
QString rateButtonColumn(RateButton button);

} // namespace kasolka::sale
