/*
 * Tests data::Table, the cursor over one database table, on a small table of its own defined by
 * itemDef and created fresh in a temporary folder for each test, apart from the company's rules.
 * The tests cover reading in the order of a tag both ways, moving, appending, editing, posting and
 * cancelling, the cutting of text to a column's size and the storing of times, rules that fail,
 * filters and master-detail links, and when a post writes at all. Others cover the statements kept
 * by a connection, rows a table keeps after storing them, and that every tag of every schema table
 * is read along an index.
 */
#include "core/error.h"
#include "data/companyschema.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/table.h"
#include "companyfixture.h"
#include "writewatch.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace kasolka;
using data::ColumnType;
using data::DatasetState;
using data::Table;

namespace {

// A small table of its own, so the cursor can be tested apart from the
// company's rules: a nullable text sort column, a date, a money column.
const data::TableDef &itemDef()
{
    // Built once on first call and shared by every test; its tags give Cislo alone, Datum alone,
    // and Skupina followed by Cislo.
    static const data::TableDef def{
        QStringLiteral("Kus"),
        {
            {QStringLiteral("IdKus"), ColumnType::AutoInc, 0, {}, {}},
            {QStringLiteral("Cislo"), ColumnType::Char, 5, {}, {}},
            {QStringLiteral("Datum"), ColumnType::TimeStamp, 0, {}, {}},
            {QStringLiteral("Cena"), ColumnType::CurDouble, 0, {}, {}},
            {QStringLiteral("Skupina"), ColumnType::Integer, 0, {}, {}},
            {QStringLiteral("Hotovo"), ColumnType::Logical, 0, {}, {}},
        },
        {
            {QStringLiteral("Cislo"), {QStringLiteral("Cislo")}},
            {QStringLiteral("Datum"), {QStringLiteral("Datum")}},
            {QStringLiteral("Skupina"), {QStringLiteral("Skupina"), QStringLiteral("Cislo")}},
        },
        QStringLiteral("Cislo"),
    };
    return def;
}

// Walks the whole table one way and records Cislo of each row, writing nulls as "<null>" so they
// stay apart from an empty text. It leaves the cursor on eof or bof.
QStringList walk(Table &t, bool forward)
{
    QStringList seen;
    if (forward) {
        for (t.first(); !t.eof(); t.next())
            seen << (t.isNull(QStringLiteral("Cislo")) ? QStringLiteral("<null>") : t.asString(QStringLiteral("Cislo")));
    } else {
        for (t.last(); !t.bof(); t.prior())
            seen << (t.isNull(QStringLiteral("Cislo")) ? QStringLiteral("<null>") : t.asString(QStringLiteral("Cislo")));
    }
    return seen;
}

} // namespace

class TstTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void walksEveryRowInTagOrder_data();
    void walksEveryRowInTagOrder();
    void emptyTable();
    void appendPostCancel();
    void textIsCutAndDatesKeepMilliseconds();
    void textIsCutAtWholeCharacters_data();
    void textIsCutAtWholeCharacters();
    void storedTimeText_data();
    void storedTimeText();
    void failingRuleWritesNothingAndKeepsTheRow_data();
    void failingRuleWritesNothingAndKeepsTheRow();
    void removeMovesToNeighbour_data();
    void removeMovesToNeighbour();
    void filterAndLocate();
    void masterDetail();
    void calculatedColumns();
    void settingNeedsEditState();
    void settingTheSameValue_data();
    void settingTheSameValue();
    void postWritesOnlyWhatChanged_data();
    void postWritesOnlyWhatChanged();
    void unchangedPostOfADeletedRowFails();
    void unmodifiedEditEndsWithoutRules_data();
    void unmodifiedEditEndsWithoutRules();
    void editStoredMeanwhileEndsWithoutRules_data();
    void editStoredMeanwhileEndsWithoutRules();
    void sameStatementTextWhileOneIsRead();
    void keptStatementsFollowTheConnection();
    void keptRowIsReadAgainAfterAWrite_data();
    void keptRowIsReadAgainAfterAWrite();
    void everyOrderIsReadAlongAnIndex();

private:
    void add(const QVariant &cislo, const QVariant &skupina = QVariant(), const QDateTime &datum = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<data::Connection> m_conn;
    std::unique_ptr<Table> m_table;
};

void TstTable::init()
{
    // The database is placed in a new temporary folder for each test, and the table and an index
    // for each of its tags are created before the cursor opens.
    m_dir = std::make_unique<QTemporaryDir>();
    testing::CompanyFixture::placeDatabase(m_dir->path());
    m_conn = std::make_unique<data::Connection>(QStringLiteral("test"));
    m_conn->connectTo(m_dir->path());
    m_conn->exec(m_conn->dialect().createTable(itemDef()));
    for (const auto &tag : itemDef().tags)
        m_conn->exec(m_conn->dialect().createIndex(itemDef(), tag));
    m_table = std::make_unique<Table>(*m_conn, itemDef());
    m_table->open();
}

