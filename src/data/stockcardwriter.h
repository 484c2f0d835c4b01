#pragma once

#include "data/bulkstatement.h"
#include "data/bulktransaction.h"
#include "data/cardsbyean.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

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
    // changed card by card: once the cards added so far, against the
    // findByEan() calls so far, promise enough of them over `count`.
    void expectCards(qsizetype count);

    // Adds a new card and returns its key. On SQLite the card may be kept
    // back and stored with the next ones, kBatchCards in one statement:
    // its key is known at once, as the engine gives the rows of one
    // writer's transaction consecutive keys (a key it gives otherwise
    // fails the writer). The writer's own calls see a kept card; what
    // reads through the connection sees it after flush() or commit().
    int insert(const NewCard &card);
    static constexpr int kBatchCards = 16;

    // Adds `quantity` to the card's NaSkl (an empty one counts as 0) and
    // replaces its five selling prices; the other columns stay.
    void addStockAndSetPrices(int key, double quantity, const std::array<double, 5> &prices);

    // Stores the cards insert() kept back.
    void flush();

    void commit();

private:
    // A card insert() keeps back: its texts in UTF-8 in m_keptTexts (a
    // negative place for NULL), in the order of Texts, and its numbers.
    enum Texts { Cislo, Nazev, MJ, Ean, Typ, TextCount };
    struct KeptCard
    {
        std::array<qsizetype, TextCount> textAt{};
        std::array<int, TextCount> textSize{};
        double naSkl = 0;
        double minMnoz = 0;
        double maxMnoz = 0;
        std::array<double, 5> prices{};
    };

    void keepText(KeptCard &card, Texts text, int place, QStringView value);
    void bindKept(BulkStatement &statement, int first, const KeptCard &card);
    void loadCodes();

    Connection &m_connection;
    BulkTransaction m_transaction;
    std::unique_ptr<BulkStatement> m_find;
    std::unique_ptr<BulkStatement> m_allCodes;
    std::unique_ptr<BulkStatement> m_insert;
    // kBatchCards cards in one statement; SQLite only.
    std::unique_ptr<BulkStatement> m_insertMany;
    std::unique_ptr<BulkStatement> m_update;
    std::vector<KeptCard> m_kept;
    QByteArray m_keptTexts;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    // The key the next card gets, once known; 0 while every card is
    // stored at once.
    qint64 m_nextKey = 0;
    // Places of the insert's values.
    struct Places
    {
        int cislo, nazev, naSkl, mj, minMnoz, maxMnoz, prodCena1, typ, ean;
    } m_at{};
    QString m_defaultTyp;
    // The cards this writer added, by EAN, and once loadCodes() read them
    // the cards the table held at the start, the first in the order of the
    // tag "Cislo" for each code: one look-up answers for both, as a code
    // found is not added again. A code added is found here without asking
    // the database, and in a table that was empty at the start nothing
    // else can match.
    CardsByEan m_known;
    bool m_codesLoaded = false;
    qint64 m_looked = 0;
    qint64 m_addedCount = 0;
    // When the indexes are dropped: 0 for never (see dropIndexesNow()).
    qint64 m_dropIndexesAt = 0;
    qint64 m_cardsAtStart = 0;
    qint64 m_expected = 0;

    bool dropIndexesNow() const;
};

} // namespace kasolka::data
