#pragma once

#include <QByteArray>
#include <QString>

namespace kasolka::settings {

// Replaces the file at `path` with `contents` so that a crash or power loss
// leaves either the old file or the new one, never a mix: the data go to a
// temporary file in the same folder, are flushed to disk and renamed over
// the old file, and the folder itself is then flushed so that the rename
// lasts. A missing folder is created.
//
// Throws core::Error with a Czech text naming the file when the file cannot
// be written; the old file is then untouched and no temporary file is left.
void writeFileAtomically(const QString &path, const QByteArray &contents);

// Flushes a folder to disk, so that renames and new files in it last. Some
// file systems cannot flush a folder at all; that is warned of, not thrown.
void syncFolder(const QString &folder);

// The Czech text of the error thrown when `path` cannot be written.
QString writeFailedText(const QString &path);

} // namespace kasolka::settings
