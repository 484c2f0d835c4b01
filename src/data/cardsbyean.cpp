/*
 * Looks up and stores card keys by bar code in two hash tables. numberOf packs a code of digits
 * into one number for m_numbers. find and both insert overloads fall back to m_texts, keyed by the
 * code's text, whenever numberOf gives 0.
 */
#include "data/cardsbyean.h"

namespace kasolka::data {

namespace {

constexpr qsizetype kMaxDigits = 17; // 10^17 < 2^57: 7 bits are left for the length
constexpr int kLengthShift = 57;

} // namespace

template<typename Char>
quint64 CardsByEan::numberOf(const Char *begin, qsizetype size)
{
    if (size == 0 || size > kMaxDigits)
        return 0;
    quint64 value = 0;
    for (const Char *c = begin; c != begin + size; ++c) {
        if (*c < Char('0') || *c > Char('9'))
            return 0;
        value = value * 10 + quint64(*c - Char('0'));
    }
    // "0123" gives (4 << 57) | 123 and "123" gives (3 << 57) | 123, so they differ. Seventeen
    // nines stay below 2^57, so the value never reaches the length bits.
    return (quint64(size) << kLengthShift) | value;
}

int CardsByEan::find(QStringView ean) const
{
    if (const quint64 number = numberOf(ean.utf16(), ean.size()))
        return m_numbers.value(number, 0);
    return m_texts.value(ean.toString(), 0);
}

void CardsByEan::insert(QStringView ean, int key)
{
    if (const quint64 number = numberOf(ean.utf16(), ean.size()))
        m_numbers.insert(number, key);
    else
        m_texts.insert(ean.toString(), key);
}

void CardsByEan::insert(QByteArrayView ean, int key)
{
    // Digits are one byte each in UTF-8 as in UTF-16.
    if (const quint64 number = numberOf(ean.data(), ean.size()))
        m_numbers.insert(number, key);
    else
        m_texts.insert(QString::fromUtf8(ean), key);
}

} // namespace kasolka::data