void TstTable::cleanup()
{
    // Released in reverse order of creation: the table works through the connection and the
    // connection on the folder's database, so neither may outlive what it uses.
    m_table.reset();
    m_conn.reset();
    m_dir.reset();
}

void TstTable::add(const QVariant &cislo, const QVariant &skupina, const QDateTime &datum)
{
    // Skupina and Datum are set even when null, so an empty argument stores an empty column.
    m_table->append();
    m_table->setValue(QStringLiteral("Cislo"), cislo);
    m_table->setValue(QStringLiteral("Skupina"), skupina);
    m_table->setValue(QStringLiteral("Datum"), datum);
    m_table->post();
}

void TstTable::walksEveryRowInTagOrder_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("expected");
    // Rows are added as: "9", "10", NULL, "10", "a", NULL (in groups 2, 1, 1, NULL, 2, 1).
    // Text sorts as text, NULL first, equal keys in the order they were added.
    QTest::newRow("text with duplicates and nulls")
        << "Cislo" << QStringList{"<null>", "<null>", "10", "10", "9", "a"};
    // Ordering by Skupina then Cislo: the row with no group comes first (Cislo "10"), group 1
    // holds null, null, "10", and group 2 holds "9" and "a".
    QTest::newRow("two columns with nulls in the first")
        << "Skupina" << QStringList{"10", "<null>", "<null>", "10", "9", "a"};
}

void TstTable::walksEveryRowInTagOrder()
{
    QFETCH(QString, tag);
    QFETCH(QStringList, expected);
    add(QStringLiteral("9"), 2);
    add(QStringLiteral("10"), 1);
    add(QVariant(), 1);
    add(QStringLiteral("10"), QVariant());
    add(QStringLiteral("a"), 2);
    add(QVariant(), 1);

    m_table->setIndexName(tag);
    QCOMPARE(walk(*m_table, true), expected);
    QStringList backwards = expected;
    std::reverse(backwards.begin(), backwards.end());
    // The backward walk must be the exact reverse, so rows with equal keys keep one fixed order in
    // both directions.
    QCOMPARE(walk(*m_table, false), backwards);
    QCOMPARE(m_table->recordCount(), 6);
}

void TstTable::emptyTable()
{
    QVERIFY(m_table->isEmpty());
    m_table->first();
    // On an empty table first and last leave the cursor both before the beginning and past the
    // end.
    QVERIFY(m_table->bof() && m_table->eof());
    m_table->last();
    QVERIFY(m_table->bof() && m_table->eof());
    QVERIFY(!m_table->locate(QStringLiteral("Cislo"), QStringLiteral("1")));
    // With no row to stand on, editing and removing throw instead of doing nothing.
    QVERIFY_THROWS_EXCEPTION(core::Error, m_table->edit());
    QVERIFY_THROWS_EXCEPTION(core::Error, m_table->remove());
}

void TstTable::appendPostCancel()
{
    add(QStringLiteral("1"));
    const QVariant firstKey = m_table->key();
    QVERIFY(firstKey.isValid());

    m_table->append();
    QCOMPARE(m_table->state(), DatasetState::Insert);
    m_table->setValue(QStringLiteral("Cislo"), QStringLiteral("2"));
    // Cancelling an insert drops the new row and returns to the row the cursor stood on before
    // append.
    m_table->cancel();
    QCOMPARE(m_table->state(), DatasetState::Browse);
    QCOMPARE(m_table->key(), firstKey);
    QCOMPARE(m_table->recordCount(), 1);

    m_table->edit();
    m_table->setValue(QStringLiteral("Cislo"), QStringLiteral("3"));
    // Cancelling an edit restores the value read before editing.
    m_table->cancel();
    QCOMPARE(m_table->asString(QStringLiteral("Cislo")), QStringLiteral("1"));

    // Moving while editing posts the change.
    m_table->edit();
    m_table->setMoney(QStringLiteral("Cena"), core::Money::fromTicks(12345));
    m_table->first();
    QCOMPARE(m_table->state(), DatasetState::Browse);
    QCOMPARE(m_table->asMoney(QStringLiteral("Cena")), core::Money::fromTicks(12345));

    // Keys ascend and a deleted key is not given again.
    add(QStringLiteral("4"));
    const int second = m_table->key().toInt();
    m_table->remove();
    add(QStringLiteral("5"));
    // After key second is removed, the next row gets a greater key, so keys are never reused.
    QVERIFY(m_table->key().toInt() > second);
}

void TstTable::textIsCutAndDatesKeepMilliseconds()
{
    const QDateTime stamp(QDate(2024, 3, 1), QTime(23, 59, 58, 123));
    add(QStringLiteral("123456789"), QVariant(), stamp);
    // Cislo holds five characters, so "123456789" is stored as "12345".
    QCOMPARE(m_table->asString(QStringLiteral("Cislo")), QStringLiteral("12345"));
    QCOMPARE(m_table->asDateTime(QStringLiteral("Datum")), stamp);

    // A zero date is an empty column and sorts before every date.
    add(QStringLiteral("x"), QVariant(), QDateTime());
    // An invalid QDateTime is stored as an empty column, and in Datum order it comes before the
    // row dated 1 March.
    QVERIFY(m_table->isNull(QStringLiteral("Datum")));
    m_table->setIndexName(QStringLiteral("Datum"));
    m_table->first();
    QCOMPARE(m_table->asString(QStringLiteral("Cislo")), QStringLiteral("x"));
}

