#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kasolka::settings {

// Text of files the program reads: UTF-8 (an initial byte order mark is
// dropped); bytes that are not valid UTF-8 are taken as Windows-1250, the
// code page of the files older versions wrote on Windows.
QString decodeText(QByteArrayView bytes);

// True when the bytes are valid UTF-8.
bool isValidUtf8(QByteArrayView bytes);

// Windows-1250 to Unicode. The five bytes the code page leaves undefined
// become the C1 control characters of the same number, as Windows does.
QString fromWindows1250(QByteArrayView bytes);
// The same into `out`, which has room for bytes.size() characters; returns
// the end of what it wrote (one character a byte).
QChar *fromWindows1250(QByteArrayView bytes, QChar *out);

// Unicode to Windows-1250. A character the code page lacks becomes "?".
QByteArray toWindows1250(QStringView text);

} // namespace kasolka::settings
