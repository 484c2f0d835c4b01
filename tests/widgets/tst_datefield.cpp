/*
 * Checks that DateField::parse reads day.month.year with blanks, leading zeros, a two-digit year
 * or no year at all, and that it refuses impossible dates and other orders. It also checks that a
 * DateField counts empty text as valid with a null date, and that setDate writes the date back as
 * text.
 */
#include "widgets/datefield.h"

#include <QLineEdit>
#include <QTest>

using kasolka::widgets::DateField;

class TstDateField : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void emptyAndInvalid();
};

void TstDateField::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // null: not a date

    QTest::newRow("day.month.year") << "3.1.2024" << QDate(2024, 1, 3);
    QTest::newRow("leading zeros and blanks") << " 03. 01. 2024 " << QDate(2024, 1, 3);
    QTest::newRow("two-digit year") << "31.12.25" << QDate(2025, 12, 31);
    // With no year given, the year of the reference date is used; 2028 is a leap year, so 29.2. is
    // a valid date.
    QTest::newRow("no year: this year") << "29.2." << QDate(2028, 2, 29);
    QTest::newRow("29 February of a common year") << "29.2.2025" << QDate();
    QTest::newRow("month 13") << "1.13.2024" << QDate();
    QTest::newRow("month first is not read") << "01/03/2024" << QDate();
    QTest::newRow("three-digit year") << "1.1.202" << QDate();
    QTest::newRow("text") << "zítra" << QDate();
}

void TstDateField::parse()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    // 1 June 2028 is the reference date passed to every row.
    QCOMPARE(DateField::parse(text, QDate(2028, 6, 1)), expected);
}

void TstDateField::emptyAndInvalid()
{
    DateField field;
    // An empty field counts as valid text and holds a null date.
    QVERIFY(field.isEmpty() && field.hasValidText() && field.date().isNull());
    field.lineEdit()->setText(QStringLiteral("32.1.2024"));
    QVERIFY(!field.isEmpty() && !field.hasValidText() && field.date().isNull());
    field.setDate(QDate(2024, 1, 3));
    // setDate writes the date without leading zeros.
    QCOMPARE(field.text(), QStringLiteral("3.1.2024"));
    QCOMPARE(field.date(), QDate(2024, 1, 3));
}

QTEST_MAIN(TstDateField)
#include "tst_datefield.moc"
