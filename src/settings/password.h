#pragma once

#include <QString>

// The certificate password as the store keeps it.
namespace kasolka::settings {

// Base64 of the text's UTF-8 bytes: RFC 4648 alphabet, "=" fill, no line
// breaks. Empty text gives empty text.
QString encodeBase64(const QString &text);

// Reverses encodeBase64. Every character outside the alphabet is skipped,
// the fill character and blanks or line breaks included; a final group of 2
// or 3 characters gives 1 or 2 bytes, a single leftover character is
// dropped. The bytes are read as UTF-8, or as Windows-1250 when they are not
// valid UTF-8 (passwords of older versions).
QString decodeBase64(const QString &text);

// The older scrambled form ("Psw"): each character XOR the byte at the same
// position of a fixed 54-byte key. Texts longer than the key cycle through
// it again. The operation is its own inverse; empty text stays empty.
QString unscramblePsw(const QString &text);

// A password the program keeps for the user (the company's database
// password): the older scramble, then Base64, so the store holds no
// readable password and no control characters. unscrambleSecret reverses
// it.
QString scrambleSecret(const QString &text);
QString unscrambleSecret(const QString &text);

} // namespace kasolka::settings
