/*
 * Keeps blobs as files in one folder, named by their key, with files that belong to a blob named
 * by the key, a dot and a suffix. Methods that take a key build their paths through filePath,
 * which refuses unsafe keys and creates the folder, or, in bulk deletion, match keys against the
 * names in the folder. Lookups go through pathIfExists, which also accepts a `.png` variant.
 * Attachments are slices of a bundle blob, written beside it by unpackBundle, and deleteFiles
 * removes them along with their blob.
 */
#include "data/blobs/blob_folder.h"

#include "data/blobs/blob_key.h"
#include "models/files/attachment_bundle.h"
#include "util/files/atomic_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace tesra::blobs {

namespace {

Q_LOGGING_CATEGORY(lcBlobs, "tesra.blobs")

constexpr qint64 kCopyPiece = 1 << 20;

// None on any failure, a read broken off midway included, so callers never take part of a file for
// the whole.
std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError) return std::nullopt;
    return bytes;
}

// The plain files directly in the folder.
QFileInfoList plainFiles(const QString& dir) {
    return QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

} // namespace

// Creates the folder at each call, so one that was removed while the program runs comes back
// before the next write.
QString BlobFolder::path() const {
    QDir().mkpath(m_dir);
    return m_dir;
}

std::optional<QString> BlobFolder::filePath(const std::optional<QString>& key) const {
    if (!key || !isSafeBlobKey(*key)) return std::nullopt;
    return path() + u'/' + *key;
}

// The plain name wins over the `.png` one when both exist. Only a file counts, so a folder of that
// name is passed over.
std::optional<QString> BlobFolder::pathIfExists(const std::optional<QString>& key) const {
    const auto plain = filePath(key);
    if (!plain) return std::nullopt;
    if (QFileInfo(*plain).isFile()) return plain;
    const QString png = *plain + QStringLiteral(".png");
    if (QFileInfo(png).isFile()) return png;
    return std::nullopt;
}

std::optional<QString> BlobFolder::attachmentFilePath(const std::optional<QString>& key,
                                                      const QString& attachmentId) const {
    // Both halves of the name are checked, since either one could otherwise lead out of the
    // folder.
    const auto plain = filePath(key);
    if (!plain || !isSafeAttachmentId(attachmentId)) return std::nullopt;
    return *plain + u'.' + attachmentId;
}

bool BlobFolder::write(const QString& key, const QByteArray& bytes) const {
    const auto target = filePath(key);
    if (target) return files::writeFileAtomically(*target, bytes);
    // No system call failed for a refused key. Clearing errno keeps a caller that reads it after a
    // false from reporting an older, unrelated error.
    errno = 0;
    return false;
}

// Copies through a temporary file, so the blob's name shows either the complete copy or what it
// held before. The limit is checked against the size on opening and again while copying.
BlobFolder::CopyIn BlobFolder::copyIn(const QString& key, const QString& from, qint64 limit) const {
    const auto target = filePath(key);
    if (!target) return CopyIn::failed;
    // O_NOFOLLOW makes a link at the last part of the path fail with ELOOP, which then counts as
    // missing. O_NONBLOCK keeps the open from hanging on a fifo that has no writer.
    const int fd = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ELOOP ? CopyIn::missing : CopyIn::failed;
    QFile source;
    // From a successful open on, `source` owns the descriptor and closes it on each return below;
    // after a failed one it has to be closed by hand.
    if (!source.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return CopyIn::failed;
    }
    // Checked on the open file: a name swapped for a device or a fifo after any check by name is still refused.
    struct stat info {};
    if (::fstat(fd, &info) != 0) return CopyIn::failed;
    if (!S_ISREG(info.st_mode)) return CopyIn::missing;
    if (info.st_size > limit) return CopyIn::tooLarge;

    QSaveFile out(*target);
    if (!out.open(QIODevice::WriteOnly)) {
        qCWarning(lcBlobs) << "cannot write" << *target << out.errorString();
        return CopyIn::failed;
    }
    QByteArray piece(qsizetype(kCopyPiece), Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 got = source.read(piece.data(), kCopyPiece);
        if (got < 0) return CopyIn::failed; // the temporary file goes with `out`
        if (got == 0) break;
        copied += got;
        // The source may have grown since its size was read. The check comes before the write, so
        // no more than `limit` bytes reach the temporary file.
        if (copied > limit) return CopyIn::tooLarge;
        if (out.write(piece.constData(), got) != got) {
            qCWarning(lcBlobs) << "cannot write" << *target << out.errorString();
            return CopyIn::failed;
        }
    }
    // Only the commit gives the file its final name; each earlier return discards the temporary
    // file with `out`.
    if (!out.commit()) {
        qCWarning(lcBlobs) << "cannot write" << *target << out.errorString();
        return CopyIn::failed;
    }
    return CopyIn::copied;
}

