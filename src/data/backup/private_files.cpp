/*
 * Reads, writes, copies and renames files for backups and exports, turning failures into
 * BackupIoError. New files come from createPrivateFile, which sets their permissions as it creates
 * them. writePrivateFile adds a temporary name and a final rename on top of it, while
 * copyToPrivateFile writes straight to the target name.
 */
#include "data/backup/private_files.h"

#include "crypto/backup/backup_format_exception.h"
#include "util/files/stored_bytes.h"

#include <QDir>
#include <QFile>

#include <filesystem>

namespace tesra::backup {

namespace {

using crypto::BackupIoError;

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr qint64 kCopyPiece = 4 << 20;

// Has to be called before the file is used again, because the message is the error the file holds
// at that moment.
[[noreturn]] void fail(const QFileDevice& file) {
    throw BackupIoError(file.fileName() + QStringLiteral(": ") + file.errorString());
}

void writeAll(QFile& file, const char* data, qint64 size) {
    if (file.write(data, size) != size) fail(file);
}

} // namespace

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(file);
    QByteArray bytes = file.readAll();
    // readAll gives back whatever it got, even after an error, so only the error state tells a
    // short read from a whole file.
    if (file.error() != QFileDevice::NoError) fail(file);
    return bytes;
}

std::optional<QByteArray> readFileUpTo(const QString& path, qint64 mostBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(file);
    const qint64 size = file.size();
    // The size is compared first, so a file over the limit is refused without looking at how it is
    // stored.
    if (size > mostBytes || !files::storedOnDisk(file, 0, size)) return std::nullopt;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    const qint64 got = file.read(bytes.data(), size);
    if (got < 0) fail(file);
    // A file that shrank meanwhile gives what it still had; one that grew, its first `size` bytes.
    bytes.truncate(qsizetype(got));
    return bytes;
}

std::unique_ptr<QFile> createPrivateFile(const QString& path) {
    // Removing first (a link goes, not its target) and then creating exclusively means the bytes can only
    // ever land in a file this call made.
    QFile::remove(path);
    // A removal that failed needs no check of its own: NewOnly refuses a name that is still taken,
    // and the open reports it.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) fail(*file);
    return file;
}

void writePrivateFile(const QString& path, const QByteArray& bytes) {
    const QString partial = path + QStringLiteral(".partial");
    try {
        std::unique_ptr<QFile> file = createPrivateFile(partial);
        writeAll(*file, bytes.constData(), bytes.size());
        // Pushes out what Qt still buffers, so a late write error shows here, before the rename
        // replaces the old file.
        if (!file->flush()) fail(*file);
        file->close();
        renameReplacing(partial, path);
    } catch (...) {
        // The old file at `path` is untouched at this point, since the rename is the last step
        // that can throw.
        QFile::remove(partial);
        throw;
    }
}

void copyToPrivateFile(const QString& from, const QString& to) {
    // Opened before the target is created, so an unreadable source leaves an existing file at `to`
    // in place.
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) fail(source);
    std::unique_ptr<QFile> target = createPrivateFile(to);
    QByteArray piece(qsizetype(kCopyPiece), Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(piece.data(), kCopyPiece);
        if (got < 0) fail(source);
        // Zero is the end of the file: a 10 MiB file read in full pieces gives 4, 4 and 2 MiB,
        // then 0.
        if (got == 0) break;
        writeAll(*target, piece.constData(), got);
    }
    if (!target->flush()) fail(*target);
}

void renameReplacing(const QString& from, const QString& to) {
    // QFile::rename refuses an existing target; rename(2) replaces it atomically.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), error);
    if (error) throw BackupIoError(to + QStringLiteral(": ") + QString::fromStdString(error.message()));
}

void makePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path)) throw BackupIoError(path + QStringLiteral(": the folder could not be created"));
    // mkpath also succeeds for a folder that already exists, so the permissions are set on that
    // one too.
    QFile::setPermissions(path, kOwnerOnly | QFileDevice::ExeOwner);
}

} // namespace tesra::backup
