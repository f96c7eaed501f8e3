#include "models/files/item_files.h"

#include "models/files/blob_name.h"
#include "util/files/private_folder.h"
#include "util/files/safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tesra::files {

namespace {

constexpr qint64 kViewCacheMaxAgeSecs = 72 * 60 * 60;

std::optional<QString> nonEmptyEnv(const char* name) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

[[noreturn]] void throwWriteError(const QString& path, const QString& reason) {
    throw ItemFileError(QStringLiteral("couldn\u2019t write %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throwWriteError(path, file.errorString());
    }
}

// Creates the first free candidate exclusively (O_EXCL), so a concurrent save or a file appearing between
// a check and the write can never be overwritten.
QString claimFreeName(const QString& folder, const BlobName& name) {
    for (qint64 n = 0;; ++n) {
        const QString base = n == 0 ? name.base : QStringLiteral("%1 (%2)").arg(name.base).arg(n);
        const QString path = folder + u'/' + BlobName{.base = base, .ext = name.ext}.fileName();
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path;
        const QFileInfo taken(path);
        // Anything else (a missing folder, no permission) would fail for every number.
        if (!taken.exists() && !taken.isSymLink()) throwWriteError(path, file.errorString());
    }
}

bool olderThan(const QFileInfo& info, const QDateTime& cutoff) { return info.lastModified() < cutoff; }

void prunePlainFiles(const QString& folder, const QDateTime& cutoff, bool intoSubFolders) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue; // a link may point anywhere; never follow or remove it
        if (entry.isDir()) {
            if (!intoSubFolders) continue;
            prunePlainFiles(entry.filePath(), cutoff, false);
            QDir(folder).rmdir(entry.fileName()); // only when the pass emptied it
        } else if (entry.isFile() && olderThan(entry, cutoff)) {
            QFile::remove(entry.filePath()); // a file that will not go is left for the next pass
        }
    }
}

} // namespace

DownloadsEnvironment DownloadsEnvironment::current() {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return DownloadsEnvironment{
        .systemDownloads = downloads.isEmpty() ? std::nullopt : std::optional(downloads),
        .userProfile = nonEmptyEnv("USERPROFILE"),
        .home = nonEmptyEnv("HOME"),
    };
}

QString desktopSaveDir(const BlobAccess& repo, const DownloadsEnvironment& env) {
    if (const auto configured = repo.saveDir()) {
        const QString trimmed = configured->trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    QString downloads;
    if (env.systemDownloads) {
        downloads = *env.systemDownloads;
    } else if (const auto home = env.userProfile ? env.userProfile : env.home) {
        downloads = *home + QStringLiteral("/Downloads");
    } else {
        throw ItemFileError(kNoDownloadsFolder.toString());
    }
    QDir().mkpath(downloads);
    return downloads;
}

QCoro::Task<QString> saveBlobToDisk(BlobAccess& repo, models::Tesra item) {
    const std::optional<QByteArray> bytes = co_await repo.blobBytes(item);
    if (!bytes) throw ItemFileError(kFileDataUnavailable.toString());
    co_return saveUnderFreeName(desktopSaveDir(repo), blobNameAndExt(item), *bytes);
}

QString saveUnderFreeName(const QString& folder, const BlobName& name, const QByteArray& bytes) {
    const QString path = claimFreeName(folder, name);
    try {
        writeWhole(path, bytes);
    } catch (...) {
        QFile::remove(path); // give the claimed name back rather than leave an empty file behind
        throw;
    }
    return path;
}

QString tesraViewDir() {
    // Opened and dragged files are the user's own data: they go to a folder of this user's (the runtime folder,
    // owner-only by definition, else the cache folder in the home folder), never the shared temporary folder,
    // where anyone could make the folder first or plant a link in it.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString base = !runtime.isEmpty() ? runtime
                                            : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                                                  QStringLiteral("/tesra");
    return base + QStringLiteral("/tesra_view");
}

QCoro::Task<std::optional<QString>> materializeTesraFile(BlobAccess& repo, models::Tesra item) {
    const std::optional<QByteArray> bytes = co_await repo.blobBytes(item);
    if (!bytes) co_return std::nullopt;
    // The uid comes from synced data too, so it is reduced to one safe segment like any file name.
    const QString view = tesraViewDir();
    const QString folder = view + u'/' + safeFileName(item.uid);
    if (!makePrivateFolder(view) || !makePrivateFolder(folder))
        throwWriteError(folder, QStringLiteral("the folder could not be made private"));
    const QString path = folder + u'/' + blobNameAndExt(item).fileName();
    // Writing through a link would replace whatever it points at.
    if (QFileInfo(path).isSymLink()) throwWriteError(path, QStringLiteral("a link stands in its place"));
    writeWhole(path, *bytes);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    co_return path;
}

QCoro::Task<bool> openTesraExternally(BlobAccess& repo, FileOpener& opener, models::Tesra item) {
    const std::optional<QString> path = co_await materializeTesraFile(repo, item);
    if (!path) co_return false;
    co_return opener.open(*path, item.mime);
}

void pruneTesraViewCache(const QDateTime& now) { pruneViewFolder(tesraViewDir(), now); }

void pruneViewFolder(const QString& viewDir, const QDateTime& now) {
    prunePlainFiles(viewDir, now.addSecs(-kViewCacheMaxAgeSecs), true);
}

QString blobUnavailableMessage(const BlobAccess& repo, const models::Tesra& item) {
    if (item.blobKey && !repo.cachedBlobPath(item)) return kNotDownloadedYet.toString();
    return kCouldNotOpenFile.toString();
}

} // namespace tesra::files