std::optional<QByteArray> BlobFolder::read(const std::optional<QString>& key) const {
    const auto existing = pathIfExists(key);
    if (!existing) return std::nullopt;
    return readFile(*existing);
}

bool BlobFolder::holds(const std::optional<QString>& key, const QByteArray& bytes) const {
    const auto existing = pathIfExists(key);
    // Comparing sizes first avoids reading a blob that cannot match.
    if (!existing || QFileInfo(*existing).size() != bytes.size()) return false;
    const auto stored = readFile(*existing);
    return stored && *stored == bytes;
}

std::optional<qint64> BlobFolder::dropMain(const QString& key) const {
    const auto existing = pathIfExists(key);
    if (!existing) return std::nullopt;
    const QFileInfo info(*existing);
    if (!info.exists()) return std::nullopt;
    // Read before the removal, as the file can no longer be measured afterwards. The caller gets
    // the bytes freed, or none when nothing was removed.
    const qint64 size = info.size();
    if (!QFile::remove(*existing)) return std::nullopt;
    return size;
}

void BlobFolder::deleteFiles(const std::optional<QString>& key) const {
    const auto plain = filePath(key);
    if (!plain) return;
    // When the main file exists but cannot be removed, the files beside it stay too, so the blob
    // is not left without its attachments.
    if (QFileInfo::exists(*plain) && !QFile::remove(*plain)) return;
    // The dot keeps other keys out: for the key `abc`, `abc.png` matches and `abcd.png` does not.
    const QString prefix = *key + u'.';
    for (const QFileInfo& file : plainFiles(path())) {
        if (file.fileName().startsWith(prefix)) QFile::remove(file.absoluteFilePath());
    }
}

void BlobFolder::deleteFilesBulk(const QSet<QString>& keys) const {
    if (keys.isEmpty()) return;
    for (const QFileInfo& file : plainFiles(path())) {
        const QString name = file.fileName();
        // One listing of the folder serves all the keys, each name being cut at its first dot:
        // `abc.png` and `abc` both look up `abc`. This relies on keys that hold no dot themselves.
        const qsizetype dot = name.indexOf(u'.');
        if (keys.contains(dot < 0 ? name : name.left(dot))) QFile::remove(file.absoluteFilePath());
    }
}

qint64 BlobFolder::totalBytes() const {
    // The settings window reads this at every update, over tens of thousands of files: one stat per entry
    // through the open folder, without building a file-info object for each.
    const QByteArray folder = QFile::encodeName(path());
    const auto close = [](DIR* open) { closedir(open); };
    const std::unique_ptr<DIR, decltype(close)> dir(opendir(folder.constData()), close);
    if (!dir) return 0;
    // Entries are measured relative to the open folder, which spares building and resolving a full
    // path for each.
    const int fd = dirfd(dir.get());
    qint64 total = 0;
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        // Skips `.` and `..` without a stat; other names with a leading dot are still counted.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        struct stat info {};
        // One file that vanished or cannot be measured must not hide the size of all the others.
        if (fstatat(fd, name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
        total += info.st_size;
    }
    return total;
}

// Can be repeated at no great cost: attachments already unpacked are left alone, and the bundle is
// read only when at least one is missing.
void BlobFolder::unpackBundle(const models::Tesra& item) const {
    if (item.attachments.isEmpty() || !item.blobKey) return;
    const auto bundlePath = pathIfExists(item.blobKey);
    if (!bundlePath) return;
    QList<models::Attachment> missing;
    for (const models::Attachment& a : item.attachments) {
        const auto target = attachmentFilePath(item.blobKey, a.id);
        // Only attachments with a valid path get into `missing`, which is why the write below can
        // dereference the path without a check.
        if (target && !QFileInfo::exists(*target)) missing.append(a);
    }
    if (missing.isEmpty()) return;
    const auto bundle = readFile(*bundlePath);
    if (!bundle) return;
    for (const models::Attachment& a : missing) {
        const auto slice = files::sliceAttachment(*bundle, item.attachments, a.id);
        // An attachment the bundle gives no slice for is passed over, and the others are still
        // unpacked.
        if (!slice) continue;
        // A failed write leaves the attachment missing; the next unpack tries again.
        (void)files::writeFileAtomically(*attachmentFilePath(item.blobKey, a.id), *slice);
    }
}

} // namespace tesra::blobs
