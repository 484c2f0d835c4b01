#pragma once

#include "data/bulkstatement.h"
#include "data/bulktransaction.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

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
    explicit StockCardWriter(Connection &connection);
    ~StockCardWriter();
    StockCardWriter(const StockCardWriter &) = delete;
    StockCardWriter &operator=(const StockCardWriter &) = delete;

    using Card = QVector<QVariant>;

    // A new card: the columns of SkladEET in stored order (the key empty),
    // holding what the new-row rule of TableSkladEET gives a new card.
    static Card newCard(bool platceDPH);
    // The position of a SkladEET column in a Card; -1 when there is none.
    static int column(const QString &name);

    // The key of the card whose EAN is exactly `ean` (letter case counts),
    // the first in the order of the tag "Cislo" when several have it; 0 when
    // none has. Sees the cards this writer stored.
    int findByEan(const QString &ean);

    // Stores a new card and returns its key. Texts longer than their
    // column are cut, as the table object cuts them.
    int insert(const Card &card);

    // Adds `quantity` to the card's NaSkl (an empty one counts as 0) and
    // replaces its five selling prices; the other columns stay.
    void addStockAndSetPrices(int key, double quantity, const std::array<double, 5> &prices);

    void commit();

private:
    Connection &m_connection;
    BulkTransaction m_transaction;
    std::unique_ptr<BulkStatement> m_find;
    std::unique_ptr<BulkStatement> m_insert;
    std::unique_ptr<BulkStatement> m_update;
    // The cards this writer added, by EAN: a code added once is found here
    // without asking the database, and in a table that was empty at the
    // start nothing else can match.
    QHash<QString, int> m_added;
};

} // namespace kasolka::data
