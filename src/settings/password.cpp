/*
 * Converts passwords between plain text and the text the store holds, using a hand-written Base64
 * encoder and decoder and a position-keyed XOR scramble. encodeBase64 works on the UTF-8 bytes of
 * the text, and decodeBase64 hands its bytes to decodeText, so a password stored as Windows-1250
 * bytes still decodes. scrambleSecret runs the XOR first and Base64 second, and unscrambleSecret
 * undoes them in reverse order. The order matters because the XOR acts on UTF-16 characters, not
 * on bytes.
 */
#include "settings/password.h"

#include "settings/textdecoding.h"

#include <QByteArray>

#include <array>

namespace kasolka::settings {

namespace {

// The index of a character is its 6-bit value: 0 to 25 for capitals, 26 to 51 for small letters,
// 52 to 61 for digits, 62 for '+' and 63 for '/'. sextet below is the inverse mapping.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a Base64 character, or -1 for any other character.
int sextet(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 26;
    if (u >= u'0' && u <= u'9')
        return u - u'0' + 52;
    if (u == u'+')
        return 62;
    if (u == u'/')
        return 63;
    return -1;
}

// The key of the scrambled form: a 9-byte pattern six times over.
constexpr std::array<quint8, 54> kPswKey = [] {
    // Bytes below 0x20, so that letters stay printable when scrambled.
    constexpr std::array<quint8, 9> pattern = {0x13, 0x05, 0x1A, 0x0C, 0x11, 0x07, 0x1E, 0x02, 0x0B};
    std::array<quint8, 54> key {};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = pattern[i % pattern.size()];
    return key;
}();

} // namespace

QString encodeBase64(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QString out;
    // Four characters for each started group of three bytes, so 5 bytes give (5 + 2) / 3 * 4 = 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        // The last group may hold only 1 or 2 bytes; the missing low bytes stay zero in the 24-bit
        // group.
        const qsizetype n = std::min<qsizetype>(3, bytes.size() - i);
        quint32 group = quint32(quint8(bytes[i])) << 16;
        if (n > 1)
            group |= quint32(quint8(bytes[i + 1])) << 8;
        if (n > 2)
            group |= quint32(quint8(bytes[i + 2]));
        out += QLatin1Char(kAlphabet[(group >> 18) & 0x3F]);
        out += QLatin1Char(kAlphabet[(group >> 12) & 0x3F]);
        // One byte gives two characters and "==", two bytes give three characters and "=". For
        // example "M" (0x4D) makes the group 0x4D0000, whose sextets 19 and 16 give "TQ==".
        out += n > 1 ? QLatin1Char(kAlphabet[(group >> 6) & 0x3F]) : QLatin1Char('=');
        out += n > 2 ? QLatin1Char(kAlphabet[group & 0x3F]) : QLatin1Char('=');
    }
    return out;
}

QString decodeBase64(const QString &text)
{
    QByteArray bytes;
    quint32 group = 0;
    int count = 0;
    for (const QChar c : text) {
        const int value = sextet(c);
        if (value < 0)
            continue;
        // Each character shifts in 6 bits, so four characters fill 24 bits. The char casts below
        // keep only the low 8 bits of each shift, taking the bytes from high to low.
        group = (group << 6) | quint32(value);
        if (++count == 4) {
            bytes.append(char(group >> 16));
            bytes.append(char(group >> 8));
            bytes.append(char(group));
            group = 0;
            count = 0;
        }
    }
    // The last group: 2 characters hold one byte, 3 hold two, 1 holds none.
    if (count == 2) {
        // Two characters give 12 bits: the byte is the top 8, and the low 4 are fill.
        bytes.append(char(group >> 4));
    } else if (count == 3) {
        // Three characters give 18 bits: two bytes above 2 fill bits.
        bytes.append(char(group >> 10));
        bytes.append(char(group >> 2));
    }
    return decodeText(bytes);
}

QString unscramblePsw(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Position i uses key[i mod 54], so character 54 starts the key over. The XOR acts on the
        // whole UTF-16 unit, so each character stays one unit, and applying the function twice
        // gives back the text.
        const quint8 key = kPswKey[std::size_t(i) % kPswKey.size()];
        out[i] = QChar(char16_t(out[i].unicode() ^ key));
    }
    return out;
}

QString scrambleSecret(const QString &text)
{
    // Scramble first and Base64 second: the scrambled characters may be control characters, and
    // Base64 turns them into alphabet characters only.
    return encodeBase64(unscramblePsw(text));
}

QString unscrambleSecret(const QString &text)
{
    return unscramblePsw(decodeBase64(text));
}

} // namespace kasolka::settings
