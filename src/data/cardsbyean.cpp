#include "data/cardsbyean.h"

#include <algorithm>
#include <bit>

namespace kasolka::data {

namespace {

constexpr qsizetype kMaxDigits = 17; // 10^17 < 2^57: 7 bits are left for the length
constexpr int kLengthShift = 57;
constexpr qsizetype kMinSlots = 64;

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
    return (quint64(size) << kLengthShift) | value;
}

// Fibonacci hashing: the number's high bits after the multiplication
// spread codes that differ only in their last digits.
qsizetype CardsByEan::slotOf(quint64 number) const
{
    return qsizetype((number * 0x9E3779B97F4A7C15ULL) >> m_shift);
}

void CardsByEan::reserve(qsizetype count)
{
    if (2 * count > qsizetype(m_slots.size()))
        grow(count);
}

void CardsByEan::grow(qsizetype count)
{
    const auto size = std::bit_ceil(quint64(std::max(kMinSlots, 2 * count)));
    std::vector<Slot> old(size);
    old.swap(m_slots);
    m_shift = 64 - std::countr_zero(size);
    m_used = 0;
    for (const Slot &slot : old) {
        if (slot.number != 0)
            insertNumber(slot.number, slot.key);
    }
}

void CardsByEan::insertNumber(quint64 number, int key)
{
    const qsizetype mask = qsizetype(m_slots.size()) - 1;
    for (qsizetype i = slotOf(number);; i = (i + 1) & mask) {
        Slot &slot = m_slots[i];
        if (slot.number == number) {
            slot.key = key;
            return;
        }
        if (slot.number == 0) {
            slot = {number, key};
            ++m_used;
            return;
        }
    }
}

int CardsByEan::find(QStringView ean) const
{
    const quint64 number = numberOf(ean.utf16(), ean.size());
    if (number == 0)
        return m_texts.value(ean.toString(), 0);
    if (m_slots.empty())
        return 0;
    const qsizetype mask = qsizetype(m_slots.size()) - 1;
    for (qsizetype i = slotOf(number);; i = (i + 1) & mask) {
        const Slot &slot = m_slots[i];
        if (slot.number == number)
            return slot.key;
        if (slot.number == 0)
            return 0;
    }
}

void CardsByEan::insert(QStringView ean, int key)
{
    const quint64 number = numberOf(ean.utf16(), ean.size());
    if (number == 0) {
        m_texts.insert(ean.toString(), key);
        return;
    }
    if (2 * (m_used + 1) > qsizetype(m_slots.size()))
        grow(2 * (m_used + 1));
    insertNumber(number, key);
}

void CardsByEan::insert(QByteArrayView ean, int key)
{
    // Digits are one byte each in UTF-8 as in UTF-16.
    const quint64 number = numberOf(ean.data(), ean.size());
    if (number == 0) {
        insert(QString::fromUtf8(ean), key);
        return;
    }
    if (2 * (m_used + 1) > qsizetype(m_slots.size()))
        grow(2 * (m_used + 1));
    insertNumber(number, key);
}

} // namespace kasolka::data
