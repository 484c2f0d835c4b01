#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text receipt as ESC/POS bytes, for thermal receipt printers that have
// no CUPS driver: written to the printer's device file or sent raw through
// a CUPS queue.
namespace kasolka::print {

// The number of code page PC852 (Latin 2, Czech and Slovak letters) in the
// ESC t table of Epson's printers and of the printers that follow them.
inline constexpr char kEscPosCodePagePc852 = 18;

// The text in code page 852. A character the code page lacks is written as
// its letter without accent (ǎ as a) or as "?" when it has none; typographic
// dashes and quotes become "-", '"' and "'". Control characters become "?"
// too, so that a text can never carry a printer command.
QByteArray EncodeCp852(const QString &text);

// The receipt `copies` times (at least once), each copy: ESC @ (initialise),
// ESC t 18 (code page 852), the lines in code page 852 each ended by LF,
// ESC d 4 (feed the last lines past the cutter), GS V 1 (partial cut).
QByteArray EscPosReceipt(const QStringList &lines, int copies);

// Sends the bytes to `target`: a path starting with "/" (a device file such
// as /dev/usb/lp0, or any file) is written directly; anything else names a
// CUPS queue and the bytes go through "lp -d <queue> -o raw" unchanged.
// Returns when the device has taken the bytes or lp has queued the job.
// Throws core::Error with a Czech text naming the target when the file
// cannot be written, lp cannot be started, fails or does not finish.
void SendEscPos(const QByteArray &bytes, const QString &target);

} // namespace kasolka::print
