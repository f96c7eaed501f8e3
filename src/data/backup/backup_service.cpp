#include "data/backup/backup_service.h"

#include "crypto/background.h"
#include "crypto/backup/backup_crypto.h"
#include "crypto/backup/backup_file_reader.h"
#include "crypto/backup/backup_file_writer.h"
#include "crypto/backup/backup_format_exception.h"
#include "crypto/keychain/secure_key_store.h"
#include "data/backup/backup_names.h"
#include "data/backup/blob_sources.h"
#include "data/backup/item_importer.h"
#include "data/backup/private_files.h"
#include "data/backup/vault_json_writer.h"
#include "data/blobs/blob_folder.h"
#include "data/prefs/preferences.h"
#include "data/store/store_reader.h"
#include "data/store/tesra_db.h"
#include "platform/log/app_log.h"
#include "platform/log/error_guard.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <limits>

namespace tesra::backup {

using namespace std::chrono_literals;
using crypto::BackupFormatException;
using crypto::BackupIoError;
using crypto::SecretBytes;
using models::Tesra;

namespace {

constexpr int kPageSize = 500;
constexpr int kExportProgressEvery = 25;

// A zero-length pause: the UI loop handles what queued up meanwhile.
QCoro::Task<void> yieldToLoop() { co_await QCoro::sleepFor(0ms); }

std::function<QStringList(store::TesraDb&)> readAllUids() {
    return [](store::TesraDb& db) { return db.allUids(); };
}

std::function<QList<Tesra>(store::TesraDb&)> readItems(QStringList uids) {
    return [uids = std::move(uids)](store::TesraDb& db) { return db.byUids(uids); };
}

// The store's items newest first, a page at a time through the store reader, so no single read holds up
// the reader (which also serves the searches) for long. Items deleted meanwhile are left out.
class ItemPages {
public:
    ItemPages(store::StoreReader& reader, QStringList uids) : m_reader(reader), m_uids(std::move(uids)) {}
    static QCoro::Task<ItemPages> start(store::StoreReader& reader) {
        co_return ItemPages(reader, co_await store::readStore(reader, readAllUids()));
    }
    [[nodiscard]] int total() const { return int(m_uids.size()); }
    [[nodiscard]] bool done() const { return m_next >= m_uids.size(); }
    // The next page; empty once every uid was read.
    QCoro::Task<QList<Tesra>> next() {
        QStringList uids = m_uids.mid(m_next, kPageSize);
        m_next += uids.size();
        if (uids.isEmpty()) co_return QList<Tesra>();
        co_return co_await store::readStore(m_reader, readItems(std::move(uids)));
    }

private:
    store::StoreReader& m_reader;
    QStringList m_uids;
    qsizetype m_next = 0;
};

QFuture<crypto::BackgroundOutcome<QByteArray>> readInBackground(QString path) {
    return crypto::startInBackground([path = std::move(path)] { return readWholeFile(path); });
}

QFuture<crypto::BackgroundOutcome<bool>> copyInBackground(QString from, QString to) {
    return crypto::startInBackground([from = std::move(from), to = std::move(to)] {
        copyToPrivateFile(from, to);
        return true;
    });
}

// Deleting or replacing a backup of hundreds of megabytes holds the calling thread for a tenth of a second:
// renames and deletions in the backup folder run on `fileWork`, off the UI thread.
QFuture<crypto::BackgroundOutcome<bool>> onFileWork(const BackupContext& ctx, std::function<bool()> work) {
    return crypto::startInBackground(ctx.fileWork, std::move(work));
}

QFuture<crypto::BackgroundOutcome<bool>> renameInBackground(const BackupContext& ctx, QString from, QString to) {
    return onFileWork(ctx, [from = std::move(from), to = std::move(to)] {
        renameReplacing(from, to);
        return true;
    });
}

QFuture<crypto::BackgroundOutcome<bool>> removeInBackground(const BackupContext& ctx, QString path) {
    return onFileWork(ctx, [path = std::move(path)] { return QFile::remove(path); });
}

QFuture<crypto::BackgroundOutcome<bool>> pruneInBackground(const BackupContext& ctx, QString folder) {
    return onFileWork(ctx, [folder = std::move(folder)] {
        BackupService::_pruneBackups(folder);
        return true;
    });
}

QFuture<crypto::BackgroundOutcome<bool>> writeInBackground(QString path, QByteArray bytes) {
    return crypto::startInBackground([path = std::move(path), bytes = std::move(bytes)] {
        writePrivateFile(path, bytes);
        return true;
    });
}

// A vault.json has no length field to bound it: it is read whatever its size, unless it has holes, which no export
// writes; those are damage, refused before anything is allocated for them.
QFuture<crypto::BackgroundOutcome<std::optional<json::Value>>> parseInBackground(QString path) {
    return crypto::startInBackground([path = std::move(path)]() -> std::optional<json::Value> {
        try {
            const std::optional<QByteArray> text = readFileUpTo(path, std::numeric_limits<qint64>::max());
            if (!text) return std::nullopt;
            return json::tryParse(*text);
        } catch (const crypto::BackupIoError&) {
            return std::nullopt;
        }
    });
}

// Lets go of a large value on a worker: the items of a 100,000-item vault.json take a few hundred
// milliseconds to free, which the UI loop should not spend.
template <typename T>
QFuture<crypto::BackgroundOutcome<bool>> releaseInBackground(T value) {
    auto held = std::make_shared<T>(std::move(value));
    return crypto::startInBackground([held = std::move(held)]() mutable {
        held.reset();
        return true;
    });
}

QString fingerprintText(const SecretBytes& key) {
    return QString::fromLatin1(crypto::BackupCrypto::keyFingerprint(key).toBase64());
}

// A redacted secret keeps its place and labels but none of its text, and says so.
json::Object redacted(json::Object object) {
    for (const char* key : {"content", "preview", "voice", "rich"})
        object.remove(QString::fromLatin1(key));
    object.set(QStringLiteral("redacted"), true);
    return object;
}

// Appends a page of items to a manifest or vault.json on a worker: turning 500 items into JSON is work the
// UI loop should not wait on. Secrets are written whole or redacted.
QFuture<crypto::BackgroundOutcome<VaultJsonWriter>> appendInBackground(VaultJsonWriter writer, QList<Tesra> page,
                                                                       bool wholeSecrets) {
    return crypto::startInBackground([writer = std::move(writer), page = std::move(page), wholeSecrets]() mutable {
        for (const Tesra& item : page)
            writer.append(item.isSecret() && !wholeSecrets ? redacted(item.toJson()) : item.toJson());
        return std::move(writer);
    });
}

QFuture<crypto::BackgroundOutcome<QByteArray>> finishInBackground(VaultJsonWriter writer) {
    return crypto::startInBackground([writer = std::move(writer)]() mutable { return writer.finish(); });
}

std::optional<QString> trimmedFolder(const QString& folder) {
    const QString trimmed = folder.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

} // namespace

class BackupService::Ongoing {
public:
    explicit Ongoing(BackupService& service) : m_service(service) { ++m_service.m_imports; }
    ~Ongoing() {
        if (--m_service.m_imports == 0 && m_service.m_stopped) m_service.m_stopped->finish();
    }
    Ongoing(const Ongoing&) = delete;
    Ongoing& operator=(const Ongoing&) = delete;

private:
    BackupService& m_service;
};

BackupService::BackupService(BackupContext context) : m_ctx(std::move(context)) {
    if (!m_ctx.openSink) {
        m_ctx.openSink = [](const QString& path) -> std::unique_ptr<QIODevice> { return createPrivateFile(path); };
    }
    if (!m_ctx.fileWork) {
        m_ctx.fileWork = [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
    }
}

BackupService::~BackupService() = default;

QCoro::Task<void> BackupService::stop() {
    m_stop->store(true);
    if (m_imports == 0) co_return;
    if (!m_stopped) {
        m_stopped.emplace();
        m_stopped->start();
    }
    co_await m_stopped->future();
}

QCoro::Task<ImportRecord> BackupService::importEntries(json::Array entries, const BlobSource& source,
                                                       Progress progress) {
    store::TesraDb* db = m_ctx.store();
    if (!db) throw ImportError(ImportError::kNotLoaded);
    co_return co_await ItemImporter(*db, m_ctx.blobs, m_ctx.queuePushes(), m_stop)
        .run(std::move(entries), source, std::move(progress));
}

void BackupService::startSchedule() {
    m_timers.push_back(m_ctx.timers.singleShot(20s, [this] { startCheck(); }));
    m_timers.push_back(m_ctx.timers.repeating(43'200s, [this] { startCheck(); }));
}

void BackupService::startCheck() { platform::guarded(_maybeAutoBackup(), QStringLiteral("automatic backup")); }

// ---- Set-up and runs ----

QCoro::Task<std::optional<QString>> BackupService::setupBackup(QString folder, QString passphrase) {
    prefs::Preferences& prefs = m_ctx.prefs;
    {
        // The new key goes to the keychain; the run below reads it back from there like any other.
        crypto::BackupWrapAndKey created = co_await crypto::BackupCrypto::createWrap(std::move(passphrase));
        co_await m_ctx.keys.putBackupKey(created.key);
        prefs.backupWrap = std::move(created.wrap);
        prefs.backupKeyFp = fingerprintText(created.key);
    }
    prefs.backupDir = trimmedFolder(folder);
    // A folder that cannot be made now is reported by the run below.
    if (prefs.backupDir) QDir().mkpath(*prefs.backupDir);
    prefs.autoBackup = true;
    m_state.needsPassphrase = false;
    m_state.error.reset();
    m_ctx.savePrefs();
    m_ctx.notify();
    co_return co_await _runBackup(true);
}

QCoro::Task<bool> BackupService::reauthorizeBackup(QString passphrase) {
    if (!m_ctx.prefs.backupWrap) co_return false;
    std::optional<SecretBytes> key =
        co_await crypto::BackupCrypto::unwrapBk(*m_ctx.prefs.backupWrap, std::move(passphrase));
    if (!key) co_return false;
    co_await m_ctx.keys.putBackupKey(*key);
    const QString fingerprint = fingerprintText(*key);
    if (m_ctx.prefs.backupKeyFp != fingerprint) {
        m_ctx.prefs.backupKeyFp = fingerprint;
        m_ctx.savePrefs();
    }
    m_state.needsPassphrase = false;
    m_state.error.reset();
    m_ctx.notify();
    startCheck();
    co_return true;
}

QCoro::Task<std::optional<QString>> BackupService::runBackupNow() { co_return co_await _runBackup(true); }

void BackupService::setBackupDir(const QString& folder) {
    m_ctx.prefs.backupDir = trimmedFolder(folder);
    m_ctx.savePrefs();
    m_ctx.notify();
}

void BackupService::setAutoBackup(bool on) {
    m_ctx.prefs.autoBackup = on;
    m_ctx.savePrefs();
    m_ctx.notify();
    if (on) startCheck();
}

QCoro::Task<void> BackupService::_maybeAutoBackup() {
    const prefs::Preferences& prefs = m_ctx.prefs;
    if (!prefs.autoBackup || m_ctx.clock.nowSecs() - prefs.lastBackupAt < kAutoInterval.count()) co_return;
    co_await _runBackup(false);
}

QCoro::Task<std::optional<SecretBytes>> BackupService::usableKey() {
    std::optional<SecretBytes> key = co_await m_ctx.keys.getBackupKey();
    // A key that is not the one the stored wrap holds (a crash between storing the two, preferences brought
    // from another machine) would write files no passphrase opens while pruning removes the good ones.
    if (key && m_ctx.prefs.backupKeyFp && *m_ctx.prefs.backupKeyFp != fingerprintText(*key)) co_return std::nullopt;
    co_return key;
}

QCoro::Task<std::optional<QString>> BackupService::_runBackup(bool manual) {
    prefs::Preferences& prefs = m_ctx.prefs;
    if (m_state.running) co_return std::nullopt;
    if (!prefs.backupDir || !prefs.backupWrap || (!manual && !prefs.autoBackup)) co_return std::nullopt;
    m_state.running = true;
    const QString folder = *prefs.backupDir;
    std::optional<QString> refusal;
    try {
        std::optional<SecretBytes> key;
        if (!QFileInfo(folder).isDir()) {
            refusal = kFolderMissing;
        } else {
            key = co_await usableKey();
            if (!key) {
                m_state.needsPassphrase = true;
                refusal = kPaused;
            }
        }
        if (key) {
            const BackupRunRecord record = co_await exportSealedBackup(folder, std::move(*key));
            key.reset(); // held only while the run lasts
            prefs.lastBackupAt = m_ctx.clock.nowSecs();
            prefs.lastBackupSummary = backupSummary(record);
            m_state.error.reset();
            m_ctx.savePrefs();
            co_await crypto::awaitBackground(pruneInBackground(m_ctx, folder));
        }
    } catch (const crypto::KeychainError& e) {
        // The keyring's own words name D-Bus objects and sessions: the row says what to do, the log keeps them.
        platform::appendSyncLog(QStringLiteral("backup: ") + QString::fromUtf8(e.what()), QStringLiteral("failure"));
        refusal = kFailedPrefix + crypto::keyringAdvice(e.cause());
    } catch (const BackupIoError& e) {
        if (e.diskFull()) {
            // A short write leaves the file's own text unknown: the row says what happened, the log keeps the detail.
            platform::appendSyncLog(QStringLiteral("backup: ") + QString::fromUtf8(e.what()),
                                    QStringLiteral("failure"));
            refusal = kFailedPrefix + kDiskFull;
        } else {
            refusal = kFailedPrefix + QString::fromUtf8(e.what());
        }
    } catch (const std::exception& e) {
        refusal = kFailedPrefix + QString::fromUtf8(e.what());
    }
    if (refusal) m_state.error = refusal;
    m_ctx.notify();
    m_state.running = false;
    co_return refusal;
}

void BackupService::_pruneBackups(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) return;
    // Links are left alone whatever their name: deleting through one could reach anything.
    QStringList backups;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink() || !entry.isFile()) continue;
        if (isBackupFileName(entry.fileName())) backups.append(entry.absoluteFilePath());
        // A backup left unfinished by a crash or a kill, as large as a backup. Runs are single flight and
        // pruning comes after the run's own rename, so no partial file here is still being written.
        if (isPartialBackupFileName(entry.fileName())) QFile::remove(entry.absoluteFilePath());
    }
    std::sort(backups.begin(), backups.end(), std::greater<>());
    for (qsizetype i = kKeptBackups; i < backups.size(); ++i)
        QFile::remove(backups[i]);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!entry.isSymLink() && isOldBackupFolderName(entry.fileName()))
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

// ---- Sealed backups ----

QCoro::Task<BackupRunRecord> BackupService::exportSealedBackup(QString folder, SecretBytes key) {
    store::StoreReader* reader = m_ctx.reader();
    if (!reader) throw ImportError(ImportError::kNotLoaded);
    const qint64 nowMs = m_ctx.clock.nowMs();
    const QString at = isoUtc(QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC));
    const QString device = m_ctx.deviceLabel();
    BackupRunRecord record{.path = folder + u'/' + backupFileName(QDateTime::fromMSecsSinceEpoch(nowMs))};

