#include "data/stockcardwriter.h"

#include "core/error.h"
#include "core/text.h"
#include "data/bulkstatement.h"
#include "data/connection.h"
#include "data/newrowdefaults.h"
#include "data/schema.h"
#include "data/sqlitehandle.h"

#include <QStringList>

#include <algorithm>

namespace kasolka::data {

namespace {

const TableDef &def()
{
    return schema::skladEET();
}

const int kEan = def().columnIndex(QStringLiteral("EAN"));
// Every column but the key.
const int kInsertColumns = int(def().columns.size()) - 1;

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
// Or sooner, once the cards added so far, spread over all the expected
// lines, come to a quarter of the cards the table held: from there on
// changing the indexes card by card costs more than building them again.
// Judged after this many added cards, so that the first lines of a file do
// not decide alone.
constexpr qint64 kRebuildForecastPart = 4;
constexpr qint64 kForecastAfterAdded = 256;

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
    const QString row = QStringLiteral("(%1)").arg(marks.join(QStringLiteral(", ")));
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, names.join(QStringLiteral(", ")));
    m_insert = BulkStatement::prepareInsert(connection, insert + row, def().keyColumn().name);
    // Many rows of one statement save the engine's work per statement (on
    // this table also the update of its AUTOINCREMENT counter). Only where
    // the keys of the rows follow from the last one.
    if (sqliteHandle(connection)) {
        QStringList rows;
        for (int i = 0; i < kBatchCards; ++i)
            rows << row;
        m_insertMany = BulkStatement::prepareInsert(connection, insert + rows.join(QStringLiteral(", ")),
                                                    def().keyColumn().name);
        m_kept.reserve(kBatchCards);
        m_keptTexts.reserve(kBatchCards * 128);
    }
    // Every column of a new card starts as the new-row rule leaves it;
    // what an imported card brings is bound again for every card, the rest
    // stays bound.
    const auto place = [](const char *name) { return def().columnIndex(QString::fromLatin1(name)) - 1; };
    m_at = {place("Cislo"),   place("Nazev"),     place("NaSkl"), place("MJ"), place("MinMnoz"),
            place("MaxMnoz"), place("ProdCena1"), place("Typ"),   place("EAN")};
    const QList<ColumnValue> defaults = newStockCardValues(platceDPH);
    for (BulkStatement *statement : {m_insert.get(), m_insertMany.get()}) {
        if (!statement)
            continue;
        const int rows = statement == m_insert.get() ? 1 : kBatchCards;
        for (int first = 0; first < rows * kInsertColumns; first += kInsertColumns) {
            for (int i = 1; i < def().columns.size(); ++i)
                statement->bind(first + i - 1, QVariant());
            for (const ColumnValue &v : defaults) {
                const int i = def().columnIndex(v.column);
                statement->bind(first + i - 1, dialect.toSql(def().columns[i].type, v.value));
            }
        }
    }
    for (const ColumnValue &v : defaults) {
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
    m_known.reserve(count);
    if (m_transaction.startedEmpty() || m_codesLoaded || count <= 0)
        return;
    const qint64 cards = m_transaction.countRows(count * kLoadCodesRatio + 1);
    if (cards <= count * kLoadCodesRatio) {
        m_known.reserve(qsizetype(cards) + count);
        loadCodes();
    }
    if (cards <= count * kRebuildIndexesRatio) {
        m_dropIndexesAt = std::max<qint64>(1, cards / kRebuildAfterAddedPart);
        m_cardsAtStart = cards;
        m_expected = count;
    }
}

void StockCardWriter::loadCodes()
{
    QByteArray previous;
    bool first = true;
    m_allCodes->forEachRow([&] {
        const QByteArrayView code = m_allCodes->utf8(0);
        if (!first && code == previous)
            return;
        first = false;
        m_known.insert(code, int(m_allCodes->integer(1)));
        // Kept in a buffer of its own: the row's text goes with the row.
        previous.resize(code.size());
        std::copy(code.begin(), code.end(), previous.begin());
    });
    m_codesLoaded = true;
}

int StockCardWriter::findByEan(QStringView ean)
{
    ++m_looked;
    // A card without a code matches no code, as "= NULL" does not.
    if (ean.isNull())
        return 0;
    if (const int key = m_known.find(ean))
        return key;
    if (m_transaction.startedEmpty() || m_codesLoaded)
        return 0;
    flush();
    m_find->bindText(0, ean);
    return m_find->exec() ? m_find->value(0).toInt() : 0;
}

bool StockCardWriter::dropIndexesNow() const
{
    if (m_dropIndexesAt == 0)
        return false;
    if (m_addedCount >= m_dropIndexesAt)
        return true;
    // Each added card was looked for, as a rule; one that was not still
    // took a line.
    return m_addedCount >= kForecastAfterAdded
           && m_addedCount * m_expected * kRebuildForecastPart >= std::max(m_looked, m_addedCount) * m_cardsAtStart;
}

void StockCardWriter::keepText(KeptCard &card, Texts text, int place, QStringView value)
{
    value = core::text::cutToSize(value, def().columns[place + 1].size);
    if (value.isNull()) {
        card.textAt[text] = -1;
        return;
    }
    const qsizetype at = m_keptTexts.size();
    m_keptTexts.resize(at + m_encoder.requiredSpace(value.size()));
    const char *end = m_encoder.appendToBuffer(m_keptTexts.data() + at, value);
    card.textAt[text] = at;
    card.textSize[text] = int(end - (m_keptTexts.constData() + at));
    m_keptTexts.resize(at + card.textSize[text]);
}

void StockCardWriter::bindKept(BulkStatement &statement, int first, const KeptCard &card)
{
    const auto text = [&](Texts t, int place) {
        statement.bindUtf8(first + place, card.textAt[t] < 0 ? QByteArrayView()
                                                              : QByteArrayView(m_keptTexts.constData() + card.textAt[t],
                                                                               card.textSize[t]));
    };
    text(Cislo, m_at.cislo);
    text(Nazev, m_at.nazev);
    text(MJ, m_at.mj);
    text(Ean, m_at.ean);
    text(Typ, m_at.typ);
    statement.bindReal(first + m_at.naSkl, card.naSkl);
    statement.bindReal(first + m_at.minMnoz, card.minMnoz);
    statement.bindReal(first + m_at.maxMnoz, card.maxMnoz);
    for (int i = 0; i < 5; ++i)
        statement.bindReal(first + m_at.prodCena1 + i, card.prices[i]);
}

int StockCardWriter::insert(const NewCard &card)
{
    KeptCard &kept = m_kept.emplace_back();
    keepText(kept, Cislo, m_at.cislo, card.cislo);
    keepText(kept, Nazev, m_at.nazev, card.nazev);
    keepText(kept, MJ, m_at.mj, card.mj);
    keepText(kept, Ean, m_at.ean, card.ean);
    keepText(kept, Typ, m_at.typ, card.typ.isNull() ? QStringView(m_defaultTyp) : card.typ);
    kept.naSkl = card.naSkl;
    kept.minMnoz = card.minMnoz;
    kept.maxMnoz = card.maxMnoz;
    kept.prices = card.prices;

    int key = 0;
    if (m_nextKey == 0) {
        // Stored at once; on SQLite the first card tells the key of the
        // next.
        flush();
        key = m_insert->value(0).toInt();
        if (m_insertMany)
            m_nextKey = key + 1;
    } else {
        key = int(m_nextKey++);
        if (m_kept.size() == kBatchCards)
            flush();
    }
    m_transaction.rowsInserted(1);
    ++m_addedCount;
    if (dropIndexesNow()) {
        m_transaction.dropIndexes();
        m_dropIndexesAt = 0;
    }
    // The column is NULL when the card has no code; no code is looked for.
    if (!card.ean.isNull())
        m_known.insert(core::text::cutToSize(card.ean, def().columns[kEan].size), key);
    return key;
}

void StockCardWriter::flush()
{
    if (m_kept.empty())
        return;
    // The key the first kept card was given; 0 when it is to be learnt.
    const qint64 firstKey = m_nextKey == 0 ? 0 : m_nextKey - qint64(m_kept.size());
    const auto check = [](qint64 given, qint64 expected) {
        if (expected != 0 && given != expected)
            throw core::Error(QStringLiteral("Databáze přidělila skladové kartě jiný klíč (%1), než se čekalo (%2).")
                                  .arg(given)
                                  .arg(expected));
    };
    if (m_insertMany && m_kept.size() == kBatchCards) {
        for (int i = 0; i < kBatchCards; ++i)
            bindKept(*m_insertMany, i * kInsertColumns, m_kept[i]);
        if (!m_insertMany->exec())
            throw core::Error(QStringLiteral("Databáze nevrátila klíč nového záznamu."));
        check(m_insertMany->value(0).toLongLong(), firstKey + kBatchCards - 1);
    } else {
        for (qsizetype i = 0; i < qsizetype(m_kept.size()); ++i) {
            bindKept(*m_insert, 0, m_kept[i]);
            if (!m_insert->exec())
                throw core::Error(QStringLiteral("Databáze nevrátila klíč nového záznamu."));
            check(m_insert->value(0).toLongLong(), firstKey == 0 ? 0 : firstKey + i);
        }
    }
    m_kept.clear();
    m_keptTexts.resize(0);
}

void StockCardWriter::addStockAndSetPrices(int key, double quantity, const std::array<double, 5> &prices)
{
    flush();
    m_update->bindReal(0, quantity);
    for (int i = 0; i < 5; ++i)
        m_update->bindReal(i + 1, prices[i]);
    m_update->bind(6, key);
    m_update->exec();
}

void StockCardWriter::commit()
{
    flush();
    m_transaction.commit();
}

} // namespace kasolka::data
