/*
 * Runs the periodic enrichment cycle. runCycle guards one pass with m_busy and calls finish on
 * success and on error alike, so unused claims and the progress set do not outlive the pass.
 * Inside, order matters: models are checked first because their readiness sets the level, sideways
 * photos are reset before due items are counted, claims are settled before analysis, and vectors
 * are backfilled last. Model downloads run beside the cycles, held back by m_downloadingModels and
 * a growing wait.
 */
#include "data/repo/enrich/enrichment_cycle.h"

#include "data/ai/ai_settings.h"
#include "data/ai/kestle_sidecar.h"
#include "data/blobs/blob_folder.h"
#include "data/prefs/preferences.h"
#include "data/repo/enrich/ai_work_claims.h"
#include "data/repo/enrich/enrichment_host.h"
#include "data/repo/enrich/item_analysis.h"
#include "platform/log/error_guard.h"
#include "util/files/jpeg_exif_orientation.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>

namespace tesra::repo {

namespace {

Q_LOGGING_CATEGORY(lcEnrich, "tesra.repo.enrich")

constexpr int kKeywordLevel = 1;
constexpr int kTextLevel = 3;
constexpr int kPhotoLevel = 4;

} // namespace

EnrichmentCycle::EnrichmentCycle(const EnrichmentDeps& deps, ItemAnalysis& analysis, AiWorkClaims& claims)
    : m_d(deps), m_analysis(analysis), m_claims(claims), m_levels(deps.db), m_vectorStore(deps.db) {}

EnrichmentCycle::~EnrichmentCycle() = default;

void EnrichmentCycle::start() {
    m_timer = m_d.timers.repeating(kInterval,
                                   [this] { (void)platform::guarded(runCycle(), QStringLiteral("enrichment cycle")); });
}

void EnrichmentCycle::stop() { m_timer.reset(); }

bool EnrichmentCycle::running() const { return m_timer && m_timer->isActive(); }

std::chrono::minutes EnrichmentCycle::modelCheckDelay(int failures) {
    // 0 or 1 failures give exponent 0 and 1 minute, 4 failures give 8 minutes. From 7 on the
    // exponent stays at 6, and the resulting 64 is clamped to 60.
    const int exponent = std::min(6, std::max(0, failures - 1));
    return std::chrono::minutes(std::clamp(1 << exponent, 1, 60));
}

bool EnrichmentCycle::wantsModels(const ai::KestleSidecar& sidecar) const {
    return !sidecar.modelsReady() || (m_d.prefs.describeItems && !sidecar.labelModelsReady());
}

QCoro::Task<void> EnrichmentCycle::runCycle() {
    if (m_d.host.voiceBusy() || m_busy || !m_d.prefs.mlEnrich) co_return;
    ai::KestleSidecar* sidecar = m_d.ai.sidecar();
    if (!sidecar) co_return;
    m_busy = true;
    m_claimed.clear();
    try {
        co_await cycle(*sidecar);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void EnrichmentCycle::finish() {
    m_busy = false;
    // The set is emptied before the release starts, so no uid is given back twice. The release is
    // not awaited, because finish also runs inside a catch handler, where co_await is not allowed.
    if (!m_claimed.isEmpty()) (void)m_claims.release(std::exchange(m_claimed, {}));
    if (!m_analyzingUids.isEmpty()) {
        m_analyzingUids.clear();
        m_d.host.notifyChanged();
    }
}

QCoro::Task<void> EnrichmentCycle::checkModels(ai::KestleSidecar& sidecar) {
    if (m_downloadingModels || m_d.clock.nowMs() < m_nextModelCheckAtMs || !wantsModels(sidecar)) co_return;
    (void)co_await sidecar.checkModels();
    // Asked again after the check, which may have changed what the sidecar reports as ready; a
    // download starts only if something is still wanted.
    if (!wantsModels(sidecar)) co_return;
    // Set before the download starts, so that later cycles return at the first test of checkModels
    // instead of starting a second one.
    m_downloadingModels = true;
    m_d.host.notifyChanged();
    (void)platform::guarded(downloadModels(), QStringLiteral("model download"));
}

QCoro::Task<void> EnrichmentCycle::downloadModels() {
    ai::KestleSidecar* sidecar = m_d.ai.sidecar();
    co_await sidecar->downloadModels(m_d.prefs.describeItems);
    m_downloadingModels = false;
    if (!wantsModels(*sidecar)) {
        m_modelDownloadFailures = 0;
        m_nextModelCheckAtMs = 0;
    } else {
        ++m_modelDownloadFailures;
        const auto wait = std::chrono::milliseconds(modelCheckDelay(m_modelDownloadFailures));
        m_nextModelCheckAtMs = m_d.clock.nowMs() + wait.count();
    }
    m_d.host.notifyChanged();
}

QCoro::Task<void> EnrichmentCycle::cycle(ai::KestleSidecar& sidecar) {
    co_await checkModels(sidecar);
    const bool ready = sidecar.modelsReady();
    if (m_d.ai.aiCapable()) rescanRotatedPhotos();
    // Without models, only items due at the keyword level are fetched and analysed.
    const int level = ready ? kTextLevel : kKeywordLevel;

    const int due = m_levels.countNeedingEnrich(level);
    bool changed = due != m_enrichBacklog;
    m_enrichBacklog = due;

    QList<models::Tesra> batch = m_levels.needingEnrich(level);
    if (m_d.ai.aiCapable()) {
        const QSet<QString> granted = co_await m_claims.claim(batch, level);
        // Items that were not granted are dropped from this batch. When AI is not available to
        // this setup, no claims are made and the whole batch is analysed.
        batch.removeIf([&](const models::Tesra& item) { return !granted.contains(item.uid); });
    }
    if (!batch.isEmpty()) {
        for (const models::Tesra& item : batch)
            m_analyzingUids.insert(item.uid);
        m_d.host.notifyChanged();
    }
    if (m_d.ai.aiCapable()) {
        // Every claim is noted before the first analysis, so an error halfway through leaves
        // exactly the unfinished ones for finish to release.
        for (const models::Tesra& item : batch)
            m_claimed.insert(item.uid);
    }

    for (const models::Tesra& item : batch) {
        const int itemLevel = ready && item.kind == models::Kind::photo ? kPhotoLevel : level;
        if (co_await m_analysis.enrichOne(item, itemLevel)) changed = true;
        // Reached whatever enrichOne returned, so a failed analysis uses up its claim too; only a
        // thrown error leaves the claim in the set.
        m_claimed.remove(item.uid);
        if (m_analyzingUids.remove(item.uid)) m_d.host.notifyChanged();
    }

    if (m_analysis.takeAiPushPending()) m_d.host.kickSync();
    // Readiness is asked anew rather than taken from `ready`, since the analyses above may have
    // taken a while.
    if (sidecar.modelsReady() && co_await m_analysis.backfillVectors()) changed = true;

    int vectorBacklog = 0;
    if (sidecar.modelsReady() && m_d.prefs.aiEmbeddings) {
        // Items known to yield no vector would keep the counter above zero for good: 12 lacking
        // vectors with 5 of those show as 7. The lower bound covers the case that the two counts
        // have drifted apart.
        vectorBacklog = std::max(0, m_vectorStore.countNeedingVectors() - int(m_analysis.noVectorCount()));
    }
    if (vectorBacklog != m_vectorBacklog || changed) {
        m_vectorBacklog = vectorBacklog;
        m_d.host.refreshWindow();
        m_d.host.notifyChanged();
    }
}

void EnrichmentCycle::rescanRotatedPhotos() {
    if (m_d.prefs.uprightRescanDone) return;
    int reset = 0;
    for (const store::BlobRow& photo : m_levels.photosReadBetween()) {
        const auto path = m_d.blobs.pathIfExists(photo.blobKey);
        if (!path) continue;
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const auto orientation = files::jpegExifOrientation(file.read(kExifReadBytes));
        // EXIF orientation 1 means upright. Such photos, and those without the tag, keep their
        // level; the others fall back to the keyword level, which makes them due again once models
        // are ready.
        if (orientation && *orientation != 1) {
            m_levels.setEnrichLevel(photo.uid, kKeywordLevel);
            ++reset;
        }
    }
    if (reset > 0) qCDebug(lcEnrich).noquote() << "enrich: re-reading" << reset << "photo(s) stored sideways";
    // Recorded only now: a rescan cut short by an error runs again at the next cycle.
    m_d.prefs.uprightRescanDone = true;
    m_d.host.savePrefs();
}

} // namespace tesra::repo
