/*
 * Converts between bytes and text for files and stored values. decodeText tries strict UTF-8 on
 * the whole buffer and, on any error, rereads every byte as Windows-1250. isValidUtf8 checks large
 * buffers slice by slice. The Windows-1250 pair maps bytes 0x80 to 0xFF through one 128-entry
 * table in both directions, and lower bytes pass through as ASCII.
 */
#include "settings/textdecoding.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <vector>

namespace kasolka::settings {

namespace {

// Unicode of the bytes 0x80 to 0xFF in Windows-1250.
constexpr std::array<char16_t, 128> kUpper1250 = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    // In pieces cut before a character's first byte, into one small buffer:
    // a large file is checked without a copy of its whole text.
    constexpr qsizetype kPiece = 64 * 1024;
    // One buffer is reused for every slice. UTF-8 never gives more UTF-16 units than it has bytes,
    // so a slice of at most kPiece bytes always fits.
    std::vector<QChar> buffer(kPiece);
    // The decoder is stateless and carries nothing from one slice to the next, so each slice must
    // end between characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = std::min(start + kPiece, bytes.size());
        // Step `end` back over at most three continuation bytes (10xxxxxx), so the next slice
        // starts on a lead byte. For example, a 2-byte character at bytes 65535 and 65536 moves
        // end from 65536 to 65535.
        for (int back = 0; back < 3 && end < bytes.size() && end > start + 1
                           && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80;
             ++back)
            --end;
        decoder.appendToBuffer(buffer.data(), bytes.sliced(start, end - start));
        if (decoder.hasError())
            return false;
        start = end;
    }
    return true;
}

QString fromWindows1250(QByteArrayView bytes)
{
    // Exactly one character per byte, so the string is sized once and filled in place.
    QString text(bytes.size(), Qt::Uninitialized);
    fromWindows1250(bytes, text.data());
    return text;
}

QChar *fromWindows1250(QByteArrayView bytes, QChar *out)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(byte < 0x80 ? char16_t(byte) : kUpper1250[byte - 0x80]);
    }
    return out;
}

QByteArray toWindows1250(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            bytes.append(char(u));
            continue;
        }
        // A linear search of the 128 entries gives the byte back as 0x80 + index; a character
        // found in no entry becomes '?'.
        const auto found = std::find(kUpper1250.cbegin(), kUpper1250.cend(), u);
        bytes.append(found == kUpper1250.cend() ? '?' : char(0x80 + (found - kUpper1250.cbegin())));
    }
    return bytes;
}

QString decodeText(QByteArrayView bytes)
{
    // The buffer is decoded once. On any invalid sequence the UTF-8 result is discarded entirely,
    // so one text never mixes the two encodings.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return fromWindows1250(bytes);
    return text;
}

} // namespace kasolka::settings
