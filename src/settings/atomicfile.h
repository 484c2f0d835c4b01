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
//
// OwnerOnly is for files that hold passwords (the per-user store): the file
// is written readable and writable by its owner alone (0600), whatever it
// was before, and a folder made for it is the owner's alone (0700).
enum class FileAccess { Shared, OwnerOnly };
void writeFileAtomically(const QString &path, const QByteArray &contents,
                         FileAccess access = FileAccess::Shared);

// Makes `folder` (and the folders above it) when missing; a folder made
// here is the owner's alone (0700). An existing folder is left as it is:
// it may be one the user shares on purpose. False when it cannot be made.
bool makeOwnerOnlyFolder(const QString &folder);

// Flushes a folder to disk, so that renames and new files in it last. Some
// file systems cannot flush a folder at all; that is warned of, not thrown.
void syncFolder(const QString &folder);

// The Czech text of the error thrown when `path` cannot be written.
QString writeFailedText(const QString &path);

} // namespace kasolka::settings
