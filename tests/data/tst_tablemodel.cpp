#include "companyfixture.h"
#include "data/connection.h"
#include "data/tablemodel.h"
#include "data/tdataeet.h"

#include <QCoreApplication>
#include <QPersistentModelIndex>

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
    void estimatedPlaceOfTheCurrentRow_data();
    void estimatedPlaceOfTheCurrentRow();
    void jumpsAndScrollingReadEveryRowOnce_data();
    void jumpsAndScrollingReadEveryRowOnce();
    void estimatesStayNearTheTruePlace();

private:
    QVariantList walkKeys();
    QVariantList walkKeys(data::Table *t);
    // A company of a few thousand sales with runs of equal values and
    // empty values in every order, and a model that numbers them by
    // estimate beyond 256 rows of either end.
    void openLongList();
    // The keys read scrolling row by row from a list position to both
    // ends, the way a view scrolls: following its persistent index while
    // the model moves its numbering.
    QVariantList scrollBothWays(data::TableModel &model, int from);

    QTemporaryDir m_root;
    std::unique_ptr<data::TDataEET> m_data;
    std::unique_ptr<data::TableModel> m_model;
    std::unique_ptr<data::TDataEET> m_long;
    std::unique_ptr<data::TableModel> m_longModel;
};

void TstTableModel::initTestCase()
{
    qputenv("KASOLKA_DATA_ROOT", m_root.path().toUtf8());
    qputenv("KASOLKA_CONFIG_HOME", (m_root.path() + QStringLiteral("/config")).toUtf8());
    const QString folder = m_root.path() + QStringLiteral("/DATA");
    QDir().mkpath(folder);
    testing::CompanyFixture::placeDatabase(folder);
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
    return walkKeys(m_data->TableEET);
}

QVariantList TstTableModel::walkKeys(data::Table *t)
{
    QVariantList keys;
    for (t->first(); !t->eof(); t->next())
        keys << t->key();
    return keys;
}

void TstTableModel::openLongList()
{
    if (m_long)
        return;
    const QString folder = m_root.path() + QStringLiteral("/DLOUHA");
    QDir().mkpath(folder);
    testing::CompanyFixture::placeDatabase(folder);
    m_long = std::make_unique<data::TDataEET>();
    m_long->OpenCompany(folder);
    {
        data::Transaction transaction(m_long->ConnectionEET);
        for (int i = 1; i <= 3000; ++i) {
            const QVariant number = i % 13 == 0 ? QVariant() : QVariant(QString::number(i % 400));
            const QVariant when = i % 7 == 0 ? QVariant()
                                             : QVariant(QStringLiteral("2024-01-%1 %2:00:00.000")
                                                            .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                                            .arg(i % 24, 2, 10, QLatin1Char('0')));
            const QVariant text = i % 11 == 0 ? QVariant() : QVariant(QStringLiteral("Tržba %1").arg(i % 900));
            m_long->ConnectionEET.exec(
                QStringLiteral("INSERT INTO PokladnaEET (Cislo, Datum, Text, Celkem, ZjednRezim, "
                               "PrvniZaslani, CenaSDPH, Overeno) VALUES (?, ?, ?, ?, FALSE, TRUE, TRUE, FALSE)"),
                {number, when, text, double(i % 50)});
        }
        transaction.commit();
    }
    m_long->TableEET->refresh();
    m_longModel = std::make_unique<data::TableModel>(m_long->TableEET);
    m_longModel->setColumns({{QStringLiteral("Cislo"), {}}, {QStringLiteral("Datum"), {}}});
    m_longModel->setExactReach(256);
}

QVariantList TstTableModel::scrollBothWays(data::TableModel &model, int from)
{
    // The next row's key, following `at`; invalid at the end.
    auto step = [&](QPersistentModelIndex &at, int direction) -> QVariant {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int next = at.row() + direction;
            const data::Row *row = next >= 0 && next < model.rowCount() ? model.rowAt(next) : nullptr;
            if (row) {
                const QVariant key = row->key();
                at = QPersistentModelIndex(model.index(next, 0));
                QCoreApplication::processEvents();
                return key;
            }
            // A move of the numbering may be waiting to bring it in.
            QCoreApplication::processEvents();
        }
        return QVariant();
    };
    const data::Row *start = model.rowAt(from);
    if (!start)
        return {};
    const QVariant startKey = start->key();
    QVariantList before;
    QVariantList after;
    const QPersistentModelIndex origin(model.index(from, 0));
    QCoreApplication::processEvents();
    // The nearer end first, as a view that scrolls there and back: the
    // rows around the start are still read when it turns.
    const bool downFirst = model.rowCount() - from < from;
    for (int direction : {downFirst ? 1 : -1, downFirst ? -1 : 1}) {
        QPersistentModelIndex at = origin;
        for (QVariant key = step(at, direction); key.isValid(); key = step(at, direction))
            (direction > 0 ? after : before) << key;
        // Having reached an end, the rows there are numbered by their
        // true places.
        if (at.row() != (direction > 0 ? model.rowCount() - 1 : 0))
            return {};
    }
    std::reverse(before.begin(), before.end());
    return before + QVariantList{startKey} + after;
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
        t->setFilter(QStringLiteral("Celkem >= ?"), {100.0});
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

    t->setFilter(QStringLiteral("Celkem < ?"), {10.0});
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

