#include "data/stockcardwriter.h"

#include "core/error.h"
#include "core/text.h"
#include "data/bulkstatement.h"
#include "data/connection.h"
#include "data/newrowdefaults.h"
#include "data/schema.h"

#include <QStringList>

#include <algorithm>

namespace kasolka::data {

namespace {

const TableDef &def()
{
    return schema::skladEET();
}

const int kEan = def().columnIndex(QStringLiteral("EAN"));

// Reading the bar codes of all cards once costs less than a look-up per
// line as long as the table holds at most this many cards per expected line.
constexpr qint64 kLoadCodesRatio = 8;
// Building the indexes again over all rows costs less than changing them
// row by row when the table holds at most this many cards per expected
// line and many of the lines become new cards: the indexes are dropped
// once the writer has added a sixteenth as many cards as the table held
// (an update whose lines find their cards adds none and keeps them).
constexpr qint64 kRebuildIndexesRatio = 1;
constexpr qint64 kRebuildAfterAddedPart = 16;

} // namespace

StockCardWriter::StockCardWriter(Connection &connection, bool platceDPH)
    : m_connection(connection)
    , m_transaction(connection, def())
{
    const SqlDialect &dialect = connection.dialect();
    const QString table = dialect.quote(def().name);
    const QString key = dialect.quote(def().keyColumn().name);
    const QString ean = dialect.quote(def().columns[kEan].name);

    // The first card in the order of the tag "Cislo", as a cursor on the
    // table would find it.
    m_find = BulkStatement::prepare(connection, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4, %5 LIMIT 1")
                                                    .arg(key, table, ean,
                                                         dialect.orderTerm(QStringLiteral("Cislo"), false),
                                                         dialect.orderTerm(def().keyColumn().name, false)));

    // Every card with a code, the first of each code first.
    m_allCodes = BulkStatement::prepare(connection,
                                        QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IS NOT NULL ORDER BY %1, %4, %5")
                                            .arg(ean, key, table, dialect.orderTerm(QStringLiteral("Cislo"), false),
                                                 dialect.orderTerm(def().keyColumn().name, false)));

    QStringList names;
    QStringList marks;
    for (int i = 1; i < def().columns.size(); ++i) {
        names << dialect.quote(def().columns[i].name);
        marks << QStringLiteral("?");
    }
    m_insert = BulkStatement::prepareInsert(connection,
                                            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                                            def().keyColumn().name);
    // Every column of a new card starts as the new-row rule leaves it;
    // what an imported card brings is bound again for every card, the rest
    // stays bound.
    const auto place = [](const char *name) { return def().columnIndex(QString::fromLatin1(name)) - 1; };
    m_at = {place("Cislo"),   place("Nazev"),     place("NaSkl"), place("MJ"), place("MinMnoz"),
            place("MaxMnoz"), place("ProdCena1"), place("Typ"),   place("EAN")};
    for (int i = 1; i < def().columns.size(); ++i)
        m_insert->bind(i - 1, QVariant());
    for (const ColumnValue &v : newStockCardValues(platceDPH)) {
        const int i = def().columnIndex(v.column);
        m_insert->bind(i - 1, dialect.toSql(def().columns[i].type, v.value));
        if (v.column == QLatin1String("Typ"))
            m_defaultTyp = v.value.toString();
    }

    QStringList prices;
    for (int i = 1; i <= 5; ++i)
        prices << dialect.quote(QStringLiteral("ProdCena%1").arg(i)) + QStringLiteral(" = ?");
    const QString naSkl = dialect.quote(QStringLiteral("NaSkl"));
    m_update = BulkStatement::prepare(connection, QStringLiteral("UPDATE %1 SET %2 = coalesce(%2, 0) + ?, %3 WHERE %4 = ?")
                                                      .arg(table, naSkl, prices.join(QStringLiteral(", ")), key));
}

StockCardWriter::~StockCardWriter() = default;

void StockCardWriter::expectCards(qsizetype count)
{
    m_added.reserve(count);
    if (m_transaction.startedEmpty() || m_codesLoaded || count <= 0)
        return;
    const qint64 cards = m_transaction.countRows(count * kLoadCodesRatio + 1);
    if (cards <= count * kLoadCodesRatio)
        loadCodes(cards);
    if (cards <= count * kRebuildIndexesRatio)
        m_dropIndexesAt = std::max<qint64>(1, cards / kRebuildAfterAddedPart);
}

void StockCardWriter::loadCodes(qint64 cards)
{
    m_existing.reserve(cards);
    QString previous;
    bool first = true;
    m_allCodes->forEachRow([&] {
        QString code = m_allCodes->text(0);
        if (!first && code == previous)
            return;
        first = false;
        m_existing.insert(code, int(m_allCodes->integer(1)));
        previous = std::move(code);
    });
    m_codesLoaded = true;
}

int StockCardWriter::findByEan(QStringView ean)
{
    if (const int key = m_added.find(ean))
        return key;
    if (m_transaction.startedEmpty())
        return 0;
    if (m_codesLoaded) {
        // A card without a code matches no code, as "= NULL" does not.
        return ean.isNull() ? 0 : m_existing.find(ean);
    }
    m_find->bindText(0, ean);
    return m_find->exec() ? m_find->value(0).toInt() : 0;
}

int StockCardWriter::insert(const NewCard &card)
{
    const auto text = [this](int place, QStringView value) {
        m_insert->bindText(place, core::text::cutToSize(value, def().columns[place + 1].size));
    };
    text(m_at.cislo, card.cislo);
    text(m_at.nazev, card.nazev);
    text(m_at.mj, card.mj);
    text(m_at.ean, card.ean);
    text(m_at.typ, card.typ.isNull() ? QStringView(m_defaultTyp) : card.typ);
    m_insert->bindReal(m_at.naSkl, card.naSkl);
    m_insert->bindReal(m_at.minMnoz, card.minMnoz);
    m_insert->bindReal(m_at.maxMnoz, card.maxMnoz);
    for (int i = 0; i < 5; ++i)
        m_insert->bindReal(m_at.prodCena1 + i, card.prices[i]);
    if (!m_insert->exec())
        throw core::Error(QStringLiteral("Databáze nevrátila klíč nového záznamu."));
    const int key = m_insert->value(0).toInt();
    m_transaction.rowsInserted(1);
    if (++m_addedCount == m_dropIndexesAt)
        m_transaction.dropIndexes();
    // The column is NULL when the card has no code; no code is looked for.
    if (!card.ean.isNull())
        m_added.insert(core::text::cutToSize(card.ean, def().columns[kEan].size), key);
    return key;
}

void StockCardWriter::addStockAndSetPrices(int key, double quantity, const std::array<double, 5> &prices)
{
    m_update->bindReal(0, quantity);
    for (int i = 0; i < 5; ++i)
        m_update->bindReal(i + 1, prices[i]);
    m_update->bind(6, key);
    m_update->exec();
}

void StockCardWriter::commit()
{
    m_transaction.commit();
}

} // namespace kasolka::data
