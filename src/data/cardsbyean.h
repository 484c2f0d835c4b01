#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

namespace kasolka::data {

// The keys of cards by their bar code, for a writer that looks up every
// code it stores (the stock import). A code of up to 17 digits, as nearly
// every bar code is, is kept as a number together with its length, so
// "0123" and "123" stay apart and neither a text nor its hash is made; any
// other code is kept as text. Codes match exactly (letter case counts).
class CardsByEan
{
public:
    // Room for this many codes without the table growing.
    void reserve(qsizetype count) { m_numbers.reserve(count); }

    // The key stored for `ean`, 0 when none is.
    int find(QStringView ean) const;
    // Stores `key` for `ean`, replacing a key stored before.
    void insert(QStringView ean, int key);
    // The same for a code in UTF-8, as the database gives it.
    void insert(QByteArrayView ean, int key);

private:
    // The number a code of digits is kept as; 0 for any other code (no
    // code of digits gives 0: its length is part of the number).
    template<typename Char>
    static quint64 numberOf(const Char *begin, qsizetype size);

    QHash<quint64, int> m_numbers;
    QHash<QString, int> m_texts;
};

} // namespace kasolka::data
