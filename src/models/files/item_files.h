#pragma once

#include "models/files/blob_access.h"
#include "models/files/blob_name.h"
#include "models/files/file_opener.h"
#include "models/tesra.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tesra::files {

// Failures of saving an item's file that the screens show as they are (no type prefix).
inline constexpr QStringView kFileDataUnavailable = u"the file\u2019s data isn\u2019t available";
inline constexpr QStringView kNoDownloadsFolder = u"couldn\u2019t find your Downloads folder";
// What the screens show when opening an item's file failed.
inline constexpr QStringView kNotDownloadedYet = u"Not downloaded to this device yet \u2014 connect once to open it";
inline constexpr QStringView kCouldNotOpenFile = u"Couldn't open this file";

class ItemFileError : public std::runtime_error {
public:
    explicit ItemFileError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Where environment lookups for the Downloads folder come from, so the fallbacks can be exercised.
struct DownloadsEnvironment {
    std::optional<QString> systemDownloads; // the platform's standard Downloads location
    std::optional<QString> userProfile;     // USERPROFILE
    std::optional<QString> home;            // HOME

    [[nodiscard]] static DownloadsEnvironment current();
};

// The save folder: the configured one (trimmed, used as it is, not created), else the Downloads folder,
// created when missing. Throws ItemFileError(kNoDownloadsFolder) when no Downloads folder can be named.
[[nodiscard]] QString desktopSaveDir(const BlobAccess& repo,
                                     const DownloadsEnvironment& env = DownloadsEnvironment::current());

// Writes the item's blob into the save folder under a name nothing else has ("B.E", else "B (1).E",
// "B (2).E", ...) and returns the path. The name is claimed atomically, so two saves never share a file and
// an existing file is never overwritten. Throws ItemFileError: kFileDataUnavailable, kNoDownloadsFolder, or
// the file system's error.
[[nodiscard]] QCoro::Task<QString> saveBlobToDisk(BlobAccess& repo, models::Tesra item);

// Writes `bytes` into `folder` under the first free form of `name`, claimed the same way, and returns the path.
// Throws ItemFileError with the file system's error.
[[nodiscard]] QString saveUnderFreeName(const QString& folder, const BlobName& name, const QByteArray& bytes);

// The folder "tesra_view" in this user's runtime folder (else the cache folder), where blobs are written to be
// opened or dragged.
[[nodiscard]] QString tesraViewDir();

// Writes the item's blob to "<view folder>/<uid>/<name>.<ext>" (replacing an older copy) and returns the
// path, or none when the blob is unavailable. Each item has its own sub-folder, so two items with the same
// file name never overwrite each other. Folders are owner-only and the file readable by its owner alone.
// Throws ItemFileError when the file cannot be written, or when a folder is not ours or a link stands in
// place of the folder or the file.
[[nodiscard]] QCoro::Task<std::optional<QString>> materializeTesraFile(BlobAccess& repo, models::Tesra item);

// Materialises the item's file and asks the opener to open it; true only when the opener reports success.
[[nodiscard]] QCoro::Task<bool> openTesraExternally(BlobAccess& repo, FileOpener& opener, models::Tesra item);

// Deletes plain files older than 72 hours from the view folder and from the item sub-folders directly in
// it, then the item sub-folders that this left empty. Links stay; every error is ignored.
void pruneTesraViewCache(const QDateTime& now = QDateTime::currentDateTimeUtc());
void pruneViewFolder(const QString& viewDir, const QDateTime& now);

// The sentence to show when opening the item's file failed.
[[nodiscard]] QString blobUnavailableMessage(const BlobAccess& repo, const models::Tesra& item);

} // namespace tesra::files
