/*
 * Tests the VAT class table. It checks which labels a VAT payer and a non-payer are offered, and
 * which label is each one's default. It checks how a stored Typ text is mapped by its first letter
 * to a class, a summary column and one of three configured rates. It checks how a rate percentage
 * is labelled for a locale. The offered lists are compared whole, so their order is checked too.
 */
#include "data/vatclass.h"
#include "settings/companysettings.h"

#include <QTest>

using namespace kasolka;
using namespace kasolka::data;

class TstVatClass : public QObject
{
    Q_OBJECT

private slots:
    void offered_data();
    void offered();
    void defaultClass_data();
    void defaultClass();
    void columnByLetter_data();
    void columnByLetter();
    void rateByLetter_data();
    void rateByLetter();
    void rateLabel_data();
    void rateLabel();
};

void TstVatClass::offered_data()
{
    // Whether the company pays VAT; this flag alone picks the offered list and the default.
    QTest::addColumn<bool>("platceDPH");
    QTest::addColumn<QStringList>("labels");

    // A payer gets the ten classes A to J in letter order.
    QTest::newRow("payer") << true
                           << QStringList{
                                  QStringLiteral("A Základní sazba"),
                                  QStringLiteral("B Snížená sazba 1"),
                                  QStringLiteral("C Snížená sazba 2"),
                                  QStringLiteral("D Osvobozeno"),
                                  QStringLiteral("E Cestovní služba"),
                                  QStringLiteral("F Použité zboží základní"),
                                  QStringLiteral("G Použité zboží snížená 1"),
                                  QStringLiteral("H Použité zboží snížená 2"),
                                  QStringLiteral("I K následnému čerpání"),
                                  QStringLiteral("J Následné čerpání"),
                              };
    QTest::newRow("nonPayer") << false
                              << QStringList{
                                     QStringLiteral("I K následnému čerpání"),
                                     QStringLiteral("J Následné čerpání"),
                                     QStringLiteral("Z BEZ DPH"),
                                 };
}

void TstVatClass::offered()
{
    QFETCH(bool, platceDPH);
    QFETCH(QStringList, labels);

    QCOMPARE(vatClassesOffered(platceDPH), labels);
}

void TstVatClass::defaultClass_data()
{
    QTest::addColumn<bool>("platceDPH");
    QTest::addColumn<QString>("label");

    QTest::newRow("payer") << true << QStringLiteral("A Základní sazba");
    QTest::newRow("nonPayer") << false << QStringLiteral("Z BEZ DPH");
}

void TstVatClass::defaultClass()
{
    QFETCH(bool, platceDPH);
    QFETCH(QString, label);

    QCOMPARE(defaultVatClass(platceDPH), label);
    // The default must also be among the offered labels, so a new row never starts with a class
    // its company cannot pick.
    QVERIFY(vatClassesOffered(platceDPH).contains(label));
}

// Only the first character of Typ counts, exactly as stored.
void TstVatClass::columnByLetter_data()
{
    QTest::addColumn<QString>("typ");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("column");

    QTest::newRow("A") << QStringLiteral("A Základní sazba") << true << QStringLiteral("Zaklad1");
    QTest::newRow("B") << QStringLiteral("B Snížená sazba 1") << true << QStringLiteral("Zaklad2");
    QTest::newRow("C") << QStringLiteral("C Snížená sazba 2") << true << QStringLiteral("Zaklad3");
    QTest::newRow("D") << QStringLiteral("D Osvobozeno") << true << QStringLiteral("Osvobozeno");
    QTest::newRow("E") << QStringLiteral("E Cestovní služba") << true << QStringLiteral("CestSluzba");
    QTest::newRow("F") << QStringLiteral("F Použité zboží základní") << true << QStringLiteral("PouzZbozi1");
    QTest::newRow("G") << QStringLiteral("G Použité zboží snížená 1") << true << QStringLiteral("PouzZbozi2");
    QTest::newRow("H") << QStringLiteral("H Použité zboží snížená 2") << true << QStringLiteral("PouzZbozi3");
    QTest::newRow("I") << QStringLiteral("I K následnému čerpání") << true << QStringLiteral("KNaslCerpani");
    QTest::newRow("J") << QStringLiteral("J Následné čerpání") << true << QStringLiteral("NaslCerpani");
    // Z is a known class but has no summary column, so vatColumn returns an empty string, as it
    // does for unknown text.
    QTest::newRow("Z") << QStringLiteral("Z BEZ DPH") << true << QString();
    QTest::newRow("letterAlone") << QStringLiteral("F") << true << QStringLiteral("PouzZbozi1");
    // Whatever follows the letter is ignored: "Bxyz" maps to B's column just like the full label.
    QTest::newRow("ownText") << QStringLiteral("Bxyz") << true << QStringLiteral("Zaklad2");
    // The lookup is case-sensitive and nothing is trimmed, so a small "a" and a leading blank find
    // no class.
    QTest::newRow("lowerCase") << QStringLiteral("a Základní sazba") << false << QString();
    // K lies outside the table and finds no class.
    QTest::newRow("outsideTable") << QStringLiteral("K Jiná") << false << QString();
    QTest::newRow("leadingBlank") << QStringLiteral(" A Základní sazba") << false << QString();
    // An empty Typ has no first character and finds nothing, without failing.
    QTest::newRow("empty") << QString() << false << QString();
}