// A text cut to its column never ends in half a character: half of a
// surrogate pair is stored by SQLite as bytes (ED A0 BD) that no UTF-8
// reader accepts.
void TstTable::textIsCutAtWholeCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    // The cut counts UTF-16 units: "abcd" plus an emoji is six units, and a cut at five would
    // split the emoji's surrogate pair, so the whole emoji goes.
    QTest::newRow("emojiAcrossTheEnd") << QStringLiteral("abcd\U0001F600") << QStringLiteral("abcd");
    // "ab", the emoji and "c" make exactly five units, so the emoji is kept whole and only "d" is
    // dropped.
    QTest::newRow("emojiWithin") << QStringLiteral("ab\U0001F600cd") << QStringLiteral("ab\U0001F600c");
    // The combining accent stays with its base letter: cutting after "e" would leave the accent
    // off, so "e" and the accent are dropped together.
    QTest::newRow("accentAfterTheEnd") << QStringLiteral("abcde\u0301") << QStringLiteral("abcd");
}

void TstTable::textIsCutAtWholeCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);

    add(text);
    QCOMPARE(m_table->asString(QStringLiteral("Cislo")), stored);
    // The bytes as stored (PostgreSQL refuses a text that is not UTF-8).
    const bool sqlite = m_conn->dialect().driverName() == QLatin1String("QSQLITE");
    // Reading the column as hex bypasses the driver's own decoding, so the test sees the bytes as
    // the database holds them.
    QSqlQuery q = m_conn->exec(sqlite ? QStringLiteral("SELECT hex(Cislo) FROM Kus")
                                      : QStringLiteral("SELECT encode(convert_to(Cislo, 'UTF8'), 'hex') FROM Kus"));
    QVERIFY(q.next());
    const QByteArray bytes = QByteArray::fromHex(q.value(0).toByteArray());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString read = utf8(bytes);
    // A strict UTF-8 decode of those bytes must raise no error; on failure the bytes are printed
    // in hex.
    QVERIFY2(!utf8.hasError(), bytes.toHex(' ').constData());
    QCOMPARE(read, stored);
}

void TstTable::storedTimeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("time"); // invalid: read as empty
    QTest::addColumn<bool>("writtenBack");

    // Text that converts back to the same string is in the stored form: date, a space, time and
    // three digits of milliseconds.
    QTest::newRow("usual") << "2024-03-01 08:00:00.005" << QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 5)) << true;
    QTest::newRow("last millisecond of a leap year")
        << "2024-12-31 23:59:59.999" << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)) << true;
    QTest::newRow("leap day") << "2024-02-29 12:30:45.000" << QDateTime(QDate(2024, 2, 29), QTime(12, 30, 45)) << true;
    QTest::newRow("early year") << "0999-01-02 03:04:05.006" << QDateTime(QDate(999, 1, 2), QTime(3, 4, 5, 6)) << true;
    // A T between date and time is read, but writing the time back gives the stored form with a
    // space, so the texts differ.
    QTest::newRow("ISO with T") << "2024-03-01T08:00:00.005" << QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 5))
                                << false;
    // A day that does not exist reads as an empty column instead of a shifted date.
    QTest::newRow("no such day") << "2023-02-29 08:00:00.000" << QDateTime() << false;
    // Read the ISO way, where 24:00 is the midnight that ends the day.
    QTest::newRow("hour 24") << "2024-03-01 24:00:00.000" << QDateTime(QDate(2024, 3, 2), QTime(0, 0)) << false;
    QTest::newRow("letters among digits") << "2024-0a-01 08:00:00.000" << QDateTime() << false;
    QTest::newRow("not a time") << "včera" << QDateTime() << false;
}

void TstTable::storedTimeText()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, time);
    QFETCH(bool, writtenBack);
    if (testing::CompanyFixture::onPostgreSQL())
        QSKIP("SQLite's text of a time; PostgreSQL keeps a timestamp");
    const data::SqlDialect &dialect = m_conn->dialect();
    const QVariant read = dialect.fromSql(ColumnType::TimeStamp, text);
    // An invalid expected time stands for an empty column, so the read value must then be null.
    QCOMPARE(read.isNull(), !time.isValid());
    if (time.isValid()) {
        QCOMPARE(read.toDateTime(), time);
        QCOMPARE(dialect.toSql(ColumnType::TimeStamp, read).toString() == text, writtenBack);
    }
}

void TstTable::failingRuleWritesNothingAndKeepsTheRow_data()
{
    QTest::addColumn<bool>("before");
    QTest::newRow("before post refuses") << true;
    QTest::newRow("after post fails") << false;
}