    // The manifest, and each blob once in the order its first item names it.
    VaultJsonWriter manifest(at, device, m_ctx.largestManifestText);
    QList<std::pair<QString, QString>> blobs; // key, file
    QSet<QString> found;
    ItemPages pages = co_await ItemPages::start(*reader);
    while (!pages.done()) {
        const QList<Tesra> page = co_await pages.next();
        manifest = co_await crypto::awaitBackground(appendInBackground(std::move(manifest), page, true));
        for (const Tesra& item : page) {
            if (!item.blobKey || found.contains(*item.blobKey)) continue;
            if (const auto file = m_ctx.blobs.pathIfExists(item.blobKey)) {
                found.insert(*item.blobKey);
                blobs.append({*item.blobKey, *file});
            } else {
                ++record.skippedBlobs;
            }
        }
        co_await yieldToLoop();
    }
    record.items = manifest.count();
    record.blobs = int(blobs.size());

    // Written under a name outside the backup pattern and renamed only once complete: a crash or a failure
    // never leaves a partial file that pruning would count as the newest backup, nor replaces a good one.
    const QString partial = record.path + kPartialSuffix.toString();
    const json::Object header{{QStringLiteral("v"), 1},
                              {QStringLiteral("created_at"), at},
                              {QStringLiteral("device"), device},
                              {QStringLiteral("wrap"), m_ctx.prefs.backupWrap.value_or(json::Object())}};
    std::optional<crypto::BackupFileWriter> writer;
    std::exception_ptr failure;
    try {
        writer.emplace(co_await crypto::BackupFileWriter::create(m_ctx.openSink(partial), std::move(key), header));
        co_await writer->writeManifestJson(co_await crypto::awaitBackground(finishInBackground(std::move(manifest))));
        // Each blob is read and sealed on a worker, one at a time; every step hands the UI loop a turn.
        for (const std::pair<QString, QString>& blob : blobs) {
            QByteArray plain = co_await crypto::awaitBackground(readInBackground(blob.second));
            co_await writer->writeBlob(blob.first, std::move(plain));
        }
        co_await writer->close();
        co_await crypto::awaitBackground(renameInBackground(m_ctx, partial, record.path));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        writer.reset();
        co_await crypto::awaitBackground(removeInBackground(m_ctx, partial));
        std::rethrow_exception(failure);
    }
    co_return record;
}

QCoro::Task<ImportRecord> BackupService::importSealedBackup(QString path, QString passphrase, Progress progress) {
    if (!m_ctx.store()) throw ImportError(ImportError::kNotLoaded);
    const Ongoing ongoing(*this);
    if (m_stop->load()) throw ImportStopped();
    crypto::BackupFileReader reader = co_await crypto::BackupFileReader::open(std::move(path), std::move(passphrase));
    std::exception_ptr failure;
    ImportRecord record;
    try {
        const json::Object& manifest = reader.manifest();
        const json::Value* version = manifest.find(QStringLiteral("version"));
        const json::Value* items = manifest.find(QStringLiteral("items"));
        if (!version || !version->isNumber() || version->toDouble() != 1 || !items || !items->isArray())
            throw BackupFormatException(BackupFormatException::kNoReadableVault);
        SealedBlobSource source(reader, m_ctx.blobs);
        record = co_await importEntries(items->toArray(), source, progress);
        m_ctx.afterImport();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await reader.close();
    } catch (const std::exception&) {
        // Nothing was written through the reader; a failed close loses nothing.
    }
    if (failure) std::rethrow_exception(failure);
    co_return record;
}

// ---- Vault exports ----

QCoro::Task<VaultExportRecord> BackupService::exportVault(QString folder, bool includeSecrets, Progress progress) {
    store::StoreReader* reader = m_ctx.reader();
    if (!reader) throw ImportError(ImportError::kNotLoaded);
    const qint64 nowMs = m_ctx.clock.nowMs();
    VaultExportRecord record{.path = folder + u'/' + exportFolderName(QDateTime::fromMSecsSinceEpoch(nowMs))};
    const QString blobFolder = record.path + QStringLiteral("/blobs");
    makePrivateFolder(record.path);
    makePrivateFolder(blobFolder);

    VaultJsonWriter vault(isoUtc(QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC)), m_ctx.deviceLabel());
    QSet<QString> copied;
    ItemPages pages = co_await ItemPages::start(*reader);
    const int total = pages.total();
    int done = 0;
    while (!pages.done()) {
        const QList<Tesra> page = co_await pages.next();
        vault = co_await crypto::awaitBackground(appendInBackground(std::move(vault), page, includeSecrets));
        for (const Tesra& item : page) {
            if (!item.isSecret() || includeSecrets) {
                const auto file = m_ctx.blobs.pathIfExists(item.blobKey);
                if (file && !copied.contains(*item.blobKey)) {
                    co_await crypto::awaitBackground(copyInBackground(*file, blobFolder + u'/' + *item.blobKey));
                    copied.insert(*item.blobKey);
                }
            }
            if (++done % kExportProgressEvery == 0) {
                if (progress) progress(done, total);
                co_await yieldToLoop();
            }
        }
    }
    record.items = vault.count();
    record.blobs = int(copied.size());
    const QByteArray text = co_await crypto::awaitBackground(finishInBackground(std::move(vault)));
    co_await crypto::awaitBackground(writeInBackground(record.path + QStringLiteral("/vault.json"), text));
    if (progress) progress(total, total);
    co_return record;
}

