#include "data/cardsbyean.h"

namespace kasolka::data {

namespace {

constexpr qsizetype kMaxDigits = 17; // 10^17 < 2^57: 7 bits are left for the length
constexpr int kLengthShift = 57;

} // namespace

quint64 CardsByEan::numberOf(QStringView ean)
{
    const qsizetype n = ean.size();
    if (n == 0 || n > kMaxDigits)
        return 0;
    quint64 value = 0;
    for (const QChar c : ean) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return (quint64(n) << kLengthShift) | value;
}

int CardsByEan::find(QStringView ean) const
{
    if (const quint64 number = numberOf(ean))
        return m_numbers.value(number, 0);
    return m_texts.value(ean.toString(), 0);
}

void CardsByEan::insert(QStringView ean, int key)
{
    if (const quint64 number = numberOf(ean))
        m_numbers.insert(number, key);
    else
        m_texts.insert(ean.toString(), key);
}

} // namespace kasolka::data
