/*
 * Checks how NumberEdit::read classifies typed text as a number, a value too large or too small,
 * too many decimals, or not a number. It also checks the message NumberEdit gives for each case.
 * Finally, it checks that a ColumnEdit bound to the price list's Cena column either stores a typed
 * amount or shows the reason it refuses it. Message boxes are caught by a responder, so the shown
 * texts can be compared without any dialog appearing.
 */
#include "../data/companyfixture.h"
#include "widgets/columnedit.h"
#include "widgets/messageboxes.h"
#include "widgets/numberedit.h"

#include <QTest>

using namespace kasolka;
using widgets::NumberEdit;
using Reading = NumberEdit::Reading;
using Kind = NumberEdit::Kind;

namespace {

// Twenty digits lie beyond both the Money and the Real limit; the read, message and column edit
// rows share this value.
const QString kTwentyDigits = QStringLiteral("12345678901234567890");

} // namespace

class TstNumberEdit : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void message_data();
    void message();
    void columnEditSaysWhatItRefuses_data();
    void columnEditSaysWhatItRefuses();
};

void TstNumberEdit::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Reading>("reading");
    QTest::addColumn<double>("value"); // for Reading::Number

    QTest::newRow("empty is 0") << "" << Kind::Money << Reading::Number << 0.0;
    QTest::newRow("grouped, decimal comma") << "1 234,50" << Kind::Money << Reading::Number << 1234.5;
    // U+00A0, the no-break space, is accepted as a group separator, just like a plain blank.
    QTest::newRow("as the lists show it") << "1\u00A0234,50" << Kind::Money << Reading::Number << 1234.5;
    QTest::newRow("largest price") << "99 999 999,99" << Kind::Money << Reading::Number << 99999999.99;
    QTest::newRow("largest refund") << "-99999999,99" << Kind::Money << Reading::Number << -99999999.99;
    // The Money range is -99 999 999,99 to 99 999 999,99, so 100000000 is one cent over the top.
    QTest::newRow("a cent over") << "100000000" << Kind::Money << Reading::TooLarge << 0.0;
    QTest::newRow("twenty-digit price") << kTwentyDigits << Kind::Money << Reading::TooLarge << 0.0;
    QTest::newRow("twenty-digit quantity") << kTwentyDigits << Kind::Real << Reading::TooLarge << 0.0;
    QTest::newRow("twenty digits below zero") << "-" + kTwentyDigits << Kind::Money << Reading::TooSmall << 0.0;
    // Four hundred nines are beyond the range of a double, yet they are still expected as
    // TooLarge, not NotANumber.
    QTest::newRow("beyond any double") << QString(400, u'9') << Kind::Real << Reading::TooLarge << 0.0;
    QTest::newRow("five decimals of money") << "1,23456" << Kind::Money << Reading::TooManyDecimals << 0.0;
    // The decimal limit applies only to Money; a Real keeps all five decimals.
    QTest::newRow("five decimals of a quantity") << "1,23456" << Kind::Real << Reading::Number << 1.23456;
    QTest::newRow("letters") << "12a" << Kind::Money << Reading::NotANumber << 0.0;
    QTest::newRow("two decimal points") << "1,2,3" << Kind::Real << Reading::NotANumber << 0.0;
    // A point is not accepted as a group separator.
    QTest::newRow("point and comma") << "1.234,5" << Kind::Money << Reading::NotANumber << 0.0;
    QTest::newRow("sign alone") << "-" << Kind::Real << Reading::NotANumber << 0.0;
    // A trailing letter gives NotANumber even though the digits alone would read as TooLarge.
    QTest::newRow("twenty digits and a letter") << kTwentyDigits + "x" << Kind::Money << Reading::NotANumber << 0.0;
}

void TstNumberEdit::read()
{
    QFETCH(QString, text);
    QFETCH(Kind, kind);
    QFETCH(Reading, reading);
    QFETCH(double, value);
    // -42 is a sentinel: read must leave result untouched unless it returns Number.
    double result = -42;
    QCOMPARE(NumberEdit::read(text, kind, &result), reading);
    QCOMPARE(result, reading == Reading::Number ? value : -42.0);

    // The entry reads and explains the same.
    NumberEdit edit(kind);
    edit.setText(text);
    double typed = 0;
    // value() must succeed exactly when read gives Number, and invalidMessage() must match the
    // static message for the same reading.
    QCOMPARE(edit.value(&typed), reading == Reading::Number);
    QCOMPARE(edit.invalidMessage(), NumberEdit::message(text, reading));
}