void TstTable::failingRuleWritesNothingAndKeepsTheRow()
{
    QFETCH(bool, before);
    add(QStringLiteral("1"));
    // The failing rule is either beforePost, which refuses before anything is written, or
    // afterPost, which updates every row through the same connection and then throws.
    const auto fail = [](Table &) { throw core::Error(QStringLiteral("odmítnuto")); };
    // A rule that writes elsewhere before failing: its write goes too.
    const auto writeThenFail = [this](Table &) {
        m_conn->exec(QStringLiteral("UPDATE Kus SET Skupina = 99"));
        throw core::Error(QStringLiteral("odmítnuto"));
    };
    if (before)
        m_table->events.beforePost = fail;
    else
        m_table->events.afterPost = writeThenFail;

    m_table->append();
    m_table->setValue(QStringLiteral("Cislo"), QStringLiteral("2"));
    QVERIFY_THROWS_EXCEPTION(core::Error, m_table->post());
    // After the failure the row stays in insert state with its typed values, so the user can
    // correct it and post again.
    QCOMPARE(m_table->state(), DatasetState::Insert);
    QCOMPARE(m_table->asString(QStringLiteral("Cislo")), QStringLiteral("2"));

    // The rules are cleared first so cancelling runs none of them.
    m_table->events = {};
    m_table->cancel();
    // One row remains: the insert was undone, Skupina is still null because the rule's update was
    // undone with it, and no transaction is left open.
    QCOMPARE(m_table->recordCount(), 1);
    QVERIFY(m_table->isNull(QStringLiteral("Skupina")));
    QCOMPARE(m_conn->transactionDepth(), 0);
}

void TstTable::removeMovesToNeighbour_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("after");
    QTest::newRow("middle goes to next") << "2" << "3";
    QTest::newRow("last goes to prior") << "3" << "2";
    QTest::newRow("first goes to next") << "1" << "2";
}

void TstTable::removeMovesToNeighbour()
{
    QFETCH(QString, removed);
    QFETCH(QString, after);
    add(QStringLiteral("1"));
    add(QStringLiteral("2"));
    add(QStringLiteral("3"));
    QVERIFY(m_table->locate(QStringLiteral("Cislo"), removed));
    m_table->remove();
    // After a removal the cursor goes to the next row, and to the prior one only when the last row
    // was removed.
    QCOMPARE(m_table->asString(QStringLiteral("Cislo")), after);
    QCOMPARE(m_table->recordCount(), 2);
}

void TstTable::filterAndLocate()
{
    add(QStringLiteral("1"), 1);
    add(QStringLiteral("2"), 2);
    add(QStringLiteral("3"), 1);
    add(QStringLiteral("O'Ne"), 1);

    m_table->setFilter(QStringLiteral("Skupina = ?"), {1});
    // setFilter only prepares the condition and its bound value; the rows change when setFiltered
    // turns it on.
    QCOMPARE(m_table->recordCount(), 4); // not yet filtered
    m_table->setFiltered(true);
    QVERIFY(m_table->filtered());
    QCOMPARE(walk(*m_table, true), (QStringList{"1", "3", "O'Ne"}));
    // locate searches only the rows the filter lets through, so "2" in group 2 is not found.
    QVERIFY(!m_table->locate(QStringLiteral("Cislo"), QStringLiteral("2")));
    // Text with a quote is found because it is passed as a value, not written into a statement.
    QVERIFY(m_table->locate(QStringLiteral("Cislo"), QStringLiteral("O'Ne")));
    m_table->setFiltered(false);
    QCOMPARE(m_table->recordCount(), 4);
}

void TstTable::masterDetail()
{
    // The table is its own master here: rows of the master's group only.
    add(QStringLiteral("1"), 1);
    add(QStringLiteral("2"), 2);
    Table detail(*m_conn, itemDef());
    // The detail follows the master's current row: its rows are those whose Skupina equals the
    // master's Skupina.
    detail.setMasterSource(m_table.get(), QStringLiteral("Skupina"), QStringLiteral("Skupina"));
    detail.open();

    QVERIFY(m_table->locate(QStringLiteral("Cislo"), QStringLiteral("2")));
    QCOMPARE(walk(detail, true), QStringList{"2"});

    QVERIFY(m_table->locate(QStringLiteral("Cislo"), QStringLiteral("1")));
    QCOMPARE(walk(detail, true), QStringList{"1"});

    // A row appended to the detail takes Skupina from the master's current row, here group 1, and
    // after posting it is shown with the detail's rows.
    detail.append(); // takes the master's value
    QCOMPARE(detail.asInteger(QStringLiteral("Skupina")), 1);
    detail.setValue(QStringLiteral("Cislo"), QStringLiteral("1b"));
    detail.post();
    QCOMPARE(walk(detail, true), (QStringList{"1", "1b"}));
}

