#pragma once

#include "data/bulkstatement.h"
#include "data/bulktransaction.h"
#include "data/cardsbyean.h"

#include <QString>
#include <QStringView>

#include <array>
#include <memory>

namespace kasolka::data {

class Connection;

// Writes stock cards (SkladEET) in bulk, for the stock import. It is one
// transaction (BulkTransaction): commit() stores everything written since
// construction, destroying it without commit() stores nothing. Each
// statement is prepared once and run for every card, nothing is read back
// and no table events run: the only rule of new cards, their defaults,
// comes from the same declaration the table's new-row rule uses. The
// table objects do not learn of the changes: refresh TableSkladEET after
// commit(). Failures throw core::Error with the engine's text. The
// connection must outlive the writer and is not to be written through by
// anything else while the writer lives.
class StockCardWriter
{
public:
    ~StockCardWriter();
    StockCardWriter(const StockCardWriter &) = delete;
    StockCardWriter &operator=(const StockCardWriter &) = delete;

    // What an imported card brings; every other column of the new card
    // gets what the new-row rule of TableSkladEET gives it. Texts longer
    // than their column are cut, as the table object cuts them; a null
    // text is stored as NULL. The views must stay valid during insert().
    struct NewCard
    {
        QStringView ean;
        QStringView cislo;
        QStringView nazev;
        QStringView mj;
        std::array<double, 5> prices{};
        // A null view: the new-row rule's class.
        QStringView typ;
        double naSkl = 0;
        double minMnoz = 0;
        double maxMnoz = 0;
    };

    // `platceDPH` decides the VAT class of a new card that names none.
    StockCardWriter(Connection &connection, bool platceDPH);

    // The key of the card whose EAN is exactly `ean` (letter case counts),
    // the first in the order of the tag "Cislo" when several have it; 0 when
    // none has. Sees the cards this writer stored.
    int findByEan(QStringView ean);

    // Room for this many cards, so that keeping them does not grow step
    // by step. Call it before the first insert. In a table that holds
    // cards already, a count that is large beside the cards it holds has
    // the bar codes of all of them read at once instead of one look-up per
    // findByEan(), and, when larger still and the writer goes on to add
    // many cards, the table's indexes built again at commit() instead of
    // changed card by card.
    void expectCards(qsizetype count);

    // Stores a new card and returns its key.
    int insert(const NewCard &card);

    // Adds `quantity` to the card's NaSkl (an empty one counts as 0) and
    // replaces its five selling prices; the other columns stay.
    void addStockAndSetPrices(int key, double quantity, const std::array<double, 5> &prices);

    void commit();

private:
    void loadCodes(qint64 cards);

    Connection &m_connection;
    BulkTransaction m_transaction;
    std::unique_ptr<BulkStatement> m_find;
    std::unique_ptr<BulkStatement> m_allCodes;
    std::unique_ptr<BulkStatement> m_insert;
    std::unique_ptr<BulkStatement> m_update;
    // Places of the insert's values.
    struct Places
    {
        int cislo, nazev, naSkl, mj, minMnoz, maxMnoz, prodCena1, typ, ean;
    } m_at{};
    QString m_defaultTyp;
    // The cards this writer added, by EAN: a code added once is found here
    // without asking the database, and in a table that was empty at the
    // start nothing else can match.
    CardsByEan m_added;
    // The cards the table held at the start, by EAN, the first in the
    // order of the tag "Cislo" for each code, once loadCodes() read them.
    CardsByEan m_existing;
    bool m_codesLoaded = false;
    qint64 m_addedCount = 0;
    // The card count at which the indexes are dropped, 0 for never.
    qint64 m_dropIndexesAt = 0;
};

} // namespace kasolka::data