QCoro::Task<ImportRecord> BackupService::importVault(QString folder, Progress progress) {
    if (!m_ctx.store()) throw ImportError(ImportError::kNotLoaded);
    const Ongoing ongoing(*this);
    if (m_stop->load()) throw ImportStopped();
    const QString jsonPath = folder + QStringLiteral("/vault.json");
    if (!QFileInfo(jsonPath).isFile()) throw ImportError(ImportError::kNoVaultJson);
    std::optional<json::Value> parsed = co_await crypto::awaitBackground(parseInBackground(jsonPath));
    if (!parsed || !parsed->isObject()) throw ImportError(ImportError::kUnreadable);
    const json::Object& vault = parsed->toObject();
    const json::Value* version = vault.find(QStringLiteral("version"));
    const json::Value* items = vault.find(QStringLiteral("items"));
    const double number = version && version->isNumber() ? version->toDouble() : 0;
    if (number > 1) throw ImportError(ImportError::kNewerVersion);
    if (!version || !version->isNumber() || number != 1 || !items || !items->isArray())
        throw ImportError(ImportError::kNotAnExport);
    ExportBlobSource source(folder + QStringLiteral("/blobs"), m_ctx.blobs);
    ImportRecord record = co_await importEntries(items->toArray(), source, progress);
    co_await crypto::awaitBackground(releaseInBackground(std::move(parsed)));
    m_ctx.afterImport();
    co_return record;
}

} // namespace tesra::backup
