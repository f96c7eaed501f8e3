#pragma once

#include <QThreadPool>

#include "crypto/backup/backup_format_exception.h"
#include "data/backup/backup_service.h"
#include "data/backup/private_files.h"
#include "data/blobs/blob_folder.h"
#include "data/prefs/preferences.h"
#include "data/store/store_reader.h"
#include "data/store/tesra_db.h"
#include "fakes/keychain/in_memory_key_store.h"
#include "fakes/time/manual_time.h"
#include "models/tesra.h"

#include "support/coro.h"
#include "support/file_io.h"
#include "support/printers.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace tesra::backup::test {

using models::Tesra;
using tesra::test::await;

inline const QString kPassphrase = QStringLiteral("purple otter umbrella 7");

// Local wall-clock time, in epoch milliseconds, whatever the machine's time zone.
inline qint64 localMs(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// One installation as the backups see it: a store, a blob folder, a keychain, preferences and the service,
// all in a scratch folder, on a clock the test moves.
struct Installation {
    // In memory, unless `storeFile` names a file for the store in the installation's folder.
    explicit Installation(ManualTime& time, const QString& storeFile = {},
                          qint64 largestManifestText = VaultJsonWriter::kLargestManifestBytes)
        : time(time), db(std::make_unique<store::TesraDb>(
                          storeFile.isEmpty() ? store::TesraDb::memory() : store::TesraDb::open(dir.file(storeFile)))),
          blobs(dir.file(QStringLiteral("blobs"))),
          service(BackupContext{
              .store = [this] { return loaded ? db.get() : nullptr; },
              .reader = [this] { return loaded ? &reader : nullptr; },
              .prefs = prefs,
              .savePrefs = [this] { ++saves; },
              .blobs = blobs,
              .keys = keys,
              .clock = time,
              .timers = time,
              .notify = [this] { ++notifications; },
              .deviceLabel = [] { return QStringLiteral("workstation"); },
              .queuePushes = [] { return false; },
              .afterImport = [this] { ++importsFinished; },
              .openSink = [this](const QString& path) { return openSink(path); },
              .fileWork =
                  [this](std::function<void()> job) {
                      if (fileWork)
                          fileWork(std::move(job));
                      else
                          QThreadPool::globalInstance()->start(std::move(job));
                  },
              .largestManifestText = largestManifestText,
          }) {}

    ManualTime& time;
    tesra::test::TempDir dir;
    std::unique_ptr<store::TesraDb> db;
    store::InlineStoreReader reader{*db};
    bool loaded = true;
    blobs::BlobFolder blobs;
    crypto::InMemoryKeyStore keys;
    prefs::Preferences prefs;
    int saves = 0;
    int notifications = 0;
    int importsFinished = 0;
    // Replaces the backup file the next runs write into; unset: the real one.
    std::function<std::unique_ptr<QIODevice>(const QString&)> sinkOverride;
    // Takes the renames and deletions of the backup folder instead of the thread pool; unset: the pool.
    std::function<void(std::function<void()>)> fileWork;
    BackupService service;

    [[nodiscard]] QString backupFolder() const { return dir.file(QStringLiteral("backups")); }
    [[nodiscard]] QStringList backupFiles() const {
        return QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    void writeBlob(const QString& key, const QByteArray& bytes) { ASSERT_TRUE(blobs.write(key, bytes)); }
    [[nodiscard]] QByteArray blob(const QString& key) const { return blobs.read(key).value_or(QByteArray()); }
    [[nodiscard]] QStringList blobNames() const {
        return QDir(dir.file(QStringLiteral("blobs"))).entryList(QDir::Files, QDir::Name);
    }

private:
    std::unique_ptr<QIODevice> openSink(const QString& path) {
        return sinkOverride ? sinkOverride(path) : createPrivateFile(path);
    }
};

inline Tesra textItem(const QString& uid, qint64 created, const QString& content = {}) {
    return Tesra{.uid = uid,
                 .createdAt = created,
                 .updatedAt = created,
                 .byteSize = 10,
                 .content = content.isEmpty() ? QStringLiteral("text of ") + uid : content};
}

inline Tesra fileItem(const QString& uid, qint64 created, const QString& blobKey) {
    return Tesra{.uid = uid,
                 .createdAt = created,
                 .updatedAt = created,
                 .kind = models::Kind::file,
                 .byteSize = 10,
                 .filename = QStringLiteral("%1.bin").arg(uid),
                 .blobKey = blobKey};
}

// What a failed import or restore must leave: nothing in the store and nothing in the blob folder.
inline void expectUntouched(const Installation& target) {
    EXPECT_TRUE(target.db->allUids().isEmpty());
    EXPECT_TRUE(target.blobNames().isEmpty());
}

} // namespace tesra::backup::test