void TstVatClass::columnByLetter()
{
    QFETCH(QString, typ);
    QFETCH(bool, known);
    QFETCH(QString, column);

    // Known and column are checked separately because Z is known yet has no column.
    QCOMPARE(findVatClass(typ) != nullptr, known);
    QCOMPARE(vatColumn(typ), column);
}

void TstVatClass::rateByLetter_data()
{
    QTest::addColumn<QString>("typ");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("percent");

    // rate is an index into the company's three settings: 1 reads DPHZakladni, 2 reads DPHSnizena1
    // and 3 reads DPHSnizena2.
    QTest::newRow("A") << QStringLiteral("A") << 1 << 21.0;
    QTest::newRow("B") << QStringLiteral("B") << 2 << 15.0;
    QTest::newRow("C") << QStringLiteral("C") << 3 << 10.0;
    // Every other class has rate 0, which vatRatePercent turns into 0 whatever the settings hold.
    for (const char *letter : {"D", "E", "F", "G", "H", "I", "J", "Z"})
        QTest::newRow(letter) << QString::fromLatin1(letter) << 0 << 0.0;
}

void TstVatClass::rateByLetter()
{
    QFETCH(QString, typ);
    QFETCH(int, rate);
    QFETCH(double, percent);

    settings::CompanySettings s;
    // The three rates get distinct values, so mixing up the indexes would show as a wrong percent.
    s.DPHZakladni = 21;
    s.DPHSnizena1 = 15;
    s.DPHSnizena2 = 10;
    const VatClass *c = findVatClass(typ);
    // findVatClass returns null for unknown text, so each letter must be found before c is read.
    QVERIFY(c);
    QCOMPARE(c->rate, rate);
    QCOMPARE(vatRatePercent(s, c->rate), percent);
}

void TstVatClass::rateLabel_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("label");

    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Whole numbers get no decimals: 21.0 shows as "21%".
    QTest::newRow("whole") << 21.0 << czech << QStringLiteral("21%");
    // The decimal separator follows the locale: a comma for Czech, a point for US English.
    QTest::newRow("decimalComma") << 12.5 << czech << QStringLiteral("12,5%");
    QTest::newRow("decimalPoint") << 12.5 << english << QStringLiteral("12.5%");
    QTest::newRow("zero") << 0.0 << czech << QStringLiteral("0%");
    // No group separator is used even where the locale has one, so 1234.5 stays "1234,5%".
    QTest::newRow("noGrouping") << 1234.5 << czech << QStringLiteral("1234,5%");
    // In doubles, 0.1 + 0.2 is 0.30000000000000004; the label must round that away to "0,3%".
    QTest::newRow("binaryNoise") << 0.1 + 0.2 << czech << QStringLiteral("0,3%");
}

void TstVatClass::rateLabel()
{
    QFETCH(double, percent);
    QFETCH(QLocale, locale);
    QFETCH(QString, label);

    QCOMPARE(vatRateLabel(percent, locale), label);
}

QTEST_GUILESS_MAIN(TstVatClass)
#include "tst_vatclass.moc"