void TstTable::settingTheSameValue_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("first");
    QTest::addColumn<QVariant>("second");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<bool>("storedNull");

    QTest::newRow("same amount") << "Cena" << QVariant(12.5) << QVariant(12.5) << false << false;
    QTest::newRow("other amount") << "Cena" << QVariant(12.5) << QVariant(12.0) << true << false;
    QTest::newRow("same text") << "Cislo" << QVariant(QStringLiteral("A")) << QVariant(QStringLiteral("A")) << false
                               << false;
    // An empty text over a null counts as a change, and the stored column is then not null.
    QTest::newRow("empty text over null") << "Cislo" << QVariant() << QVariant(QStringLiteral("")) << true << false;
    // A null over an empty text counts as a change, and after the post the column reads back as
    // null.
    QTest::newRow("null over empty text") << "Cislo" << QVariant(QStringLiteral("")) << QVariant() << true << true;
    QTest::newRow("zero over null") << "Cena" << QVariant() << QVariant(0.0) << true << false;
}

// Setting what the row holds already is no change: no listener is told.
// A null and an empty or zero value are told apart.
void TstTable::settingTheSameValue()
{
    QFETCH(QString, column);
    QFETCH(QVariant, first);
    QFETCH(QVariant, second);
    QFETCH(bool, changes);
    QFETCH(bool, storedNull);
    m_table->append();
    m_table->setValue(column, first);
    // The spy starts after the first value is set, so it counts only the second setValue.
    QSignalSpy changed(m_table.get(), &Table::dataChanged);
    m_table->setValue(column, second);
    QCOMPARE(changed.size(), changes ? 1 : 0);
    m_table->post();
    // Refreshing reads the row from the database, so isNull reflects what was stored, not what the
    // cursor held.
    m_table->refresh();
    QCOMPARE(m_table->isNull(column), storedNull);
}

void TstTable::calculatedColumns()
{
    // The calculated column is added after the table was opened in init.
    m_table->addCalculatedColumn({QStringLiteral("Dvojnasobek"), ColumnType::CurDouble, 0, {}, {}});
    // The calculation doubles Cena; it is called again whenever the row's values change or the
    // cursor reads a row.
    m_table->events.onCalcFields = [](data::Row &t) {
        t.setCalculated(QStringLiteral("Dvojnasobek"), (t.asMoney(QStringLiteral("Cena")) + t.asMoney(QStringLiteral("Cena"))).toDouble());
    };
    m_table->append();
    m_table->setMoney(QStringLiteral("Cena"), core::Money::fromTicks(15000));
    // 15000 ticks doubled give 30000, seen before posting, as soon as Cena is set.
    QCOMPARE(m_table->asMoney(QStringLiteral("Dvojnasobek")), core::Money::fromTicks(30000));
    m_table->post();
    m_table->first();
    QCOMPARE(m_table->asMoney(QStringLiteral("Dvojnasobek")), core::Money::fromTicks(30000));
}

void TstTable::settingNeedsEditState()
{
    add(QStringLiteral("1"));
    // setValue in browse state throws; append or edit must come first.
    QVERIFY_THROWS_EXCEPTION(core::Error, m_table->setValue(QStringLiteral("Cislo"), QStringLiteral("2")));
    // Unknown column and tag names throw instead of returning an empty value or keeping the old
    // order.
    QVERIFY_THROWS_EXCEPTION(core::Error, m_table->value(QStringLiteral("Neni")));
    QVERIFY_THROWS_EXCEPTION(core::Error, m_table->setIndexName(QStringLiteral("Neni")));
}

void TstTable::postWritesOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("written");
    QTest::newRow("nothing set") << QString() << QVariant() << false;
    QTest::newRow("the stored text again") << "Cislo" << QVariant(QStringLiteral("1")) << false;
    // Setting the stored values again, or nothing, leaves nothing to write, and the post only ends
    // the edit.
    QTest::newRow("the stored amount again") << "Cena" << QVariant(12.5) << false;
    QTest::newRow("the stored time again")
        << "Datum" << QVariant(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 5))) << false;
    QTest::newRow("another text") << "Cislo" << QVariant(QStringLiteral("2")) << true;
    QTest::newRow("another amount") << "Cena" << QVariant(12.51) << true;
    // A time one millisecond later is a change, so the comparison keeps milliseconds.
    QTest::newRow("a millisecond later") << "Datum" << QVariant(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 6))) << true;
    // Zero over an empty column and an empty column over false are both changes, so null is
    // compared apart from a zero or false value.
    QTest::newRow("an empty column filled") << "Skupina" << QVariant(0) << true;
    QTest::newRow("a column emptied") << "Hotovo" << QVariant() << true;
}

