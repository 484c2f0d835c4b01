#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

namespace kasolka::data {

// The keys of cards by their bar code, for a writer that looks up every
// code it stores (the stock import). A code of up to 17 digits, as nearly
// every bar code is, is kept as a number together with its length, so
// "0123" and "123" stay apart and neither a text nor its hash is made; the
// numbers sit in one flat table, where a look-up mostly reads one place of
// memory. Any other code is kept as text. Codes match exactly (letter case
// counts).
class CardsByEan
{
public:
    // Room for this many codes without the table growing.
    void reserve(qsizetype count);

    // The key stored for `ean`, 0 when none is.
    int find(QStringView ean) const;
    // Stores `key` for `ean`, replacing a key stored before.
    void insert(QStringView ean, int key);
    // The same for a code in UTF-8, as the database gives it.
    void insert(QByteArrayView ean, int key);

private:
    struct Slot
    {
        quint64 number = 0; // 0: free
        int key = 0;
    };

    // The number a code of digits is kept as; 0 for any other code (no
    // code of digits gives 0: its length is part of the number).
    template<typename Char>
    static quint64 numberOf(const Char *begin, qsizetype size);

    qsizetype slotOf(quint64 number) const;
    void insertNumber(quint64 number, int key);
    void grow(qsizetype count);

    std::vector<Slot> m_slots; // a power of two long, at most half used
    qsizetype m_used = 0;
    int m_shift = 64;
    QHash<QString, int> m_texts;
};

} // namespace kasolka::data
