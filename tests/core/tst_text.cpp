/*
 * Data-driven Qt tests of the text helpers. Each *_data slot adds named rows of inputs and
 * expected results, and QtTest runs the slot of the same name once per row, reading the columns
 * back with QFETCH. compareNoCase is checked only by the sign of its result and against
 * sameNoCase. padLeft and padRight share each row. cutToSize is checked through both its QString
 * and its QStringView overload. split is checked under every mix of quote handling and empty
 * skipping. The rows stress Czech letters, empty input, zero or negative sizes and characters made
 * of several UTF-16 units.
 */
#include "core/text.h"

#include <QtTest>

using namespace kasolka::core;

class TestText : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs each test slot with the slot of the same name ending in _data, so a renamed
    // slot loses its rows unless its partner is renamed too.
    void compareNoCase_data();
    void compareNoCase();
    void pad_data();
    void pad();
    void cutToSize_data();
    void cutToSize();
    void split_data();
    void split();
};

void TestText::compareNoCase_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");

    QTest::newRow("sameWord") << QStringLiteral("Pokladna") << QStringLiteral("POKLADNA") << 0;
    // Case folding must cover accented Czech capitals too, not just ASCII.
    QTest::newRow("czechLetters") << QStringLiteral("Žluťoučký kůň") << QStringLiteral("ŽLUŤOUČKÝ KŮŇ") << 0;
    // Two null strings compare equal.
    QTest::newRow("empty") << QString() << QString() << 0;
    // By character codes "a" would follow "B".
    QTest::newRow("lowerBeforeUpper") << QStringLiteral("a") << QStringLiteral("B") << -1;
    // Swapping the arguments must flip the sign.
    QTest::newRow("upperAfterLower") << QStringLiteral("B") << QStringLiteral("a") << 1;
    // A proper prefix sorts first, whatever its case.
    QTest::newRow("prefixFirst") << QStringLiteral("abc") << QStringLiteral("ABCD") << -1;
    // An accent is not folded away: e and É stay different even with case ignored, and e sorts
    // first.
    QTest::newRow("accentCounts") << QStringLiteral("e") << QStringLiteral("É") << -1;
}

void TestText::compareNoCase()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);

    const int result = text::compareNoCase(a, b);
    // (result > 0) - (result < 0) maps any result to -1, 0 or 1, so only the sign is fixed; for
    // example -32 gives 0 - 1 = -1.
    QCOMPARE((result > 0) - (result < 0), order);
    // sameNoCase must hold exactly for the rows where compareNoCase gives zero.
    QCOMPARE(text::sameNoCase(a, b), order == 0);
}

void TestText::pad_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QChar>("fill");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");

    // padLeft puts the fill before the text and padRight puts it after: "12" padded to 5 gets
    // three spaces.
    QTest::newRow("shorter") << QStringLiteral("12") << 5 << QChar(u' ')
                             << QStringLiteral("   12") << QStringLiteral("12   ");
    QTest::newRow("zeroFill") << QStringLiteral("7") << 3 << QChar(u'0')
                              << QStringLiteral("007") << QStringLiteral("700");
    QTest::newRow("czechLetters") << QStringLiteral("Kč") << 4 << QChar(u'.')
                                  << QStringLiteral("..Kč") << QStringLiteral("Kč..");
    // A null text turns into the fill alone.
    QTest::newRow("emptyText") << QString() << 2 << QChar(u'*') << QStringLiteral("**") << QStringLiteral("**");
    QTest::newRow("exactLength") << QStringLiteral("abc") << 3 << QChar(u' ')
                                 << QStringLiteral("abc") << QStringLiteral("abc");
    // Both keep the start of a longer text.
    QTest::newRow("longerIsCut") << QStringLiteral("abcdef") << 4 << QChar(u' ')
                                 << QStringLiteral("abcd") << QStringLiteral("abcd");
    // A length of zero or below gives an empty string, not the text unchanged.
    QTest::newRow("zeroLength") << QStringLiteral("abc") << 0 << QChar(u' ') << QString() << QString();
    QTest::newRow("negativeLength") << QStringLiteral("abc") << -1 << QChar(u' ') << QString() << QString();
    // A character that would be cut in two is left out and its place filled.
    QTest::newRow("cutBeforeEmoji") << QStringLiteral("ab\U0001F600") << 3 << QChar(u' ')
                                    << QStringLiteral(" ab") << QStringLiteral("ab ");
}

