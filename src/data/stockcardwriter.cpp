#include "data/stockcardwriter.h"

#include "core/error.h"
#include "data/bulkstatement.h"
#include "data/connection.h"
#include "data/newrowdefaults.h"
#include "data/schema.h"

#include <QStringList>

namespace kasolka::data {

namespace {

const TableDef &def()
{
    return schema::skladEET();
}

const int kEan = def().columnIndex(QStringLiteral("EAN"));

} // namespace

StockCardWriter::StockCardWriter(Connection &connection)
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

    QStringList prices;
    for (int i = 1; i <= 5; ++i)
        prices << dialect.quote(QStringLiteral("ProdCena%1").arg(i)) + QStringLiteral(" = ?");
    const QString naSkl = dialect.quote(QStringLiteral("NaSkl"));
    m_update = BulkStatement::prepare(connection, QStringLiteral("UPDATE %1 SET %2 = coalesce(%2, 0) + ?, %3 WHERE %4 = ?")
                                                      .arg(table, naSkl, prices.join(QStringLiteral(", ")), key));
}

StockCardWriter::~StockCardWriter() = default;

StockCardWriter::Card StockCardWriter::newCard(bool platceDPH)
{
    Card card(def().columns.size());
    for (const ColumnValue &v : newStockCardValues(platceDPH))
        card[column(v.column)] = v.value;
    return card;
}

int StockCardWriter::column(const QString &name)
{
    return def().columnIndex(name);
}

int StockCardWriter::findByEan(const QString &ean)
{
    if (const auto it = m_added.constFind(ean); it != m_added.cend())
        return it.value();
    if (m_transaction.startedEmpty())
        return 0;
    m_find->bind(0, ean);
    return m_find->exec() ? m_find->value(0).toInt() : 0;
}

int StockCardWriter::insert(const Card &card)
{
    const SqlDialect &dialect = m_connection.dialect();
    for (int i = 1; i < def().columns.size(); ++i) {
        const ColumnDef &c = def().columns[i];
        QVariant value = card.value(i);
        if (c.type == ColumnType::Char && value.typeId() == QMetaType::QString && value.toString().size() > c.size)
            value = value.toString().left(c.size);
        m_insert->bind(i - 1, dialect.toSql(c.type, value));
    }
    if (!m_insert->exec())
        throw core::Error(QStringLiteral("Databáze nevrátila klíč nového záznamu."));
    const int key = m_insert->value(0).toInt();
    m_transaction.rowsInserted(1);
    // The column is NULL when the card has no code; no code is looked for.
    const QVariant ean = card.value(kEan);
    if (!ean.isNull())
        m_added.insert(ean.toString().left(def().columns[kEan].size), key);
    return key;
}

void StockCardWriter::addStockAndSetPrices(int key, double quantity, const std::array<double, 5> &prices)
{
    m_update->bind(0, quantity);
    for (int i = 0; i < 5; ++i)
        m_update->bind(i + 1, prices[i]);
    m_update->bind(6, key);
    m_update->exec();
}

void StockCardWriter::commit()
{
    m_transaction.commit();
}

} // namespace kasolka::data
