#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QFile;

namespace tesra::backup {

// File operations of backups and exports. What they create is readable by its owner only (folders 0700,
// files 0600): backups and exports hold the whole history. They never write through a link: a link at a
// target's name is replaced, never followed. Failures throw crypto::BackupIoError with the platform's text.

// The whole file.
[[nodiscard]] QByteArray readWholeFile(const QString& path);
// The whole file when it holds at most `mostBytes`, all of them stored on the disk; none otherwise, before anything
// is allocated for it (a sparse file of a gigabyte takes a few kilobytes of disk).
[[nodiscard]] std::optional<QByteArray> readFileUpTo(const QString& path, qint64 mostBytes);
// A new empty file open for writing, replacing whatever had that name.
[[nodiscard]] std::unique_ptr<QFile> createPrivateFile(const QString& path);
// Written under a temporary name beside it and renamed into place once complete.
void writePrivateFile(const QString& path, const QByteArray& bytes);
// A copy of `from`, read and written in pieces so a large file is never held whole.
void copyToPrivateFile(const QString& from, const QString& to);
// Renames `from` to `to`, replacing a file of that name in one step.
void renameReplacing(const QString& from, const QString& to);
// The folder with its parents; the folder itself (not the parents) made owner-only.
void makePrivateFolder(const QString& path);

} // namespace tesra::backup
