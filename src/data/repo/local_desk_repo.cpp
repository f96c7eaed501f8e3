#include "data/repo/local_desk_repo.h"

#include "crypto/keychain/secure_key_store.h"
#include "data/backup/backup_service.h"
#include "data/repo/blobs/blob_downloads.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/demo/demo_seed.h"
#include "data/repo/edit/item_editor.h"
#include "data/repo/enrich/enrichment.h"
#include "data/repo/output/output_parts.h"
#include "data/repo/parts/editor_answers.h"
#include "data/repo/parts/engine_sync_status.h"
#include "data/repo/results/embedder.h"
#include "data/repo/results/hybrid_ranker.h"
#include "data/repo/results/result_window.h"
#include "data/repo/results/store_readers.h"
#include "data/repo/retention/history_retention.h"
#include "data/search/search_tuning.h"
#include "data/store/tesra_db.h"
#include "data/store/vectors/vector_store.h"
#include "data/sync/api/api_client.h"
#include "data/sync/engine/sync_engine.h"
#include "data/tagging/heuristic_tags.h"
#include "platform/log/app_log.h"
#include "platform/log/error_guard.h"
#include "platform/system/app_activation.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>

namespace tesra::repo {

using namespace std::chrono_literals;

namespace {
Q_LOGGING_CATEGORY(lcRepo, "tesra.repo")

// The app shell installs its hooks when its state starts: an unset one is skipped.
void callHook(const std::function<void()>& hook) {
    if (hook) hook();
}
} // namespace

LocalDeskRepo::LocalDeskRepo(LocalDeskRepoDeps deps, QObject* parent)
    : TesraRepo(parent), m_deps(std::move(deps)),
      m_settings(m_prefs, m_deps.dataDir + QStringLiteral("/prefs.json"), *m_deps.host,
                 {
                     .notify = [this] { notifyListeners(); },
                     .hotkeysChanged = [this] { callHook(onHotkeysChanged); },
                     .trayChanged = [this] { callHook(onTrayChanged); },
                     .appearanceChanged = [this] { callHook(onAppearanceChanged); },
                     .pasteStackOff = [this] { m_output->stack().clear(); },
                     .secretClearingOff = [this] { m_output->pasteboard().cancelScrub(); },
                     .retentionChanged = [this] { enforceRetention(); },
                     .autoVaultOn = [this] { m_editor->promoteAllExisting(); },
                     .remindersChanged = [this](bool on) { m_output->reminders().follow(on); },
                 }),
      m_tuning(std::make_unique<search::SearchTuning>(m_deps.dataDir)),
      m_blobs(m_deps.dataDir + QStringLiteral("/blobs")) {
    Q_ASSERT(m_deps.host && m_deps.clock && m_deps.timers);
    m_ai = std::make_unique<ai::AiSettings>(m_prefs, m_hosts, m_deps.dataDir, *m_deps.timers);
    createResults();
    createOutput();
    m_retention = std::make_unique<HistoryRetention>([this] { return m_db.get(); }, m_prefs, *m_deps.clock);
    createWriters();
    if (!m_deps.network) {
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        m_deps.network = m_ownNetwork.get();
    }
    if (!m_deps.keyStore) {
        m_ownKeyStore = crypto::SecureKeyStore::forPlatform();
        m_deps.keyStore = m_ownKeyStore.get();
    }
    createBackups();
    m_api = std::make_unique<sync::ApiClient>(*m_deps.network, *m_deps.timers, *m_deps.clock);
    createBlobUpkeep();
    createAccounts();
    m_sync = std::make_unique<sync::SyncEngine>(sync::SyncContext{
        .dataDir = m_deps.dataDir,
        .clock = *m_deps.clock,
        .timers = *m_deps.timers,
        .api = *m_api,
        .blobs = m_blobs,
        .log = m_deps.log ? *m_deps.log : platform::AppLog::process(),
        .host = m_hosts,
        .refresher = m_accounts->refresher(),
    });
    m_syncStatus = std::make_unique<EngineSyncStatus>(*m_sync);
    m_accountsAttached = m_accounts->attach(*m_sync, [this](Tesra item) { return blobBytes(std::move(item)); });
}

LocalDeskRepo::~LocalDeskRepo() {
    // An orderly end. Nothing still pending (a sidecar reply, a download, a host call) resumes into the
    // repository, enrichment stops, and a secret waiting to be scrubbed from the pasteboard is cleared now
    // rather than left there. The sidecar's servers and commands, the downloads, the claims and the timers
    // then stop with the collaborators that own them, none of which resumes its own waits either.
    m_lifetime.end();
    if (m_enrichment) m_enrichment->cycle().stop();
    if (m_output) m_output->pasteboard().runPendingScrub();
}

QCoro::Task<void> LocalDeskRepo::load() {
    // 1. Preferences; an upgrade that changed values is written back at once.
    m_legacyMergeOfferCount = m_settings.load();
    // 2. Search tuning.
    m_tuning->load();
    if (m_tuning->isEnabled()) {
        connect(m_tuning.get(), &search::SearchTuning::changed, this, [this] { m_results->retune(); });
    }
    // 3. Application version, for the request headers.
    if (m_deps.appVersion) m_appVersion = m_deps.appVersion();
    // 4. Blobs the server already holds.
    m_sync->loadUploaded();
    // 5. The store; a failure here ends load.
    m_db = std::make_unique<store::TesraDb>(store::TesraDb::open(pathOf(QStringLiteral("tesras.db"))));
    m_db->onIndexRebuilt([this] {
        // Searches that fell back to substring matching find by words again.
        refreshWindow();
        notifyListeners();
        if (onSearchIndexRebuilt) onSearchIndexRebuilt();
    });
    try {
        // 6. Launch at login follows the preference, only once the store opened: a start that fails changes
        // nothing outside the data folder, so it does not come back at the next login.
        co_await m_settings.followLaunchAtLogin();
        // 7. Legacy data.
        migrateLegacyJson();
        migrateLegacyHoldback();
        refreshHeldCount();
        createEnrichment();
        // 8. Every stored vector into memory.
        m_vectorIndex.load(store::VectorStore(*m_db).allVectors());
        // 9. The result window.
        {
            const Lifetime::Watch alive = m_lifetime.watch();
            co_await m_results->reload();
            co_await alive;
        }
    } catch (...) {
        // A start refused on what it read of the store (a damaged page) tells the user nothing in the folder was
        // changed: the store's connections close now, not when the process ends, and the write-ahead log and
        // shared-memory files their opening made go with them. The reader's read-only connection first: the last
        // connection to close removes those files, and a read-only one cannot.
        m_enrichment.reset();
        const std::unique_ptr<store::TesraDb> closing = std::move(m_db);
        (void)m_readers->current();
        throw;
    }
    // 10-12. The AI sidecar and enrichment. What the sidecar is asked at start (retired models, the embed
    // server's warm-up, tag vectors) runs on its own: nothing the window waits for depends on the sidecar.
    m_ai->attachLocated(m_deps.kestle.value_or(ai::KestleLocator::forRunningApp()));
    if (m_ai->sidecar()) (void)platform::guarded(m_ai->prepareSidecar(), QStringLiteral("AI sidecar"));
    if (m_prefs.mlEnrich && m_ai->sidecar()) m_enrichment->cycle().start();
    // 13. Work that must not delay the first frame.
    scheduleDelayedWork();
}

void LocalDeskRepo::scheduleDelayedWork() {
    tagging::warmUpInBackground();
    // On the next turn, after the first frame: the first copy then costs what every later one does.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_db) m_db->warmWrites();
        },
        Qt::QueuedConnection);
    m_output->reminders().startAfterLoad();
    m_enrichment->documents().scheduleBacklogPass(3s);
    m_backups->startSchedule();
}

