#pragma once

#include "data/ai/kestle_command.h"
#include "data/ai/kestle_result.h"
#include "data/ai/request_chain.h"
#include "util/coro/lifetime.h"
#include "util/json/json_value.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tesra {
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::ai {

class KestleServer;

// Options of one item analysis.
struct ClassifyOptions {
    bool mlAllowed = true;
    bool embeddings = true;
    bool imageTags = true;
    bool ocr = true;
    bool label = false; // a caption is wanted for this item
};

// The only way to the kestle program: one-shot commands for models and tags, a long-lived classify server
// for item analysis and a long-lived embed server for search queries. Nothing here throws; a failure is
// none, false, zero or empty, and the caller goes on.
class KestleSidecar {
public:
    static constexpr std::chrono::seconds kClassifyIdle{300};
    static constexpr std::chrono::seconds kEmbedIdle{600};
    static constexpr std::chrono::seconds kClassifyTimeout{180};
    static constexpr std::chrono::seconds kEmbedTimeout{30};
    // Every one-shot command is stopped after its time limit, so a hung program never holds up its caller:
    // model and tag commands, the one-shot classification (as long as the server's), the model download.
    static constexpr std::chrono::seconds kCommandLimit{120};
    static constexpr std::chrono::seconds kDownloadLimit{7200};
    static constexpr int kQueryCacheSize = 32;

    KestleSidecar(QString path, TimerSource& timers);
    ~KestleSidecar();
    KestleSidecar(const KestleSidecar&) = delete;
    KestleSidecar& operator=(const KestleSidecar&) = delete;

    [[nodiscard]] const QString& path() const { return m_path; }
    [[nodiscard]] bool modelsReady() const { return m_modelsReady; }
    [[nodiscard]] bool labelModelsReady() const { return m_labelModelsReady; }
    // The classify server is started with "--label" whatever a request asks ("Describe items").
    [[nodiscard]] bool labelAll() const { return m_labelAll; }
    void setLabelAll(bool on) { m_labelAll = on; }
    // The word after "--speed"; reaches each server when it next starts.
    [[nodiscard]] const QString& speed() const { return m_speed; }
    void setSpeed(QString word) { m_speed = std::move(word); }
    // The embedding model the embed server last named.
    [[nodiscard]] const std::optional<QString>& model() const { return m_model; }

    // `context` is the copy context's JSON form; an empty one is not sent.
    [[nodiscard]] QCoro::Task<std::optional<KestleResult>>
    classifyText(QString text, std::optional<json::Object> context, bool label, bool mlAllowed, bool embeddings = true);
    // `kind` is "image" or "file".
    [[nodiscard]] QCoro::Task<std::optional<KestleResult>> classifyPath(QString path, QString kind,
                                                                        ClassifyOptions options);
    [[nodiscard]] QCoro::Task<std::optional<QList<double>>> embedQuery(QString query);
    // Starts the embed server with a throwaway query so the first real search does not wait for models.
    [[nodiscard]] QCoro::Task<void> warmUp();

    [[nodiscard]] QCoro::Task<bool> checkModels();
    [[nodiscard]] QCoro::Task<void> downloadModels(bool withLabelModel);
    [[nodiscard]] QCoro::Task<std::optional<QString>> modelsPath();
    [[nodiscard]] QCoro::Task<qint64> pruneModels();
    [[nodiscard]] QCoro::Task<std::optional<json::Object>> tagVectors();
    [[nodiscard]] QCoro::Task<std::optional<TagBoundResult>> boundTags(json::Array vocabulary, QStringList emitted = {},
                                                                       bool reconcile = false);

    // Stops the classify server; the next analysis starts a new one.
    void stopServer();
    // Stops both servers; the client stays usable.
    void dispose();

    // The arguments both ways of classifying share, for the request's options.
    [[nodiscard]] QStringList serverArguments(const ClassifyOptions& options) const;
    [[nodiscard]] static QString normalizeQuery(const QString& query);

private:
    struct Server;

    [[nodiscard]] QCoro::Task<std::optional<KestleResult>> classify(QStringList arguments, json::Object request,
                                                                    bool label, QStringList oneShotTail,
                                                                    std::optional<QByteArray> input);
    [[nodiscard]] QCoro::Task<std::optional<KestleResult>> askClassifyServer(QStringList arguments,
                                                                             json::Object request);
    [[nodiscard]] QCoro::Task<std::optional<QList<double>>> askEmbedServer(QString normalized);
    [[nodiscard]] QCoro::Task<std::optional<QString>> awaitReply(Server& server, QByteArray line,
                                                                 std::chrono::milliseconds timeout);
    // A one-shot run under its time limit; never resumes once the sidecar is gone.
    [[nodiscard]] QCoro::Task<std::optional<KestleOutput>> run(QStringList arguments, std::optional<QByteArray> input,
                                                               std::chrono::milliseconds limit);
    [[nodiscard]] KestleServer* ensureClassifyServer(const QStringList& arguments);
    [[nodiscard]] KestleServer* ensureEmbedServer();
    void restartIdleTimer(Server& server);
    void stop(Server& server, const QString& reason);
    void remember(const QString& query, const QList<double>& vector);

    QString m_path;
    TimerSource& m_timers;
    Lifetime m_lifetime;
    // The parent of running one-shot commands: destroying the sidecar kills them.
    QObject m_oneShots;
    bool m_modelsReady = false;
    bool m_labelModelsReady = false;
    bool m_labelAll = false;
    QString m_speed = QStringLiteral("balanced");
    std::unique_ptr<Server> m_classify;
    std::unique_ptr<Server> m_embed;
    QHash<QString, QList<double>> m_queryCache;
    QStringList m_queryOrder; // oldest first
    std::optional<QString> m_model;
};

} // namespace tesra::ai