// Cutting to a column's size keeps whole characters: half of a surrogate
// pair is no text (SQLite stores it as bytes no UTF-8 reader accepts), and
// an accent without its letter is not the letter.
void TestText::cutToSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("cut");

    // With 29 x's, an emoji's two UTF-16 units fall at indices 29 and 30, so a size of 30 would
    // keep only its high surrogate; the whole emoji must go.
    const QString x29(29, u'x');
    QTest::newRow("within") << QStringLiteral("abc") << 5 << QStringLiteral("abc");
    QTest::newRow("exact") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
    QTest::newRow("plain") << QStringLiteral("abcdef") << 4 << QStringLiteral("abcd");
    // The size counts UTF-16 units, and each letter here is one unit, so 5 keeps the five letters
    // "Žluťo".
    QTest::newRow("czechLetters") << QStringLiteral("Žluťoučký kůň") << 5 << QStringLiteral("Žluťo");
    QTest::newRow("emojiAcrossTheEnd") << x29 + QStringLiteral("\U0001F600") << 30 << x29;
    QTest::newRow("emojiAcrossTheEndOfALongerText") << x29 + QStringLiteral("\U0001F600yz") << 30 << x29;
    // "ab😀c" is five units, and a size of 4 ends right after the pair, so the emoji stays whole.
    QTest::newRow("emojiWithin") << QStringLiteral("ab\U0001F600c") << 4 << QStringLiteral("ab\U0001F600");
    // The e and the combining acute are units 1 and 2; a size of 2 would part them, so the e goes
    // too, leaving "M".
    QTest::newRow("accentAfterTheEnd") << QStringLiteral("Me\u0301dlo") << 2 << QStringLiteral("M");
    QTest::newRow("accentWithin") << QStringLiteral("Me\u0301dlo") << 3 << QStringLiteral("Me\u0301");
    // The two regional indicators take units 2 to 5; a size of 5 cuts inside the second one, and
    // the whole flag is dropped, not only the broken half.
    QTest::newRow("flagAcrossTheEnd") << QStringLiteral("ab\U0001F1E8\U0001F1FF") << 5 << QStringLiteral("ab");
    // The thumb and the skin-tone modifier are two units each after "a"; a size of 4 splits the
    // modifier, and the whole pair goes.
    QTest::newRow("skinToneAcrossTheEnd") << QStringLiteral("a\U0001F44D\U0001F3FD") << 4 << QStringLiteral("a");
    // A first character longer than the size is not dropped whole: "a" with 40 accents cut to 30
    // keeps "a" and 29 accents.
    QTest::newRow("firstCharacterLongerThanTheSize")
        << QStringLiteral("a") + QString(40, QChar(0x0301)) << 30 << QStringLiteral("a") + QString(29, QChar(0x0301));
    // A lone emoji of two units cannot fit in one, so nothing is kept.
    QTest::newRow("firstEmojiLongerThanTheSize") << QStringLiteral("\U0001F600") << 1 << QString();
    QTest::newRow("zeroSize") << QStringLiteral("abc") << 0 << QString();
    QTest::newRow("emptyText") << QString() << 3 << QString();
}

void TestText::cutToSize()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(QString, cut);

    QCOMPARE(text::cutToSize(text, size), cut);
    // The view overload must cut at the same place as the QString one.
    QCOMPARE(text::cutToSize(QStringView(text), size).toString(), cut);
    // What is kept converts to UTF-8 and back unchanged.
    QCOMPARE(QString::fromUtf8(cut.toUtf8()), cut);
}

void TestText::pad()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QChar, fill);
    QFETCH(QString, left);
    QFETCH(QString, right);

    QCOMPARE(text::padLeft(text, length, fill), left);
    QCOMPARE(text::padRight(text, length, fill), right);
}