void LocalDeskRepo::migrateLegacyJson() {
    const QString path = pathOf(QString::fromLatin1(kLegacyItemFile));
    if (!QFile::exists(path) || !m_db->isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const auto decoded = json::tryParse(file.readAll());
    file.close();
    if (!decoded || !decoded->isArray()) return;
    int skipped = 0;
    for (const json::Value& element : decoded->toArray()) {
        // One unreadable element must not cost the user the rest of their history.
        try {
            if (!element.isObject()) throw json::TypeError("not an object");
            const models::Tesra item = models::Tesra::fromJson(element.toObject());
            const bool haveBlob = m_blobs.pathIfExists(item.blobKey).has_value();
            m_db->upsert(item, haveBlob, false);
        } catch (const std::exception& e) {
            ++skipped;
            qCWarning(lcRepo) << "legacy item skipped:" << e.what();
        }
    }
    if (skipped > 0) qCWarning(lcRepo) << skipped << "legacy items could not be read";
    QFile::rename(path, path + QStringLiteral(".imported"));
}

void LocalDeskRepo::migrateLegacyHoldback() {
    const qint64 count = m_legacyMergeOfferCount;
    m_legacyMergeOfferCount = 0;
    if (count <= 0 || m_db->countHeld() > 0) return;
    m_db->holdOldest(int(std::min<qint64>(count, std::numeric_limits<int>::max())));
    m_settings.save();
}

int LocalDeskRepo::refreshHeldCount() {
    m_heldCount = m_db ? m_db->countHeld() : 0;
    return m_heldCount;
}

bool LocalDeskRepo::isEmpty() const { return !m_db || m_db->isEmpty(); }

int LocalDeskRepo::vectorBacklog() const { return m_enrichment ? m_enrichment->cycle().vectorBacklog() : 0; }

int LocalDeskRepo::enrichBacklog() const { return m_enrichment ? m_enrichment->cycle().enrichBacklog() : 0; }

void LocalDeskRepo::clearPersonalMemory() {
    if (m_db) m_db->clearPersonalMemory();
    notifyListeners();
}

QString LocalDeskRepo::deviceLabel() const {
    const QString named = m_prefs.deviceName.trimmed();
    if (!named.isEmpty()) return named;
    if (m_deps.computerName) {
        if (const auto computer = m_deps.computerName()) return *computer;
    }
    const QString host = m_deps.hostName ? m_deps.hostName() : QString();
    return host.isEmpty() ? QStringLiteral("This PC") : host;
}

std::optional<sync::AccountInfo> LocalDeskRepo::account() const {
    if (auto server = m_sync->accountInfo()) return server;
    if (!m_db) return std::nullopt;
    const auto summary = m_db->localAggregate();
    return sync::AccountInfo{.storageUsed = summary.bytes, .vaultCount = summary.kept, .historyCount = 0};
}

int LocalDeskRepo::mergeOfferCount() const { return m_prefs.mergeOfferDismissed ? 0 : m_heldCount; }

void LocalDeskRepo::createWriters() {
    const ItemParts parts{
        .store = [this] { return m_db.get(); },
        .prefs = m_prefs,
        .blobs = m_blobs,
        .clock = *m_deps.clock,
        .deviceLabel = [this] { return deviceLabel(); },
        .queuePushes = [this] { return queueFlag(); },
    };
    createCapture(parts);
    createEditor(parts);
    m_demo = std::make_unique<DemoSeed>(DemoSeedContext{
        .store = [this] { return m_db.get(); },
        .captureText = [this](const QString& text) { m_capture->captureText(text); },
        .refresh = [this] { refreshWindow(); },
        .notify = [this] { notifyListeners(); },
    });
}

void LocalDeskRepo::createEnrichment() {
    const EnrichmentDeps deps{m_hosts,       m_hosts, *m_db,         *m_ai,          m_prefs,
                              m_vectorIndex, m_blobs, *m_deps.clock, *m_deps.timers, *m_deps.network};
    m_enrichment = std::make_unique<Enrichment>(deps, *m_api, m_lifetime.watch());
}

void LocalDeskRepo::createBackups() {
    m_backups = std::make_unique<backup::BackupService>(backup::BackupContext{
        .store = [this] { return m_db.get(); },
        .reader = [this] { return m_readers->current(); },
        .prefs = m_prefs,
        .savePrefs = [this] { m_settings.save(); },
        .blobs = m_blobs,
        .keys = *m_deps.keyStore,
        .clock = *m_deps.clock,
        .timers = *m_deps.timers,
        .notify = [this] { notifyListeners(); },
        .deviceLabel = [this] { return deviceLabel(); },
        .queuePushes = [this] { return queueFlag(); },
        .afterImport =
            [this] {
                refreshWindow();
                notifyListeners();
                kickSync();
                if (m_enrichment) m_enrichment->documents().scheduleBacklogPass(2s);
            },
    });
}

bool LocalDeskRepo::modelsDownloading() const { return m_enrichment && m_enrichment->cycle().downloadingModels(); }

QSet<QString> LocalDeskRepo::analyzingUids() const {
    return m_enrichment ? m_enrichment->cycle().analyzingUids() : QSet<QString>();
}

QSet<QString> LocalDeskRepo::provisionalTags() const {
    return m_enrichment ? m_enrichment->analysis().provisionalTags() : QSet<QString>();
}

// ScreenPreferences: each answered by the preference part.
qint64 LocalDeskRepo::maxItemBytes() const { return m_preferenceAnswers.maxItemBytes(); }
std::optional<QString> LocalDeskRepo::saveDir() const { return m_preferenceAnswers.saveDir(); }
bool LocalDeskRepo::reminders() const { return m_preferenceAnswers.reminders(); }
bool LocalDeskRepo::pasteStackOn() const { return m_preferenceAnswers.pasteStackOn(); }
bool LocalDeskRepo::promotionSound() const { return m_preferenceAnswers.promotionSound(); }
bool LocalDeskRepo::multiCombine() const { return m_preferenceAnswers.multiCombine(); }
QString LocalDeskRepo::keepHotkeyLabel() const { return m_preferenceAnswers.keepHotkeyLabel(); }
bool LocalDeskRepo::coachMarksSeen() const { return m_preferenceAnswers.coachMarksSeen(); }
QCoro::Task<void> LocalDeskRepo::markCoachMarksSeen() { return m_preferenceAnswers.markCoachMarksSeen(); }
bool LocalDeskRepo::keepHintShown() const { return m_preferenceAnswers.keepHintShown(); }
QCoro::Task<void> LocalDeskRepo::markKeepHintShown() { return m_preferenceAnswers.markKeepHintShown(); }
bool LocalDeskRepo::secondVaultNoticeDismissed() const { return m_preferenceAnswers.secondVaultNoticeDismissed(); }
QCoro::Task<void> LocalDeskRepo::markSecondVaultNoticeDismissed() {
    return m_preferenceAnswers.markSecondVaultNoticeDismissed();
}
bool LocalDeskRepo::addPhoneNudgeShown() const { return m_preferenceAnswers.addPhoneNudgeShown(); }
QCoro::Task<void> LocalDeskRepo::markAddPhoneNudgeShown() { return m_preferenceAnswers.markAddPhoneNudgeShown(); }
qint64 LocalDeskRepo::syncNudgeSnoozedUntil() const { return m_preferenceAnswers.syncNudgeSnoozedUntil(); }
QCoro::Task<void> LocalDeskRepo::snoozeSyncNudge(qint64 untilSecs) {
    return m_preferenceAnswers.snoozeSyncNudge(untilSecs);
}

} // namespace tesra::repo
