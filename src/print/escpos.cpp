/*
 * Turns receipt lines into ESC/POS bytes and delivers them. EncodeCp852 maps every code point to
 * exactly one byte: printable ASCII stays as it is, a code page 852 character goes through a
 * reverse table built once from kCp852High, and anything else goes through substitute.
 * EscPosReceipt wraps the encoded lines in printer commands. SendEscPos writes to a device file or
 * hands the bytes to lp, chosen by the target's first character.
 */
#include "print/escpos.h"

#include "core/error.h"

#include <QFile>
#include <QHash>
#include <QProcess>

#include <algorithm>
#include <iterator>

namespace kasolka::print {

namespace {

// Code page 852 from 0x80 to 0xFF.
constexpr char16_t kCp852High[] =
    u"ÇüéâäůćçłëŐőîŹÄĆ" // 0x80
    u"ÉĹĺôöĽľŚśÖÜŤťŁ×č" // 0x90
    u"áíóúĄąŽžĘę¬źČş«»" // 0xA0
    u"░▒▓│┤ÁÂĚŞ╣║╗╝Żż┐" // 0xB0
    u"└┴┬├─┼Ăă╚╔╩╦╠═╬¤" // 0xC0
    u"đĐĎËďŇÍÎě┘┌█▄ŢŮ▀" // 0xD0
    u"ÓßÔŃńňŠšŔÚŕŰýÝţ´" // 0xE0
    u"\u00AD˝˛ˇ˘§÷¸°¨˙űŘř■\u00A0"; // 0xF0
// The literal holds 128 characters, indexed by byte minus 0x80, plus its terminating null.
static_assert(std::size(kCp852High) == 129);

const QHash<char32_t, char> &cp852Bytes()
{
    static const QHash<char32_t, char> table = [] {
        QHash<char32_t, char> t;
        for (int i = 0; i < 128; ++i)
            t.insert(char32_t(kCp852High[i]), char(0x80 + i));
        return t;
    }();
    return table;
}

// A printable ASCII character, or one of code page 852.
bool encodeDirect(char32_t c, char *byte)
{
    // DEL and everything below 0x20 fall through, and the table holds no control characters, so a
    // control character never passes through as itself.
    if (c >= 0x20 && c < 0x7F) {
        *byte = char(c);
        return true;
    }
    const auto it = cp852Bytes().constFind(c);
    if (it == cp852Bytes().constEnd())
        return false;
    *byte = *it;
    return true;
}

char substitute(char32_t c)
{
    switch (c) {
    case U'\u2010': case U'\u2011': case U'\u2012': case U'\u2013': case U'\u2014': case U'\u2212':
        return '-';
    case U'\u201C': case U'\u201D': case U'\u201E':
        return '"';
    case U'\u2018': case U'\u2019': case U'\u201A':
        return '\'';
    default:
        break;
    }
    // The letter without its accents: the first character of the canonical
    // decomposition, when the code page has it.
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
    char byte = '?';
    // A character that does not decompose fails the inequality, since its first character is
    // itself and it already failed encodeDirect. Example: a with caron decomposes to a plus a
    // combining caron and prints as 'a'. A character outside the BMP starts with a surrogate and
    // gives '?'.
    if (!decomposed.isEmpty() && decomposed.at(0).unicode() != c && encodeDirect(decomposed.at(0).unicode(), &byte))
        return byte;
    return '?';
}

} // namespace

QByteArray EncodeCp852(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    // A surrogate pair is one code point and yields one byte, so the output can be shorter than
    // the reserved size.
    for (const char32_t c : text.toUcs4()) {
        char byte = 0;
        out.append(encodeDirect(c, &byte) ? byte : substitute(c));
    }
    return out;
}

QByteArray EscPosReceipt(const QStringList &lines, int copies)
{
    QByteArray copy;
    copy.append("\x1b@", 2);                       // ESC @: initialise
    copy.append("\x1bt", 2).append(kEscPosCodePagePc852); // ESC t n: code page
    for (const QString &line : lines)
        copy.append(EncodeCp852(line)).append('\n');
    copy.append("\x1b" "d\x04", 3); // ESC d 4: print and feed four lines
    copy.append("\x1dV\x01", 3);    // GS V 1: partial cut

    QByteArray out;
    // Copies of 0 or less give one copy. Each repeat carries its own reset, code page and cut.
    for (int i = 0; i < std::max(copies, 1); ++i)
        out.append(copy);
    return out;
}

namespace {

void writeDevice(const QByteArray &bytes, const QString &path)
{
    QFile device(path);
    if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw core::Error(QStringLiteral("Tiskárnu %1 se nepodařilo otevřít: %2").arg(path, device.errorString()));
    qint64 written = 0;
    // write may take fewer bytes than offered, so the loop resumes where it stopped. A result of 0
    // or -1 throws instead of looping forever.
    while (written < bytes.size()) {
        const qint64 n = device.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            throw core::Error(QStringLiteral("Účtenku se nepodařilo zapsat na tiskárnu %1: %2")
                                  .arg(path, device.errorString()));
        written += n;
    }
    device.close();
    // Closing can still fail for data written before it, so the error state is checked afterwards
    // too.
    if (device.error() != QFileDevice::NoError)
        throw core::Error(QStringLiteral("Účtenku se nepodařilo zapsat na tiskárnu %1: %2")
                              .arg(path, device.errorString()));
}

void sendToQueue(const QByteArray &bytes, const QString &queue)
{
    // A name beginning with "-" would be read by lp as an option.
    if (queue.startsWith(u'-') || queue.contains(u' '))
        throw core::Error(QStringLiteral("Název tiskové fronty „%1“ není platný.").arg(queue));

    QProcess lp;
    // -o raw has CUPS pass the bytes to the printer unfiltered, so the ESC/POS commands arrive
    // intact.
    lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), queue, QStringLiteral("-o"), QStringLiteral("raw")});
    if (!lp.waitForStarted())
        throw core::Error(QStringLiteral("Tiskový příkaz lp se nepodařilo spustit (%1). "
                                         "Je nainstalován tiskový systém CUPS?")
                              .arg(lp.errorString()));
    lp.write(bytes);
    // Closing stdin ends lp's input; without it lp would keep waiting until the timeout.
    lp.closeWriteChannel();
    // 60000 ms is the minute named in the error text. The killed process is waited for before
    // throwing.
    if (!lp.waitForFinished(60000)) {
        lp.kill();
        lp.waitForFinished();
        throw core::Error(QStringLiteral("Tiskový příkaz lp pro frontu %1 neskončil do minuty; "
                                         "účtenka se nemusela vytisknout.")
                              .arg(queue));
    }
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        const QString reason = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        throw core::Error(QStringLiteral("Tisková fronta %1 účtenku nepřijala: %2")
                              .arg(queue, reason.isEmpty() ? QStringLiteral("lp skončil chybou %1").arg(lp.exitCode())
                                                           : reason));
    }
}

} // namespace

void SendEscPos(const QByteArray &bytes, const QString &target)
{
    // Only this test trims. The target is used unchanged, so surrounding spaces stay part of a
    // path or make a queue name invalid.
    if (target.trimmed().isEmpty())
        throw core::Error(QStringLiteral("Není zadána tiskárna ESC/POS."));
    if (target.startsWith(u'/'))
        writeDevice(bytes, target);
    else
        sendToQueue(bytes, target);
}

} // namespace kasolka::print
