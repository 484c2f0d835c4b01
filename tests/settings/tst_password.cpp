/*
 * Checks the password helpers of the settings code: encodeBase64 against the standard Base64 test
 * vectors and against Qt's own UTF-8 Base64, a lenient decodeBase64 over malformed and older
 * input, and unscramblePsw as a repeating scramble that undoes itself. Each data function fills
 * rows that its paired test function fetches by column name.
 */
#include "settings/password.h"

#include <QByteArray>
#include <QTest>

using namespace kasolka::settings;

class TestPassword : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void unscramble_data();
    void unscramble();
    void unscrambleCyclesBeyondTheKey();
};

void TestPassword::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("base64");

    // RFC 4648, section 10.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("f") << "f" << "Zg==";
    QTest::newRow("fo") << "fo" << "Zm8=";
    QTest::newRow("foo") << "foo" << "Zm9v";
    QTest::newRow("foob") << "foob" << "Zm9vYg==";
    QTest::newRow("fooba") << "fooba" << "Zm9vYmE=";
    QTest::newRow("foobar") << "foobar" << "Zm9vYmFy";
    QTest::newRow("playground password") << "eet" << "ZWV0";
    QTest::newRow("Czech as UTF-8") << "Heslo: žluťoučký kůň" << "SGVzbG86IMW+bHXFpW91xI1rw70ga8WvxYg=";
    QTest::newRow("slash of the alphabet") << "ÿþý" << "w7/DvsO9";
    // An empty expected column skips the literal comparison, so this row relies on the check
    // against Qt's toBase64, whose output has no line breaks.
    QTest::newRow("long, no line breaks") << QString(100, u'a') << QString();
}

void TestPassword::encode()
{
    QFETCH(QString, text);
    QFETCH(QString, base64);

    const QString encoded = encodeBase64(text);
    if (!base64.isEmpty())
        QCOMPARE(encoded, base64);
    // Every row must also equal its UTF-8 bytes turned into Base64 by Qt, so encodeBase64 always
    // encodes as UTF-8.
    QCOMPARE(encoded, QString::fromLatin1(text.toUtf8().toBase64()));
}

void TestPassword::decode_data()
{
    QTest::addColumn<QString>("base64");
    QTest::addColumn<QString>("text");

    QTest::newRow("full groups") << "Zm9vYmFy" << "foobar";
    QTest::newRow("with fill") << "Zm9vYg==" << "foob";
    // Missing '=' fill is accepted: a final group of two or three characters still yields its
    // bytes.
    QTest::newRow("final group of 2 without fill") << "Zm9vYg" << "foob";
    QTest::newRow("final group of 3 without fill") << "Zm9vYmE" << "fooba";
    // A lone leftover character holds fewer than eight bits, so it yields no byte and is dropped.
    QTest::newRow("single leftover dropped") << "Zm9vY" << "foo";
    QTest::newRow("single character only") << "Z" << "";
    // Whitespace and any character outside the alphabet, '=' in the middle included, are skipped
    // rather than ending the decode.
    QTest::newRow("blanks inside") << "Zm9v Ym Fy" << "foobar";
    QTest::newRow("line breaks inside") << "Zm9v\r\nYmFy\n" << "foobar";
    QTest::newRow("tabs and blanks around") << "\t ZWV0 \t" << "eet";
    QTest::newRow("fill inside skipped") << "Zm=9v" << "foo";
    QTest::newRow("other characters skipped") << "Z-W_V.0!" << "eet";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("only characters outside the alphabet") << " =\n-*" << "";
    QTest::newRow("UTF-8") << "UMWZw61sacWhIMW+bHXFpW91xI1rw70=" << "Příliš žluťoučký";
    // As the row names say, these bytes are Windows-1250 rather than UTF-8, and the expected text
    // is read in that code page.
    QTest::newRow("Windows-1250 of older versions") << "bWlzdHI49w==" << "mistr8÷";
    QTest::newRow("Windows-1250 Czech") << "6Phl" << "čře";
}

void TestPassword::decode()
{
    QFETCH(QString, base64);
    QFETCH(QString, text);

    QCOMPARE(decodeBase64(base64), text);
}

void TestPassword::unscramble_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("password");

    QTest::newRow("empty") << "" << "";
    QTest::newRow("heslo") << "{`i`~" << "heslo";
    QTest::newRow("one whole pattern") << "RGYHSEYIB" << "ABCDBBGKI";
}

void TestPassword::unscramble()
{
    QFETCH(QString, stored);
    QFETCH(QString, password);

    // Checking both directions means that applying unscramblePsw twice must give back the input.
    QCOMPARE(unscramblePsw(stored), password);
    QCOMPARE(unscramblePsw(password), stored);
}

void TestPassword::unscrambleCyclesBeyondTheKey()
{
    // The last six characters must scramble like six alone, so position 54 uses the key like
    // position 0; the round trip must still restore all 60 characters.
    const QString longText(60, u'x');
    const QString result = unscramblePsw(longText);
    QCOMPARE(result.size(), 60);
    QCOMPARE(result.mid(54), unscramblePsw(QString(6, u'x')));
    QCOMPARE(unscramblePsw(result), longText);
}

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