void TstTable::postWritesOnlyWhatChanged()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, written);
    m_table->append();
    m_table->setValue(QStringLiteral("Cislo"), QStringLiteral("1"));
    m_table->setValue(QStringLiteral("Datum"), QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 5)));
    m_table->setValue(QStringLiteral("Cena"), 12.5);
    m_table->setValue(QStringLiteral("Hotovo"), false);
    m_table->post();
    // The watch starts after the first post, so it sees only whether the edit's post writes to the
    // database.
    testing::WriteWatch watch(m_dir->path());

    m_table->edit();
    if (!column.isEmpty())
        m_table->setValue(column, value);
    m_table->post();
    QCOMPARE(m_table->state(), DatasetState::Browse);
    QCOMPARE(watch.written(), written);
    // A separate connection of the watch reads the row back, so the stored values are checked
    // against what the cursor shows after the post.
    QSqlQuery stored = watch.observer.exec(QStringLiteral("SELECT Cislo, Cena, Skupina, Hotovo FROM Kus"));
    QVERIFY(stored.next());
    QCOMPARE(stored.value(0).toString(), m_table->asString(QStringLiteral("Cislo")));
    QCOMPARE(stored.value(1).toDouble(), m_table->asFloat(QStringLiteral("Cena")));
    QCOMPARE(stored.value(2).isNull(), m_table->isNull(QStringLiteral("Skupina")));
    QCOMPARE(stored.value(3).isNull(), m_table->isNull(QStringLiteral("Hotovo")));
    if (!column.isEmpty())
        QCOMPARE(m_table->value(column), value);
}

void TstTable::unmodifiedEditEndsWithoutRules_data()
{
    QTest::addColumn<bool>("inserting");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<bool>("ended");

    // An edit ends unchanged when every column equals the stored value; setting a value and then
    // setting it back also counts as unchanged, so the check compares values, not setValue calls.
    QTest::newRow("nothing set") << false << QStringList() << QVariantList() << true;
    QTest::newRow("the stored values again")
        << false << QStringList{"Cislo", "Cena", "Hotovo"} << QVariantList{QStringLiteral("1"), 12.5, false} << true;
    QTest::newRow("changed and changed back")
        << false << QStringList{"Cena", "Cena"} << QVariantList{13.0, 12.5} << true;
    QTest::newRow("another amount") << false << QStringList{"Cena"} << QVariantList{12.51} << false;
    QTest::newRow("an empty column filled") << false << QStringList{"Skupina"} << QVariantList{0} << false;
    QTest::newRow("a column emptied") << false << QStringList{"Hotovo"} << QVariantList{QVariant()} << false;
    // A new row is never ended this way, because it is not yet stored.
    QTest::newRow("a new row") << true << QStringList() << QVariantList() << false;
}

void TstTable::unmodifiedEditEndsWithoutRules()
{
    QFETCH(bool, inserting);
    QFETCH(QStringList, columns);
    QFETCH(QVariantList, values);
    QFETCH(bool, ended);
    m_table->append();
    m_table->setValue(QStringLiteral("Cislo"), QStringLiteral("1"));
    m_table->setValue(QStringLiteral("Cena"), 12.5);
    m_table->setValue(QStringLiteral("Hotovo"), false);
    m_table->post();
    int rulesRun = 0;
    // Both rules count their runs, to show that an unchanged edit ends without them.
    m_table->events.beforePost = [&](Table &) { ++rulesRun; };
    m_table->events.afterPost = [&](Table &) { ++rulesRun; };
    testing::WriteWatch watch(m_dir->path());

    if (inserting)
        m_table->append();
    else
        m_table->edit();
    for (int i = 0; i < columns.size(); ++i)
        m_table->setValue(columns[i], values[i]);
    const DatasetState editState = m_table->state();
    QCOMPARE(m_table->isModified(), !ended);
    QSignalSpy states(m_table.get(), &Table::stateChanged);

    // When the edit ends, the table returns to browse with one stateChanged signal and keeps the
    // stored values; otherwise nothing changes and the following post writes the row and runs both
    // rules.
    QCOMPARE(m_table->endUnmodifiedEdit(), ended);
    if (ended) {
        QCOMPARE(m_table->state(), DatasetState::Browse);
        QCOMPARE(states.count(), 1);
        QCOMPARE(rulesRun, 0);
        QCOMPARE(m_table->asString(QStringLiteral("Cislo")), QStringLiteral("1"));
        QCOMPARE(m_table->asFloat(QStringLiteral("Cena")), 12.5);
        QCOMPARE(m_table->isNull(QStringLiteral("Hotovo")), false);
        QCOMPARE(m_table->isModified(), false);
    } else {
        // Left as it was; post() stores it and runs the rules.
        QCOMPARE(m_table->state(), editState);
        QCOMPARE(states.count(), 0);
        m_table->post();
        QCOMPARE(rulesRun, 2);
    }
    QCOMPARE(m_conn->transactionDepth(), 0);
    // The database is written only when the edit did not end unchanged.
    QCOMPARE(watch.written(), !ended);
    QCOMPARE(m_table->recordCount(), inserting ? 2 : 1);
}

void TstTable::editStoredMeanwhileEndsWithoutRules_data()
{
    QTest::addColumn<double>("typed");  // the amount set in the edit
    // The edit's amount and what another statement stores meanwhile: when they match, the database
    // already holds the edit.
    QTest::addColumn<double>("stored"); // the amount another statement stores meanwhile
    QTest::addColumn<bool>("ended");

    QTest::newRow("the typed amount stored") << 20.0 << 20.0 << true;
    QTest::newRow("another amount stored") << 20.0 << 30.0 << false;
    QTest::newRow("nothing stored") << 20.0 << 12.5 << false;
}

