#pragma once

#include "data/ai/kestle_status.h"
#include "data/ai/tag_vectors.h"
#include "data/prefs/analysis_speed.h"
#include "data/prefs/preferences.h"
#include "util/coro/lifetime.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tesra {
class TimerSource;
}

namespace tesra::ai {

class AiSettingsHost;
class KestleSidecar;
struct KestleLocator;

// The repository's AI side: owns the sidecar client, keeps it in line with the AI preferences, reports the AI
// status, manages the sidecar's model folder, follows the embedding model and holds the tag vectors.
// Preferences are the repository's; every setter changes one, saves the file and notifies through the host.
class AiSettings {
public:
    // The model of vectors stored before the model name was recorded.
    static constexpr auto kLegacyVectorModel = "embeddinggemma-300m@int8-mrl256";
    // Set: the models folder may lie anywhere, not only inside "tesra-kestle".
    static constexpr auto kKestleHomeVariable = "TESRA_KESTLE_HOME";
    // Time for stopped servers to let go of their model files before those are deleted.
    static constexpr std::chrono::milliseconds kServerSettle{250};

    AiSettings(prefs::Preferences& prefs, AiSettingsHost& host, QString dataDir, TimerSource& timers);
    ~AiSettings();
    AiSettings(const AiSettings&) = delete;
    AiSettings& operator=(const AiSettings&) = delete;

    // Adopts the located client (none: no sidecar) and hands it the caption and speed preferences.
    void attachSidecar(std::unique_ptr<KestleSidecar> sidecar);
    [[nodiscard]] KestleSidecar* sidecar() const { return m_sidecar.get(); }
    // The load steps of the AI side: locate and attach the sidecar, prune retired models once, and with ML
    // enrichment on start the warm-up (not awaited; it then records the embed model) and load the tag vectors.
    // The repository starts its enrichment timer itself.
    [[nodiscard]] QCoro::Task<void> startAtLoad(KestleLocator locator);
    // The two halves of startAtLoad: the located sidecar is attached at once; the rest (retired models pruned,
    // the embed server warmed up, tag vectors loaded) asks the sidecar, so the repository's load does not
    // wait for it.
    void attachLocated(const KestleLocator& locator);
    [[nodiscard]] QCoro::Task<void> prepareSidecar();

    void setMlEnrich(bool on);
    void setDescribeItems(bool on);
    void setDescribeEverything(bool on);
    void setAnalysisSpeed(prefs::AnalysisSpeed speed);
    void setAiOcr(bool on);
    void setAiImageTags(bool on);
    void setAiEmbeddings(bool on);
    void setAiContext(bool on);
    void setPersonalRank(bool on);

    [[nodiscard]] bool aiCapable() const;
    [[nodiscard]] KestleStatus kestleStatus() const;

    // Bytes of every file below the models folder; 0 when there is none.
    [[nodiscard]] QCoro::Task<qint64> modelsBytes();
    // Deletes the downloaded models (only while ML enrichment is off and no download runs) and returns the
    // bytes freed; 0 when refused or when the folder fails the safety checks.
    [[nodiscard]] QCoro::Task<qint64> removeModels();
    [[nodiscard]] bool removingModels() const { return m_removingModels; }
    // Once per install: lets the sidecar delete models that no release uses any more.
    [[nodiscard]] QCoro::Task<void> pruneRetiredModels();

    // Records the embedding model behind a vector; a change of model clears all vectors once.
    void noteVectorModel(const std::optional<QString>& model);

    [[nodiscard]] const TagVectors& tagVectors() const { return m_tagVectors; }
    [[nodiscard]] bool tagVectorsRefreshing() const { return m_tagVectorsRefreshing; }
    // From tag_vectors.json, or from the sidecar when the file is missing, unreadable, empty or made with
    // another model than the vectors.
    [[nodiscard]] QCoro::Task<void> loadTagVectors();
    // Asks the sidecar, stores its answer in tag_vectors.json and uses it. Nothing changes without an answer.
    [[nodiscard]] QCoro::Task<void> refreshTagVectors();
    void parseTagVectors(const json::Object& answer) { m_tagVectors = TagVectors::parse(answer); }
    // Starts a refresh unless one runs. The search calls it when a query vector's length differs from a known
    // tag-vector dimension.
    void refreshTagVectorsInBackground();

private:
    void commit();
    [[nodiscard]] QCoro::Task<std::optional<QString>> modelsFolderPath();
    [[nodiscard]] QCoro::Task<qint64> emptyModelsFolder();
    QCoro::Task<void> refreshOnce();        // also started without waiting
    QCoro::Task<void> warmUpAndNoteModel(); // started without waiting

    prefs::Preferences& m_prefs;
    AiSettingsHost& m_host;
    QString m_dataDir;
    TimerSource& m_timers;
    Lifetime m_lifetime;
    std::unique_ptr<KestleSidecar> m_sidecar;
    bool m_removingModels = false;
    std::optional<QString> m_modelsPath; // asked once, then kept for the run
    TagVectors m_tagVectors;
    bool m_tagVectorsRefreshing = false;
};

} // namespace tesra::ai