void TestText::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separators");
    QTest::addColumn<bool>("honourQuotes");
    QTest::addColumn<bool>("skipEmpty");
    QTest::addColumn<QStringList>("fields");

    const QString semicolon = QStringLiteral(";");

    QTest::newRow("plain") << QStringLiteral("a;b;c") << semicolon << false << false
                           << QStringList{"a", "b", "c"};
    // Each character of the separators string splits on its own; the string is not one
    // multi-character separator.
    QTest::newRow("anyOfSeveralSeparators") << QStringLiteral("a;b,c d") << QStringLiteral("; ,") << false << false
                                            << QStringList{"a", "b", "c", "d"};
    QTest::newRow("noSeparator") << QStringLiteral("abc") << semicolon << false << false << QStringList{"abc"};
    // An empty text gives no fields at all, while "a;" still gives a trailing empty field.
    QTest::newRow("emptyText") << QString() << semicolon << false << false << QStringList();
    QTest::newRow("emptyTextSkipping") << QString() << semicolon << false << true << QStringList();

    // Without skipping, n separators give n + 1 fields, so a leading or trailing separator adds an
    // empty field.
    QTest::newRow("trailingSeparator") << QStringLiteral("a;") << semicolon << false << false
                                       << QStringList{"a", ""};
    QTest::newRow("leadingSeparator") << QStringLiteral(";a") << semicolon << false << false
                                      << QStringList{"", "a"};
    QTest::newRow("separatorOnly") << QStringLiteral(";") << semicolon << false << false << QStringList{"", ""};
    QTest::newRow("emptyInside") << QStringLiteral("a;;b") << semicolon << false << false
                                 << QStringList{"a", "", "b"};
    QTest::newRow("trailingSeparatorSkipping") << QStringLiteral("a;") << semicolon << false << true
                                               << QStringList{"a"};
    // Skipping drops every empty field, however many separators run together.
    QTest::newRow("runsSkipping") << QStringLiteral(";;a;;;b;") << semicolon << false << true
                                  << QStringList{"a", "b"};
    QTest::newRow("separatorOnlySkipping") << QStringLiteral(";") << semicolon << false << true << QStringList();

    // With quotes honoured, a field that starts with a quote runs to its closing quote, separators
    // included, and the quotes themselves are dropped.
    QTest::newRow("quotedSeparator") << QStringLiteral("a;\"b;c\";d") << semicolon << true << false
                                     << QStringList{"a", "b;c", "d"};
    // With quotes not honoured, quotes are ordinary characters and stay in the fields.
    QTest::newRow("quotesNotHonoured") << QStringLiteral("a;\"b;c\";d") << semicolon << false << false
                                       << QStringList{"a", "\"b", "c\"", "d"};
    // Inside quotes a doubled quote stands for one: "say ""hi""" gives say "hi".
    QTest::newRow("doubledQuote") << QStringLiteral("\"say \"\"hi\"\"\";x") << semicolon << true << false
                                  << QStringList{"say \"hi\"", "x"};
    QTest::newRow("quotedTrailingSeparator") << QStringLiteral("\"a;\";") << semicolon << true << false
                                             << QStringList{"a;", ""};
    // An unclosed quote runs to the end of the text instead of failing.
    QTest::newRow("unterminatedQuote") << QStringLiteral("a;\"b;c") << semicolon << true << false
                                       << QStringList{"a", "b;c"};
    // A quote that does not start a field is an ordinary character and opens no quoting.
    QTest::newRow("quoteInsideField") << QStringLiteral("ab\"c;d\"") << semicolon << true << false
                                      << QStringList{"ab\"c", "d\""};
    QTest::newRow("quotedEmpty") << QStringLiteral("\"\";b") << semicolon << true << false
                                 << QStringList{"", "b"};
    // A quoted empty field survives skipping, while the unquoted empty between the two semicolons
    // is dropped.
    QTest::newRow("quotedEmptyKeptWhenSkipping") << QStringLiteral("a;;\"\";b") << semicolon << true << true
                                                 << QStringList{"a", "", "b"};
}

void TestText::split()
{
    QFETCH(QString, text);
    QFETCH(QString, separators);
    QFETCH(bool, honourQuotes);
    QFETCH(bool, skipEmpty);
    QFETCH(QStringList, fields);

    // Both flags are set from the row, so the defaults of SplitOptions play no part here.
    text::SplitOptions options;
    options.honourQuotes = honourQuotes;
    options.skipEmpty = skipEmpty;
    QCOMPARE(text::split(text, separators, options), fields);
}

// Builds main on a QCoreApplication with no GUI; the class is declared in this .cpp, so its moc
// output is included below.
QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
