#pragma once

#include "models/tesra.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

namespace tesra::blobs {

// The folder "blobs" of the data directory: one file per blob key, plus derived files that add a suffix after
// a "." (an older ".png" copy, unpacked attachments "<key>.<attachment id>"). Every path is built from a key
// that passed isSafeBlobKey; any other key has no path, so outside input never names a file elsewhere.
// File operations fail quietly: callers get none, false or 0.
class BlobFolder {
public:
    explicit BlobFolder(QString dir) : m_dir(std::move(dir)) {}

    // The folder, created with missing parents when it does not exist.
    [[nodiscard]] QString path() const;
    [[nodiscard]] std::optional<QString> filePath(const std::optional<QString>& key) const;
    // The plain file, else the older ".png" copy, when one exists.
    [[nodiscard]] std::optional<QString> pathIfExists(const std::optional<QString>& key) const;
    [[nodiscard]] std::optional<QString> attachmentFilePath(const std::optional<QString>& key,
                                                            const QString& attachmentId) const;

    // Written to a temporary file and renamed into place only when complete, so a failed write never leaves
    // a truncated blob under the key. On failure errno is as the failing call left it (0 for an unsafe key).
    bool write(const QString& key, const QByteArray& bytes) const;
    // How copyIn went.
    enum class CopyIn { copied, missing, tooLarge, failed };
    // Copies the regular file `from` under the key a piece at a time, so a large file is never held whole; like
    // write, the key's file changes only once the copy is complete. `from` is opened without following a link
    // (a link or anything but a regular file is missing), and a file of more than `limit` bytes, however large
    // it grows while it is read, is refused before its bytes reach the folder.
    CopyIn copyIn(const QString& key, const QString& from, qint64 limit) const;
    [[nodiscard]] std::optional<QByteArray> read(const std::optional<QString>& key) const;
    // Whether the key's local file holds exactly these bytes.
    [[nodiscard]] bool holds(const std::optional<QString>& key, const QByteArray& bytes) const;
    // Deletes the local file of the key (plain or ".png") and answers the bytes freed; none when there was no
    // file or it could not be measured or deleted. Derived files stay.
    std::optional<qint64> dropMain(const QString& key) const;

    // The key's file and every derived file.
    void deleteFiles(const std::optional<QString>& key) const;
    // Every file whose name, up to its first ".", is one of the keys.
    void deleteFilesBulk(const QSet<QString>& keys) const;
    // Sum of the sizes of the plain files directly in the folder; a file that cannot be measured is skipped.
    [[nodiscard]] qint64 totalBytes() const;

    // Writes the attachment files of the item's bundle that are missing.
    void unpackBundle(const models::Tesra& item) const;

private:
    QString m_dir;
};

} // namespace tesra::blobs
