/*
 * Tests data::StockMovements, which lists one stock card's receipts and issues from sold items,
 * newest first, and checks that the query it uses, QueryPohyb, is closed once the list is
 * returned. Each test gets a freshly opened company from the fixture; the helpers add cards, sales
 * with one item each and receipts through the company's tables. Two tests read the database engine
 * itself: on SQLite the statement's query plan must not scan a whole table, and on PostgreSQL a
 * second connection must read cards without waiting while a bulk import into the stock stays
 * uncommitted.
 */
#include "companyfixture.h"
#include "data/bulktransaction.h"
#include "data/schema.h"
#include "data/stockqueries.h"
#include "data/tdataeet.h"

#include <QSqlQuery>
#include <QTest>

using namespace kasolka;
using data::Table;

class TstStockQueries : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void movementsNewestFirst();
    void cardWithoutMovements();
    void movementsReadThroughIndexes();
    void otherTillsReadCardsDuringAnImport();

private:
    int addCard(const QString &cislo, const QString &mj);
    void addSale(const QDateTime &datum, int card, double mnozstvi, double cena, const QString &mj);
    void addReceipt(int card, const QDate &datum, double mnozstvi, double cena);

    testing::CompanyFixture m_company;
};

void TstStockQueries::init()
{
    m_company.open();
}

void TstStockQueries::cleanup()
{
    m_company.close();
}

// Returns the key the table gave the posted card, which sales and receipts then use to refer to
// it.
int TstStockQueries::addCard(const QString &cislo, const QString &mj)
{
    Table *card = m_company.data->TableSkladEET;
    card->append();
    card->setValue(QStringLiteral("Cislo"), cislo);
    card->setValue(QStringLiteral("MJ"), mj);
    card->post();
    return card->key().toInt();
}

void TstStockQueries::addSale(const QDateTime &datum, int card, double mnozstvi, double cena, const QString &mj)
{
    // The sale header is posted before its item is appended, so the item has a stored sale to
    // belong to; the item's unit is set on its own and may differ from the card's.
    m_company.data->TableEET->append();
    m_company.data->TableEET->setValue(QStringLiteral("Datum"), datum);
    m_company.data->TableEET->post();
    Table *item = m_company.data->TablePolEET;
    item->append();
    m_company.data->RememberedCard = card;
    item->setValue(QStringLiteral("IdSkladEET"), card);
    item->setValue(QStringLiteral("Mnozstvi"), mnozstvi);
    item->setValue(QStringLiteral("Cena"), cena);
    item->setValue(QStringLiteral("MJ"), mj);
    item->post();
    m_company.data->TableEET->post();
}

void TstStockQueries::addReceipt(int card, const QDate &datum, double mnozstvi, double cena)
{
    // The receipt sets no card column itself: the card table is moved to the card first, and the
    // test relies on the receipt belonging to the card it stands on. QVERIFY returns from this
    // helper on failure, so no receipt is added then.
    QVERIFY(m_company.data->TableSkladEET->gotoKey(card));
    Table *receipt = m_company.data->TablePrijemEET;
    receipt->append();
    receipt->setValue(QStringLiteral("Datum"), QDateTime(datum, QTime(0, 0)));
    receipt->setValue(QStringLiteral("Mnozstvi"), mnozstvi);
    receipt->setValue(QStringLiteral("Cena"), cena);
    receipt->post();
}

