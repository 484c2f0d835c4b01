/*
 * Maps between the rate buttons, the stored setting number, an item's VAT class letter and the
 * sale column that Enter adds to.
 */
#include "sale/ratebutton.h"

namespace kasolka::sale {

RateButton rateButtonFromSetting(int DPHButton)
{
    // The enumerator values equal the setting numbers, so values 0 to 3 convert directly.
    return DPHButton >= 0 && DPHButton <= 3 ? RateButton(DPHButton) : RateButton::None;
}

RateButton rateButtonOfClass(const QString &typ)
{
    if (typ.isEmpty())
        return RateButton::None;
    // Only the first character counts, so "B1" and "G" both give Rate2.
    switch (typ.front().unicode()) {
    case u'A':
    case u'E':
    case u'F':
    case u'I':
    case u'J':
        return RateButton::Rate1;
    case u'B':
    case u'G':
        return RateButton::Rate2;
    case u'C':
    case u'H':
        return RateButton::Rate3;
    case u'D':
        return RateButton::Zero;
    default:
        return RateButton::None;
    }
}

QString rateButtonColumn(RateButton button)
{
    switch (button) {
    case RateButton::Rate1:
        return QStringLiteral("Zaklad1");
    case RateButton::Rate2:
        return QStringLiteral("Zaklad2");
    case RateButton::Rate3:
        return QStringLiteral("Zaklad3");
    case RateButton::Zero:
        return QStringLiteral("Osvobozeno");
    // None ends with an empty column, which the callers treat as no rate chosen.
    case RateButton::None:
        break;
    }
    return QString();
}

} // namespace kasolka::sale