void TstNumberEdit::message_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("twenty-digit price")
        << kTwentyDigits << Kind::Money
        << "Číslo „12345678901234567890“ je příliš velké, největší povolená hodnota je 99 999 999,99.";
    // The blanks around the digits are not expected in the message, and a quantity is expected to
    // get the same upper limit as a price.
    QTest::newRow("twenty-digit quantity")
        << " " + kTwentyDigits + " " << Kind::Real
        << "Číslo „12345678901234567890“ je příliš velké, největší povolená hodnota je 99 999 999,99.";
    QTest::newRow("below zero") << "-100 000 000" << Kind::Money
                                << "Číslo „-100 000 000“ je příliš malé, nejmenší povolená hodnota je -99 999 999,99.";
    QTest::newRow("five decimals") << "1,23456" << Kind::Money
                                   << "„1,23456“ má příliš mnoho desetinných míst, částka smí mít nejvýše 4.";
    QTest::newRow("no number") << "1,2,3" << Kind::Real << "„1,2,3“ není platné číslo.";
}

void TstNumberEdit::message()
{
    QFETCH(QString, text);
    QFETCH(Kind, kind);
    NumberEdit edit(kind);
    edit.setText(text);
    QTEST(edit.invalidMessage(), "message");
}

void TstNumberEdit::columnEditSaysWhatItRefuses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored"); // from 12.5
    QTest::addColumn<QString>("message"); // none: stored without a word

    // Amounts the record rules check themselves reach the row.
    QTest::newRow("beyond a sale's amounts") << "100 000 000" << 100000000.0 << "";
    // A thirteen-digit bar code must be stored exactly as a double, without any message.
    QTest::newRow("a bar code") << "8594000000035" << 8594000000035.0 << "";
    QTest::newRow("twenty digits")
        << kTwentyDigits << 12.5
        << "Číslo „12345678901234567890“ je příliš velké, největší povolená hodnota je 99 999 999,99.";
    QTest::newRow("five decimals") << "1,23456" << 12.5
                                   << "„1,23456“ má příliš mnoho desetinných míst, částka smí mít nejvýše 4.";
    QTest::newRow("no number") << "1,2,3" << 12.5 << "„1,2,3“ není platné číslo.";
}

// An amount typed into a bound edit is stored, or refused with the reason:
// never dropped without a word.
void TstNumberEdit::columnEditSaysWhatItRefuses()
{
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(QString, message);
    testing::CompanyFixture company;
    company.open();
    data::Table &prices = *company.data->TableCenikEET;
    prices.append();
    prices.setValue(QStringLiteral("Cislo"), QStringLiteral("1"));
    prices.setValue(QStringLiteral("Cena"), 12.5);
    prices.post();

    QStringList shown;
    // The responder collects the text of each message box and returns true, so no dialog blocks
    // the test.
    widgets::MessageBoxes::setResponder([&](widgets::MessageBoxes::Kind, const QString &, const QString &text,
                                            QString *) {
        shown << text;
        return true;
    });
    widgets::ColumnEdit edit(&prices, QStringLiteral("Cena"), widgets::ColumnEdit::Kind::Money);
    QCOMPARE(edit.text(), QStringLiteral("12,50"));
    edit.setText(typed);
    // commit runs on an edit marked as modified, as it would be after typing.
    edit.setModified(true);
    edit.commit();
    // The responder is reset so that later code shows message boxes normally again.
    widgets::MessageBoxes::setResponder({});

    QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(prices.asFloat(QStringLiteral("Cena")), stored);
    if (!message.isEmpty())
        QCOMPARE(edit.text(), QStringLiteral("12,50"));
    prices.cancel();
    company.close();
}

QTEST_MAIN(TstNumberEdit)
#include "tst_numberedit.moc"
