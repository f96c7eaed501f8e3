/*
 * Applies changes of the AI preferences and looks after the sidecar's models and the vectors made
 * with them. A setter informs the sidecar or host where needed, changes the shared Preferences and
 * calls commit(), which saves before it notifies. At start the sidecar is attached first;
 * prepareSidecar() then prunes and, with enrichment on, starts the warm-up and loads the tag
 * vectors. Two flags keep a model removal and a tag-vector refresh from overlapping with
 * themselves.
 */
#include "data/ai/ai_settings.h"

#include "data/ai/ai_settings_host.h"
#include "data/ai/kestle_locator.h"
#include "data/ai/kestle_sidecar.h"
#include "data/ai/models_folder.h"
#include "data/ai/tag_vectors_file.h"
#include "util/time/timer_source.h"

#include <QLoggingCategory>

namespace tesra::ai {
namespace {
Q_LOGGING_CATEGORY(lcAi, "tesra.ai")
} // namespace

AiSettings::AiSettings(prefs::Preferences& prefs, AiSettingsHost& host, QString dataDir, TimerSource& timers)
    : m_prefs(prefs), m_host(host), m_dataDir(std::move(dataDir)), m_timers(timers) {}

AiSettings::~AiSettings() { m_lifetime.end(); }

void AiSettings::attachSidecar(std::unique_ptr<KestleSidecar> sidecar) {
    m_sidecar = std::move(sidecar);
    // Without a sidecar the setters still store their values, and a sidecar attached later
    // receives them here.
    if (!m_sidecar) return;
    m_sidecar->setLabelAll(m_prefs.describeItems);
    m_sidecar->setSpeed(prefs::sidecarWord(m_prefs.analysisSpeed));
}

QCoro::Task<void> AiSettings::startAtLoad(KestleLocator locator) {
    attachLocated(locator);
    co_await prepareSidecar();
}

void AiSettings::attachLocated(const KestleLocator& locator) {
    if (const std::optional<QString> path = locator.locate()) {
        attachSidecar(std::make_unique<KestleSidecar>(*path, m_timers));
    }
}

QCoro::Task<void> AiSettings::prepareSidecar() {
    // Runs before the enrichment test, so retired models are pruned even while enrichment is off.
    co_await pruneRetiredModels();
    if (!m_prefs.mlEnrich || !m_sidecar) co_return;
    warmUpAndNoteModel(); // not awaited: the first search may wait for it, the start must not
    co_await loadTagVectors();
}

QCoro::Task<void> AiSettings::warmUpAndNoteModel() {
    co_await m_sidecar->warmUp();
    noteVectorModel(m_sidecar->model());
}

void AiSettings::commit() {
    m_host.savePrefs();
    m_host.notifyChanged();
}

void AiSettings::setMlEnrich(bool on) {
    m_prefs.mlEnrich = on;
    commit();
    // Told last, when the new value is already saved and announced.
    m_host.setEnrichmentRunning(on);
}

void AiSettings::setDescribeItems(bool on) {
    if (m_sidecar) {
        // The new value is handed over before the server is stopped, so that it is in place for
        // the next start.
        m_sidecar->setLabelAll(on);
        m_sidecar->stopServer();
    }
    m_prefs.describeItems = on;
    commit();
}

void AiSettings::setAnalysisSpeed(prefs::AnalysisSpeed speed) {
    // The embed server keeps its speed until it next starts; only classification restarts now.
    if (m_sidecar) {
        m_sidecar->setSpeed(prefs::sidecarWord(speed));
        m_sidecar->stopServer();
    }
    m_prefs.analysisSpeed = speed;
    commit();
}

void AiSettings::setAiContext(bool on) {
    // Cleared before commit(), so the contexts are already gone when the change is announced.
    if (!on) m_host.clearCopyContexts();
    m_prefs.aiContext = on;
    commit();
}

// This setter and the four after it only store the value; the sidecar is not told. aiEmbeddings,
// for example, is read by kestleStatus() on demand.
void AiSettings::setDescribeEverything(bool on) {
    m_prefs.describeEverything = on;
    commit();
}

void AiSettings::setAiOcr(bool on) {
    m_prefs.aiOcr = on;
    commit();
}

void AiSettings::setAiImageTags(bool on) {
    m_prefs.aiImageTags = on;
    commit();
}

void AiSettings::setAiEmbeddings(bool on) {
    m_prefs.aiEmbeddings = on;
    commit();
}

void AiSettings::setPersonalRank(bool on) {
    m_prefs.personalRank = on;
    commit();
}

bool AiSettings::aiCapable() const { return m_prefs.mlEnrich && m_sidecar && m_sidecar->modelsReady(); }

// The first match wins, so the order is the precedence: with enrichment off a running download is
// not reported, and a download hides whether models are ready. With enrichment on, no download,
// models ready and aiEmbeddings off, the answer is keywordOnly.
KestleStatus AiSettings::kestleStatus() const {
    if (!m_sidecar) return KestleStatus::unavailable;
    if (!m_prefs.mlEnrich) return KestleStatus::off;
    if (m_host.downloadingModels()) return KestleStatus::downloading;
    if (!m_sidecar->modelsReady()) return KestleStatus::stageA;
    return m_prefs.aiEmbeddings ? KestleStatus::ready : KestleStatus::keywordOnly;
}

QCoro::Task<std::optional<QString>> AiSettings::modelsFolderPath() {
    // Without a sidecar nothing is cached, so a call after one is attached still asks for the
    // path.
    if (!m_modelsPath && m_sidecar) m_modelsPath = co_await m_sidecar->modelsPath();
    // A copy: co_return of a non-const member would move it out (QCoro's return_value takes U&& and moves).
    const std::optional<QString> path = m_modelsPath;
    co_return path;
}

QCoro::Task<qint64> AiSettings::modelsBytes() {
    const std::optional<QString> path = co_await modelsFolderPath();
    co_return path ? ModelsFolder(*path).bytes() : 0;
}

QCoro::Task<qint64> AiSettings::removeModels() {
    if (!m_sidecar || m_prefs.mlEnrich || m_host.downloadingModels() || m_removingModels) co_return 0;
    // Set before the first await, so a second call during the removal returns 0 instead of
    // emptying the folder again.
    m_removingModels = true;
    m_host.notifyChanged();
    // However the removal ends, the settings window must offer it again.
    qint64 freed = 0;
    try {
        freed = co_await emptyModelsFolder();
    } catch (...) {
        m_removingModels = false;
        m_host.notifyChanged();
        throw;
    }
    m_removingModels = false;
    m_host.notifyChanged();
    co_return freed;
}

QCoro::Task<qint64> AiSettings::emptyModelsFolder() {
    const std::optional<QString> path = co_await modelsFolderPath();
    if (!path) co_return 0;
    const ModelsFolder folder(*path);
    // An environment variable that is set but empty counts as set here.
    if (!folder.isSafeToEmpty(qEnvironmentVariableIsSet(kKestleHomeVariable))) {
        qCWarning(lcAi) << "not removing models from" << *path;
        co_return 0;
    }
    // The order matters: servers are stopped, given 250 ms, and only then is the folder emptied;
    // the sidecar checks its models last, after the deletion.
    m_sidecar->dispose();
    const Lifetime::Watch alive = m_lifetime.watch();
    co_await m_timers.sleep(kServerSettle);
    co_await alive;
    const qint64 freed = folder.empty();
    (void)co_await m_sidecar->checkModels();
    co_return freed;
}

QCoro::Task<void> AiSettings::pruneRetiredModels() {
    // The 1 here and the 1 assigned below belong together: raising only this one would prune at
    // every start. The number is recorded after the sidecar has answered, so a start without a
    // sidecar leaves the pruning for a later one.
    if (m_prefs.modelsPrunedGen >= 1 || !m_sidecar) co_return;
    const qint64 freed = co_await m_sidecar->pruneModels();
    m_prefs.modelsPrunedGen = 1;
    m_host.savePrefs();
    if (freed > 0) {
        qCDebug(lcAi).noquote() << "pruned" << QString::number(double(freed) / 1'000'000.0, 'f', 1)
                                << "MB of retired models";
    }
}

void AiSettings::noteVectorModel(const std::optional<QString>& model) {
    if (!model || model->isEmpty()) return;
    if (m_prefs.vectorModel != *model) {
        std::optional<QString> previous = m_prefs.vectorModel;
        // Unnamed but existing vectors count as made by the legacy model. If the new model is the
        // legacy one, its name is just recorded; if it is another, the vectors are cleared. With
        // neither a recorded name nor cached vectors, previous stays empty and nothing is cleared.
        if (!previous && m_host.hasCachedVectors()) previous = QString::fromLatin1(kLegacyVectorModel);
        m_prefs.vectorModel = *model;
        m_host.savePrefs();
        if (previous && *previous != *model) {
            m_host.clearAllVectors();
            qCDebug(lcAi).noquote() << "embedding model changed (" + *previous + " -> " + *model +
                                           "): rebuilding vectors";
            m_host.notifyChanged();
        }
    }
    // Tag vectors carry their own model version, so they are compared even when vectorModel
    // already matched.
    if (m_tagVectors.modelVersion && *m_tagVectors.modelVersion != *model) refreshTagVectorsInBackground();
}

QCoro::Task<void> AiSettings::loadTagVectors() {
    const std::optional<json::Object> stored = TagVectorsFile(m_dataDir).read();
    // Used before its age is judged, so outdated tag vectors remain available while the refresh
    // runs or if it gets no answer.
    if (stored) parseTagVectors(*stored);
    // With no recorded model any file version is accepted; once one is recorded, a file without a
    // version counts as outdated.
    const bool current = !m_prefs.vectorModel || m_prefs.vectorModel == m_tagVectors.modelVersion;
    if (stored && !m_tagVectors.isEmpty() && current) co_return;
    if (m_tagVectorsRefreshing) co_return;
    m_tagVectorsRefreshing = true;
    co_await refreshOnce();
}

QCoro::Task<void> AiSettings::refreshTagVectors() {
    if (!m_sidecar) co_return;
    const std::optional<json::Object> answer = co_await m_sidecar->tagVectors();
    if (!answer) co_return;
    // A failed write costs only a sidecar call at the next start; the answer is used either way.
    (void)TagVectorsFile(m_dataDir).write(*answer);
    parseTagVectors(*answer);
}

void AiSettings::refreshTagVectorsInBackground() {
    if (m_tagVectorsRefreshing) return;
    // Set before the call, because a task runs at once until it first suspends: without a sidecar
    // refreshOnce() finishes within the call, and a flag set afterwards would never be cleared.
    m_tagVectorsRefreshing = true;
    refreshOnce();
}

QCoro::Task<void> AiSettings::refreshOnce() {
    co_await refreshTagVectors();
    m_tagVectorsRefreshing = false;
}

} // namespace tesra::ai