void TstTableModel::estimatedPlaceOfTheCurrentRow_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("place");
    for (const char *order : {"Cislo", "Datum", "Text", "Celkem"}) {
        QTest::addRow("%s, near the start", order) << order << 100;
        QTest::addRow("%s, in the middle", order) << order << 1500;
        QTest::addRow("%s, a quarter from the end", order) << order << 2250;
        QTest::addRow("%s, near the end", order) << order << 2950;
    }
}

void TstTableModel::estimatedPlaceOfTheCurrentRow()
{
    // The table's current row, found anew after the order changed, after
    // a search and after posting, is the row the list shows at the
    // position it gives, and scrolling from there to both ends reads every
    // row once, in the table's order.
    QFETCH(QString, order);
    QFETCH(int, place);
    openLongList();
    data::Table *t = m_long->TableEET;
    t->setIndexName(order);
    const QVariantList expected = walkKeys(t);
    QCOMPARE(m_longModel->rowCount(), expected.size());
    QVERIFY(t->gotoKey(expected[place]));
    m_longModel->reload();
    const int row = m_longModel->currentRow();
    QVERIFY(row >= 0);
    QCOMPARE(m_longModel->rowAt(row)->key(), t->key());
    // Near an end the place is counted, further in it is estimated.
    if (place < 256 || place >= expected.size() - 256) {
        QCOMPARE(row, place);
        QVERIFY(m_longModel->numberedExactly());
    }
    const QPersistentModelIndex current(m_longModel->index(row, 0));
    QCOMPARE(scrollBothWays(*m_longModel, row), expected);
    // Scrolled to both ends, every row is numbered by its true place and
    // the current row's index moved along with it.
    QVERIFY(m_longModel->numberedExactly());
    QCOMPARE(current.row(), place);
    QCOMPARE(m_longModel->currentRow(), place);
    QCOMPARE(m_longModel->rowAt(place)->key(), t->key());
}

void TstTableModel::jumpsAndScrollingReadEveryRowOnce_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QList<int>>("jumps");
    for (const char *order : {"Cislo", "Datum", "Text", "Celkem"}) {
        QTest::addRow("%s, to the middle", order) << order << QList<int>{1500};
        QTest::addRow("%s, on by far steps", order) << order << QList<int>{600, 1400, 2200};
        QTest::addRow("%s, back towards the start", order) << order << QList<int>{2600, 800, 400};
        QTest::addRow("%s, near the ends", order) << order << QList<int>{2900, 50};
    }
}

void TstTableModel::jumpsAndScrollingReadEveryRowOnce()
{
    QFETCH(QString, order);
    QFETCH(QList<int>, jumps);
    openLongList();
    data::Table *t = m_long->TableEET;
    t->setIndexName(order);
    const QVariantList expected = walkKeys(t);
    m_longModel->reload();
    // As a list opens: on its last rows.
    QCOMPARE(m_longModel->rowAt(expected.size() - 1)->key(), expected.last());
    for (int jump : jumps) {
        const data::Row *row = m_longModel->rowAt(jump);
        QVERIFY(row);
        QVERIFY(expected.contains(row->key()));
        QCoreApplication::processEvents();
    }
    QCOMPARE(scrollBothWays(*m_longModel, jumps.last()), expected);
    // Choosing a row read at an estimated place makes it the table's row.
    const data::Row *chosen = m_longModel->rowAt(jumps.first());
    QVERIFY(chosen);
    const QVariant key = chosen->key();
    m_longModel->setCurrentRow(jumps.first());
    QCOMPARE(t->key(), key);
    QCOMPARE(m_longModel->currentRow(), jumps.first());
}

void TstTableModel::estimatesStayNearTheTruePlace()
{
    // In every order, with runs of equal values and empty values, the
    // estimate is no further off than the sample can be.
    openLongList();
    data::Table *t = m_long->TableEET;
    QVERIFY(t->canEstimatePlace());
    for (const char *order : {"Cislo", "Datum", "Text", "Celkem"}) {
        t->setIndexName(QString::fromLatin1(order));
        const QVariantList expected = walkKeys(t);
        for (int place : {0, 700, 1500, 2999}) {
            QVERIFY(t->gotoKey(expected[place]));
            const qint64 estimate = t->estimatePlace(t->positionOf(t->currentRow()));
            QVERIFY2(std::abs(estimate - place) <= 450, qPrintable(QStringLiteral("%1 at %2: %3").arg(order).arg(place).arg(estimate)));
            const std::optional<data::Row> near = t->rowNearPlace(place);
            QVERIFY(near);
            const qint64 truePlace = expected.indexOf(near->key());
            QVERIFY2(std::abs(truePlace - place) <= 450, qPrintable(QStringLiteral("%1 near %2: %3").arg(order).arg(place).arg(truePlace)));
        }
    }
    // A filtered table is counted, not estimated.
    t->setFilter(QStringLiteral("Celkem >= ?"), {10.0});
    t->setFiltered(true);
    QVERIFY(!t->canEstimatePlace());
    t->setFiltered(false);
}

QTEST_GUILESS_MAIN(TstTableModel)
#include "tst_tablemodel.moc"