void TstStockQueries::movementsNewestFirst()
{
    const int mouka = addCard(QStringLiteral("M1"), QStringLiteral("kg"));
    const int cukr = addCard(QStringLiteral("C1"), QStringLiteral("ks"));
    // Card M1 gets sales on 1 and 10 March and a receipt on 5 March; C1's sale on 7 March and
    // receipt on 20 March fall between and after them and must not appear in M1's list.
    addSale(QDateTime(QDate(2024, 3, 1), QTime(10, 15, 30)), mouka, 2, 39.8, QStringLiteral("kg"));
    addReceipt(mouka, QDate(2024, 3, 5), 25, 300);
    addSale(QDateTime(QDate(2024, 3, 10), QTime(8, 0)), mouka, 0.5, 9.95, QStringLiteral("g"));
    addSale(QDateTime(QDate(2024, 3, 7), QTime(9, 0)), cukr, 1, 20, QStringLiteral("ks"));
    addReceipt(cukr, QDate(2024, 3, 20), 10, 100);

    const QList<data::StockMovement> rows = data::StockMovements(*m_company.data, mouka);
    QStringList got;
    // The first arg call fills %1 and %2 with the time and the operation, and each following call
    // fills the next placeholder: quantity, unit, then price.
    for (const data::StockMovement &m : rows)
        got << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(m.Datum.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), m.Operace)
                   .arg(m.Mnozstvi)
                   .arg(m.MJ)
                   .arg(m.Cena);
    // An issue carries its item's unit; a receipt its card's.
    QCOMPARE(got, (QStringList{
                      QStringLiteral("2024-03-10 08:00:00 Výdej 0.5 g 9.95"),
                      QStringLiteral("2024-03-05 00:00:00 Příjem 25 kg 300"),
                      QStringLiteral("2024-03-01 10:15:30 Výdej 2 kg 39.8"),
                  }));
    // The list is returned as values, so the shared query may be closed by then and must not stay
    // open holding the statement.
    QVERIFY(!m_company.data->QueryPohyb.isOpen());
}

void TstStockQueries::cardWithoutMovements()
{
    const int card = addCard(QStringLiteral("X"), QStringLiteral("ks"));
    QCOMPARE(data::StockMovements(*m_company.data, card).size(), 0);
    // A card with no movements gives an empty list and still leaves the query closed.
    QVERIFY(!m_company.data->QueryPohyb.isOpen());
}

// A card's movements are found through indexes: with years of sales the
// items of every sale must not be read to show one card.
void TstStockQueries::movementsReadThroughIndexes()
{
    if (testing::CompanyFixture::onPostgreSQL())
        QSKIP("reads SQLite's query plan");
    // The statement is only planned, never run; its two placeholders are bound to 1. In SQLite's
    // plan output the fourth column is the step's text, and a step starting with SCAN means a full
    // read of a table instead of a search through an index.
    QSqlQuery plan = m_company.data->ConnectionEET.exec(
        QStringLiteral("EXPLAIN QUERY PLAN ") + data::StockMovementsStatement(), {1, 1});
    QStringList steps;
    while (plan.next())
        steps << plan.value(3).toString();
    QVERIFY(!steps.isEmpty());
    for (const QString &step : std::as_const(steps))
        QVERIFY2(!step.startsWith(QLatin1String("SCAN")), qPrintable(steps.join(QStringLiteral("; "))));
}

// An import into the empty stock of a company on a server: the other
// tills go on finding cards by their number meanwhile, without waiting for
// the import's end.
void TstStockQueries::otherTillsReadCardsDuringAnImport()
{
    if (!testing::CompanyFixture::onPostgreSQL())
        QSKIP("one program at a time writes an SQLite file");
    // The bulk transaction on the stock table stays open until it is destroyed at the end of the
    // test, so the inserted card is never committed while the other connection reads.
    data::Connection &mine = m_company.data->ConnectionEET;
    data::BulkTransaction bulk(mine, data::schema::skladEET());
    QVERIFY(bulk.startedEmpty());
    mine.exec(QStringLiteral("INSERT INTO SkladEET (Cislo, Nazev, NaSkl) VALUES (?, ?, ?)"),
              {QStringLiteral("1"), QStringLiteral("Rohlík"), 5.0});

    // A second connection to the same company stands for another till.
    data::Connection other(QStringLiteral("jina-pokladna"));
    other.connectTo(m_company.folder);
    // If the count had to wait for the import's locks, it fails after two seconds instead of
    // holding the test until the import ends.
    other.exec(QStringLiteral("SET lock_timeout = '2s'"));
    QSqlQuery q = other.exec(QStringLiteral("SELECT COUNT(*) FROM SkladEET WHERE Cislo = ?"), {QStringLiteral("1")});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0); // not committed yet
}

QTEST_GUILESS_MAIN(TstStockQueries)
#include "tst_stockqueries.moc"