void TstTable::editStoredMeanwhileEndsWithoutRules()
{
    QFETCH(double, typed);
    QFETCH(double, stored);
    QFETCH(bool, ended);
    add(QStringLiteral("1"));
    m_table->edit();
    m_table->setValue(QStringLiteral("Cena"), 12.5);
    m_table->post();
    int rulesRun = 0;
    m_table->events.beforePost = [&](Table &) { ++rulesRun; };
    m_table->events.afterPost = [&](Table &) { ++rulesRun; };

    m_table->edit();
    m_table->setValue(QStringLiteral("Cena"), typed);
    // The update runs while the table is still in edit state, through the same connection, to
    // stand for a change stored by other code.
    m_conn->exec(QStringLiteral("UPDATE Kus SET Cena = ?"), {stored});
    // endEditAsStored compares the edit with the row now stored, not with the row read when
    // editing began; it runs no rules either way.
    QCOMPARE(m_table->endEditAsStored(), ended);
    QCOMPARE(rulesRun, 0);
    QCOMPARE(m_conn->transactionDepth(), 0);
    if (ended) {
        QCOMPARE(m_table->state(), DatasetState::Browse);
        // The edit ends showing the stored row, here 20.
        QCOMPARE(m_table->asFloat(QStringLiteral("Cena")), stored);
    } else {
        QCOMPARE(m_table->state(), DatasetState::Edit);
        // Otherwise the edit stays with the typed amount, and posting it writes 20 over the 30 or
        // 12.5 stored.
        QCOMPARE(m_table->asFloat(QStringLiteral("Cena")), typed);
        m_table->post();
        QCOMPARE(rulesRun, 2);
        QCOMPARE(m_table->asFloat(QStringLiteral("Cena")), typed);
    }
    // Neither in browse nor in insert state.
    QCOMPARE(m_table->endEditAsStored(), false);
    m_table->append();
    // In insert state it also returns false and leaves the new row in insert state.
    QCOMPARE(m_table->endEditAsStored(), false);
    QCOMPARE(m_table->state(), DatasetState::Insert);
}

void TstTable::unchangedPostOfADeletedRowFails()
{
    add(QStringLiteral("1"));
    m_table->edit();
    data::Connection other(QStringLiteral("other"));
    other.connectTo(m_dir->path());
    // A second connection deletes the row while the first is editing it.
    other.exec(QStringLiteral("DELETE FROM Kus"));
    // Even with no change to write, the post still finds the row missing and throws, leaving the
    // edit open and no transaction behind.
    QVERIFY_THROWS_EXCEPTION(core::Error, m_table->post());
    QCOMPARE(m_table->state(), DatasetState::Edit);
    QCOMPARE(m_conn->transactionDepth(), 0);
}

void TstTable::sameStatementTextWhileOneIsRead()
{
    add(QStringLiteral("1"), 1);
    add(QStringLiteral("2"), 2);
    add(QStringLiteral("3"), 3);
    const QString sql = QStringLiteral("SELECT Skupina FROM Kus WHERE Skupina >= ? ORDER BY 1");
    QList<int> outer;
    QList<int> inner;
    data::CachedQuery first(*m_conn, sql, {1});
    while (first.next()) {
        outer << first.value(0).toInt();
        // A second CachedQuery with the same text is opened while the first is still being read.
        data::CachedQuery second(*m_conn, sql, {first.value(0).toInt() + 1});
        while (second.next())
            inner << second.value(0).toInt();
    }
    QCOMPARE(outer, (QList<int>{1, 2, 3}));
    // For 1 the inner query gives 2 and 3, for 2 it gives 3, for 3 nothing; if the second query
    // took the first's statement, the outer list would stop short.
    QCOMPARE(inner, (QList<int>{2, 3, 3}));
}

void TstTable::keptStatementsFollowTheConnection()
{
    add(QStringLiteral("1"));
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM Kus");
    {
        data::CachedQuery count(*m_conn, sql);
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 1);
    }
    // The table works through the connection, so it is released before the connection is moved to
    // another folder.
    m_table.reset();
    QTemporaryDir other;
    // The new folder is empty, so the table is created again there; a count of 0 shows that the
    // kept statement now reads the new database.
    m_conn->connectTo(other.path());
    m_conn->exec(m_conn->dialect().createTable(itemDef()));
    {
        data::CachedQuery count(*m_conn, sql);
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 0);
    }
    // The connection is closed before the folder it points to is removed when other goes out of
    // scope.
    m_conn->disconnect();
}

// A table that keeps the rows it stored edits them without reading them
// again, but only while its connection has written nothing since: a
// statement past the table, a rolled-back change or another connection
// of the same object makes it read the row again.
void TstTable::keptRowIsReadAgainAfterAWrite_data()
{
    QTest::addColumn<QString>("between"); // what happens after the post
    QTest::addColumn<double>("seen");     // Cena as the next edit() sees it

    QTest::newRow("nothing") << QString() << 12.5;
    // An update through the same connection counts as a write, so the next edit reads the stored
    // 30.
    QTest::newRow("a statement of the connection") << QStringLiteral("update") << 30.0;
    // After a rollback the stored value is still 12.5, so reading the row again or not gives the
    // same.
    QTest::newRow("a change rolled back") << QStringLiteral("rollback") << 12.5;
    QTest::newRow("connected again, then written") << QStringLiteral("reconnect") << 30.0;
}

