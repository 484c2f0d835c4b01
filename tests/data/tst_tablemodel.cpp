#include "data/tablemodel.h"
#include "data/tdataeet.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace kasolka;

class TstTableModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void anyAccessOrderGivesTheTableOrder_data();
    void anyAccessOrderGivesTheTableOrder();
    void currentRowFollowsTheTable();
    void followsChangesAndFilter();
    void displayFormats();

private:
    QVariantList walkKeys();

    QTemporaryDir m_root;
    std::unique_ptr<data::TDataEET> m_data;
    std::unique_ptr<data::TableModel> m_model;
};

void TstTableModel::initTestCase()
{
    qputenv("KASOLKA_DATA_ROOT", m_root.path().toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (m_root.path() + QStringLiteral("/config")).toUtf8());
    const QString folder = m_root.path() + QStringLiteral("/DATA");
    QDir().mkpath(folder);
    m_data = std::make_unique<data::TDataEET>();
    m_data->OpenCompany(folder);
    auto *t = m_data->TableEET;
    // Several pages, with runs of equal times and empty times, so pages are
    // joined inside runs of equal sort values.
    for (int i = 0; i < 700; ++i) {
        t->append();
        t->setValue(QStringLiteral("Cislo"), QString::number(i));
        t->setValue(QStringLiteral("Datum"), i % 7 == 0 ? QDateTime() : QDateTime(QDate(2024, 1, 1), QTime(i % 13, 0)));
        t->setMoney(QStringLiteral("Celkem"), core::Money::fromUnits(i));
        t->post();
    }
    m_model = std::make_unique<data::TableModel>(t);
    m_model->setColumns({{QStringLiteral("Cislo"), {}}, {QStringLiteral("Datum"), {}}, {QStringLiteral("Celkem"), {}},
                         {QStringLiteral("ZjednRezim"), {}}, {QStringLiteral("ZakladTisk1"), {}}});
}

void TstTableModel::cleanup()
{
    m_data->TableEET->setFiltered(false);
}

QVariantList TstTableModel::walkKeys()
{
    QVariantList keys;
    auto *t = m_data->TableEET;
    for (t->first(); !t->eof(); t->next())
        keys << t->key();
    return keys;
}

void TstTableModel::anyAccessOrderGivesTheTableOrder_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("forward") << "forward";
    QTest::newRow("backward from the end") << "backward";
    QTest::newRow("random jumps") << "random";
    QTest::newRow("pages two apart, from the middle") << "apart";
    QTest::newRow("random jumps, filtered") << "filtered";
}

void TstTableModel::anyAccessOrderGivesTheTableOrder()
{
    QFETCH(QString, order);
    auto *t = m_data->TableEET;
    if (order == QLatin1String("filtered")) {
        t->setFilter(QStringLiteral("\"Celkem\" >= ?"), {100.0});
        t->setFiltered(true);
    }
    const QVariantList expected = walkKeys();
    QCOMPARE(m_model->rowCount(), expected.size());
    m_model->reload();

    QList<int> rows;
    if (order == QLatin1String("apart")) {
        // Each page read after one two pages away: read from that page,
        // past the rows between.
        const int pages = int((expected.size() + data::TableModel::kPageSize - 1) / data::TableModel::kPageSize);
        QList<int> order;
        for (int p = pages / 2; p < pages; p += 2)
            order << p;
        for (int p = pages / 2 - 2; p >= 0; p -= 2)
            order << p;
        for (int p = 0; p < pages; ++p) {
            if (!order.contains(p))
                order << p;
        }
        for (int p : order) {
            for (int i = p * data::TableModel::kPageSize;
                 i < std::min<qsizetype>(expected.size(), (p + 1) * data::TableModel::kPageSize); ++i)
                rows << i;
        }
    } else {
        for (int i = 0; i < expected.size(); ++i)
            rows << i;
    }
    if (order == QLatin1String("backward"))
        std::reverse(rows.begin(), rows.end());
    if (order == QLatin1String("random") || order == QLatin1String("filtered")) {
        QRandomGenerator random(42);
        std::shuffle(rows.begin(), rows.end(), random);
    }
    for (int r : rows) {
        const data::Row *row = m_model->rowAt(r);
        QVERIFY2(row, qPrintable(QString::number(r)));
        QCOMPARE(row->key(), expected[r]);
    }
    QVERIFY(!m_model->rowAt(expected.size()));
}

void TstTableModel::currentRowFollowsTheTable()
{
    auto *t = m_data->TableEET;
    const QVariantList expected = walkKeys();
    for (int r : {0, 1, 63, 64, 350, 698, 699}) {
        m_model->reload(); // nothing read: the position is counted
        QVERIFY(t->gotoKey(expected[r]));
        QCOMPARE(m_model->currentRow(), r);
    }
    m_model->setCurrentRow(500);
    QCOMPARE(t->key(), expected[500]);
}

void TstTableModel::followsChangesAndFilter()
{
    auto *t = m_data->TableEET;
    const int before = m_model->rowCount();
    t->append();
    t->setValue(QStringLiteral("Datum"), QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    t->post();
    QCOMPARE(m_model->rowCount(), before + 1);
    QCOMPARE(m_model->currentRow(), before); // the newest is last
    t->remove();
    QCOMPARE(m_model->rowCount(), before);

    t->setFilter(QStringLiteral("\"Celkem\" < ?"), {10.0});
    t->setFiltered(true);
    QCOMPARE(m_model->rowCount(), 10);
    t->setFiltered(false);
    QCOMPARE(m_model->rowCount(), before);
}

void TstTableModel::displayFormats()
{
    auto *t = m_data->TableEET;
    t->append();
    t->setValue(QStringLiteral("Cislo"), QStringLiteral("X1"));
    t->setValue(QStringLiteral("Datum"), QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6)));
    t->setMoney(QStringLiteral("Celkem"), core::Money::fromTicks(12345678));
    t->setMoney(QStringLiteral("Zaklad1"), core::Money::fromUnits(121));
    t->setMoney(QStringLiteral("DPH1"), core::Money::fromUnits(21));
    t->setValue(QStringLiteral("ZjednRezim"), true);
    t->post();
    const int r = m_model->currentRow();
    auto text = [&](int column) { return m_model->data(m_model->index(r, column), Qt::DisplayRole).toString(); };
    QCOMPARE(text(0), QStringLiteral("X1"));
    QCOMPARE(text(1), QStringLiteral("03.02.2031 04:05:06"));
    QCOMPARE(text(2), QStringLiteral("1\u00A0234,57"));
    QCOMPARE(text(3), QStringLiteral("zjednodušený"));
    QCOMPARE(text(4), QStringLiteral("100,00"));
    QCOMPARE(m_model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Tržba celkem"));
    QCOMPARE(m_model->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Základ DPH základní"));
    t->remove();
}

QTEST_GUILESS_MAIN(TstTableModel)
#include "tst_tablemodel.moc"
