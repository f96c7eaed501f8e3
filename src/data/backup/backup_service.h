#pragma once

#include "crypto/secret_bytes.h"
#include "data/backup/backup_records.h"
#include "data/backup/vault_json_writer.h"
#include "util/json/json_value.h"

#include <QCoroTask>
#include <QPromise>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

namespace tesra {
class Clock;
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::crypto {
class SecureKeyStore;
}

namespace tesra::blobs {
class BlobFolder;
}

namespace tesra::prefs {
struct Preferences;
}

namespace tesra::store {
class StoreReader;
class TesraDb;
} // namespace tesra::store

namespace tesra::backup {

class BlobSource;

// What the backups need of the repository that owns them.
struct BackupContext {
    // The open store; none before the repository has loaded.
    std::function<store::TesraDb*()> store;
    // Where backups and exports read the items: for a store file, a worker with a connection of its own, so
    // reading 100,000 rows never holds up the UI loop. None while no store is open.
    std::function<store::StoreReader*()> reader;
    // The five backup preferences live here; save() writes the preference file.
    prefs::Preferences& prefs;
    std::function<void()> savePrefs;
    const blobs::BlobFolder& blobs;
    crypto::SecureKeyStore& keys;
    const Clock& clock;
    TimerSource& timers;
    // Tells the repository's listeners that visible state changed.
    std::function<void()> notify;
    // The device name written into headers, manifests and exports.
    std::function<QString()> deviceLabel;
    // Whether store writes queue a sync push (a vault is bound).
    std::function<bool()> queuePushes;
    // After an import wrote items: refresh the results, notify, push, and read document texts later.
    std::function<void()> afterImport;
    // Opens the file a backup is written into; unset: a new owner-only file.
    std::function<std::unique_ptr<QIODevice>(const QString& path)> openSink;
    // Runs a rename or a deletion in the backup folder off the UI thread; unset: on the global thread pool.
    std::function<void(std::function<void()> job)> fileWork;
    // The most text a backup's manifest holds; a run over a larger history fails while the manifest is built. Tests
    // lower it, since building a real one of gigabytes is too slow for them.
    qint64 largestManifestText = VaultJsonWriter::kLargestManifestBytes;
};

// The state of the backups that is not kept in the preference file.
struct BackupRunState {
    bool needsPassphrase = false; // paused: the keychain has no usable backup key
    std::optional<QString> error; // the sentence of the last failed or refused run
    bool running = false;         // a run is in progress (single flight)
};

// Sealed weekly backups into a folder the user chose (the newest four kept), restores from them, and plain
// vault exports and their imports. The backup key is read from the keychain for each run and held only
// while that run lasts.
class BackupService {
public:
    static constexpr auto kAutoInterval = std::chrono::seconds(604'800);
    static constexpr int kKeptBackups = 4;

    static inline const QString kFolderMissing =
        QStringLiteral("Backup folder is missing. Pick a new one in Settings.");
    static inline const QString kPaused = QStringLiteral("Backups are paused. Enter your backup passphrase to resume.");
    static inline const QString kFailedPrefix = QStringLiteral("Backup failed: ");
    static inline const QString kDiskFull =
        QStringLiteral("the disk of the backup folder is full. Free some space on it, then try again.");

    explicit BackupService(BackupContext context);
    ~BackupService();

    [[nodiscard]] const BackupRunState& state() const { return m_state; }

    // The timed check once 20 s from now, then every 12 hours.
    void startSchedule();

    // A new backup key wrapped under the passphrase, kept in the keychain; the folder stored and created;
    // automatic backups on; then a first backup. Its sentence, or none when it succeeded.
    QCoro::Task<std::optional<QString>> setupBackup(QString folder, QString passphrase);
    // Puts the key the stored wrap holds back into the keychain; false when the passphrase does not open it.
    QCoro::Task<bool> reauthorizeBackup(QString passphrase);
    // A backup now, even with automatic backups off; none on success or when no backup is possible.
    QCoro::Task<std::optional<QString>> runBackupNow();
    void setBackupDir(const QString& folder);
    void setAutoBackup(bool on);

    // Writes one backup file into the folder and returns what it holds.
    QCoro::Task<BackupRunRecord> exportSealedBackup(QString folder, crypto::SecretBytes key);
    // Throws ImportError, crypto::BackupWrongPassphrase, crypto::BackupFormatException or BackupIoError.
    QCoro::Task<ImportRecord> importSealedBackup(QString path, QString passphrase, Progress progress);
    // Throws BackupIoError; what was written so far stays.
    QCoro::Task<VaultExportRecord> exportVault(QString folder, bool includeSecrets, Progress progress);
    // Throws ImportError with one of its sentences.
    QCoro::Task<ImportRecord> importVault(QString folder, Progress progress);

    // Ends the restores and imports under way at their next batch (the batch being written is finished and kept,
    // their connections close) and waits until they have; any started later ends at once. What a quit runs before the
    // store closes: their workers write into the store and the blob folder.
    QCoro::Task<void> stop();

    QCoro::Task<void> _maybeAutoBackup();
    QCoro::Task<std::optional<QString>> _runBackup(bool manual);
    static void _pruneBackups(const QString& folder);

private:
    // The keychain's key when it is the one the stored wrap holds; none pauses the runs.
    QCoro::Task<std::optional<crypto::SecretBytes>> usableKey();
    void startCheck();

    // One import under way, from its start to its end, however it ends.
    class Ongoing;
    // Imports the entries into the store open now; ends at its next batch once stop() was called.
    QCoro::Task<ImportRecord> importEntries(json::Array entries, const BlobSource& source, Progress progress);

    BackupContext m_ctx;
    BackupRunState m_state;
    std::vector<std::unique_ptr<TimerHandle>> m_timers;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    int m_imports = 0;
    // Finished when the last import under way ends after stop().
    std::optional<QPromise<void>> m_stopped;
};

} // namespace tesra::backup