void TstTable::keptRowIsReadAgainAfterAWrite()
{
    QFETCH(QString, between);
    QFETCH(double, seen);
    // With this on, the table keeps the rows it stored and may edit them without reading them
    // again.
    m_table->setKeepsKnownRows(true);
    add(QStringLiteral("1"));
    m_table->edit();
    m_table->setValue(QStringLiteral("Cena"), 12.5);
    m_table->post();

    const QString update = QStringLiteral("UPDATE Kus SET Cena = 30");
    if (between == QLatin1String("update")) {
        m_conn->exec(update);
    } else if (between == QLatin1String("rollback")) {
        m_conn->begin();
        m_conn->exec(update);
        m_conn->rollback();
    } else if (between == QLatin1String("reconnect")) {
        // The new connection's count starts again: what it writes must not
        // pass for the earlier connection's state.
        m_table->close();
        m_conn->connectTo(m_dir->path());
        m_table->open();
        // The cursor is placed on the row again after reopening, so the following edit works on
        // it.
        QVERIFY(m_table->locate(QStringLiteral("Cislo"), QStringLiteral("1")));
        m_conn->exec(update);
    }
    m_table->edit();
    QCOMPARE(m_table->asFloat(QStringLiteral("Cena")), seen);
    // Ending the edit unchanged holds only against the stored row.
    QVERIFY(m_table->endEditAsStored());
    m_table->edit();
    m_table->setValue(QStringLiteral("Cena"), 40.0);
    // The update writes 30 while the table's edit holds 40, so the stored row no longer equals the
    // edit.
    m_conn->exec(update);
    QVERIFY(!m_table->endEditAsStored());
    m_table->post();
    QSqlQuery stored = m_conn->exec(QStringLiteral("SELECT Cena FROM Kus"));
    QVERIFY(stored.next());
    // The post stores the edit's 40 over the 30 written meanwhile.
    QCOMPARE(stored.value(0).toDouble(), 40.0);
}

// A table read in the order of any of its tags, either way, takes its
// first rows from the tag's index: the engine sorts nothing, so the newest
// sale of a million is found as fast as of a thousand.
void TstTable::everyOrderIsReadAlongAnIndex()
{
    const data::SqlDialect &dialect = m_conn->dialect();
    const bool postgres = dialect.driverName() == QLatin1String("QPSQL");
    QList<const data::TableDef *> tables = data::schema::all();
    for (const data::TableDef *def : std::as_const(tables)) {
        // Every schema table is created with its collation, then indexes for both its tags and its
        // lookup indexes, so the plans see the same indexes as a company database.
        m_conn->exec(dialect.createTable(*def));
        data::CompanySchema::ensureCollation(*m_conn, *def);
        for (const data::TagDef &tag : def->tags + def->lookupIndexes)
            m_conn->exec(dialect.createIndex(*def, tag));
    }
    // The test table from init is checked as well; it is added after creating, since it already
    // exists.
    tables << &itemDef();
    // A sort is then only taken when no index gives the order.
    if (postgres)
        m_conn->exec(QStringLiteral("SET enable_sort = off"));
    for (const data::TableDef *def : std::as_const(tables)) {
        for (const data::TagDef &tag : def->tags) {
            for (bool descending : {false, true}) {
                QStringList terms;
                for (const QString &c : tag.columns)
                    terms << dialect.orderTerm(def->columns[def->columnIndex(c)], descending);
                // The key column is appended unless the tag already holds it, making the order
                // total, as the cursor reads equal keys in a fixed order.
                if (!tag.columns.contains(def->keyColumn().name, Qt::CaseInsensitive))
                    terms << dialect.orderTerm(def->keyColumn().name, descending);
                const QString select = QStringLiteral("SELECT * FROM %1 ORDER BY %2 LIMIT 1")
                                           .arg(dialect.quote(def->name), terms.join(QStringLiteral(", ")));
                QSqlQuery plan = m_conn->exec((postgres ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN "))
                                              + select);
                QStringList steps;
                while (plan.next())
                    steps << plan.value(postgres ? 0 : 3).toString();
                const QString text = steps.join(u'\n');
                // A plan node named Sort on PostgreSQL, or a temporary B-tree in SQLite's plan,
                // means the engine sorts the rows itself instead of reading them along an index.
                const bool sorts = postgres ? text.contains(QLatin1String("Sort")) : text.contains(QLatin1String("TEMP B-TREE"));
                QVERIFY2(!sorts, qPrintable(select + u'\n' + text));
            }
        }
    }
    // The setting is reset so later statements on this connection plan as usual.
    if (postgres)
        m_conn->exec(QStringLiteral("RESET enable_sort"));
}

QTEST_GUILESS_MAIN(TstTable)

#include "tst_table.moc"
