/*
 * Runs kestle to classify items, embed queries and manage models and tags. Classify and embed
 * requests each have a long-lived server, started when first needed; requests to one server queue
 * in its chain, because it can hold only one expected reply. A classification that the server does
 * not deliver is tried again as a one-shot process, an embedding is not. The other commands are
 * one-shots from the start. An idle timer stops an unused server, and the next request that needs
 * it starts another. run and awaitReply watch the lifetime, so their callers do not go on once
 * destruction has begun.
 */
#include "data/ai/kestle_sidecar.h"

#include "data/ai/kestle_command.h"
#include "data/ai/kestle_server.h"
#include "data/ai/pending_reply.h"
#include "util/time/timer_source.h"

#include <QCoroSignal>
#include <QRegularExpression>

namespace tesra::ai {

// One of the two long-lived servers with what belongs to it.
struct KestleSidecar::Server {
    QString closedReason;
    std::chrono::seconds idleTime;
    QPointer<KestleServer> process; // deleted later: it may be retired from inside its own output handler
    QString key;                    // the classify server's arguments joined with blanks
    RequestChain chain;
    std::unique_ptr<TimerHandle> idle;
};

KestleSidecar::KestleSidecar(QString path, TimerSource& timers)
    : m_path(std::move(path)), m_timers(timers),
      m_classify(new Server{.closedReason = QStringLiteral("classify server closed"), .idleTime = kClassifyIdle}),
      m_embed(new Server{.closedReason = QStringLiteral("embed server closed"), .idleTime = kEmbedIdle}) {}

KestleSidecar::~KestleSidecar() {
    // Requests in flight may settle later (a killed server, a one-shot's exit): none resumes into this.
    m_lifetime.end();
    // Stopping the servers fails their open replies and so wakes the coroutines waiting on them,
    // which is why the lifetime has to end first.
    dispose();
}

QCoro::Task<std::optional<KestleOutput>> KestleSidecar::run(QStringList arguments, std::optional<QByteArray> input,
                                                            std::chrono::milliseconds limit) {
    const Lifetime::Watch alive = m_lifetime.watch();
    std::optional<KestleOutput> output =
        co_await runKestle(m_path, std::move(arguments), std::move(input), {m_timers, limit, &m_oneShots});
    co_await alive;
    co_return output;
}

// The joined list is also the classify server's key, so any difference, m_speed included, leads to
// a new process. With mlAllowed and embeddings on, ocr off, imageTags on and no labels, it is
// --speed, the value of m_speed, --offline, --vectors, --no-ocr. Without mlAllowed, embeddings,
// ocr and imageTags have no effect.
QStringList KestleSidecar::serverArguments(const ClassifyOptions& options) const {
    QStringList args{QStringLiteral("--speed"), m_speed};
    if (options.mlAllowed) {
        args << QStringLiteral("--offline");
        if (options.embeddings) args << QStringLiteral("--vectors");
        if (!options.ocr) args << QStringLiteral("--no-ocr");
        if (!options.imageTags) args << QStringLiteral("--no-image-tags");
    } else {
        args << QStringLiteral("--no-ml");
    }
    if (options.label || m_labelAll) args << QStringLiteral("--label");
    return args;
}

// Gives queries that differ only in blanks or case one cache entry, and folds line breaks away so
// that a query stays one request line. "  Red\n Car " becomes " Red Car ", then "Red Car", then
// "red car".
QString KestleSidecar::normalizeQuery(const QString& query) {
    static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
    return QString(query).replace(kSpaces, QStringLiteral(" ")).trimmed().toLower();
}

QCoro::Task<std::optional<KestleResult>> KestleSidecar::classifyText(QString text, std::optional<json::Object> context,
                                                                     bool label, bool mlAllowed, bool embeddings) {
    const ClassifyOptions options{.mlAllowed = mlAllowed, .embeddings = embeddings, .label = label};
    json::Object request{{QStringLiteral("kind"), QStringLiteral("string")},
                         {QStringLiteral("label"), label},
                         {QStringLiteral("text"), text}};
    if (context && !context->isEmpty()) request.set(QStringLiteral("context"), *context);
    // The one-shot path takes the bare text: the copy context only travels to the server.
    QStringList tail{QStringLiteral("--stdin")};
    co_return co_await classify(serverArguments(options), std::move(request), label, std::move(tail), text.toUtf8());
}

QCoro::Task<std::optional<KestleResult>> KestleSidecar::classifyPath(QString path, QString kind,
                                                                     ClassifyOptions options) {
    json::Object request{
        {QStringLiteral("kind"), kind}, {QStringLiteral("label"), options.label}, {QStringLiteral("path"), path}};
    QStringList tail{QStringLiteral("--kind"), kind, path};
    co_return co_await classify(serverArguments(options), std::move(request), options.label, std::move(tail),
                                std::nullopt);
}

// Asks the server first and runs a one-shot whenever that gives no result: not started, refused,
// silent or unreadable. Each attempt has its own kClassifyTimeout, so a call can take about twice
// that, plus its wait in the queue.
QCoro::Task<std::optional<KestleResult>> KestleSidecar::classify(QStringList arguments, json::Object request,
                                                                 bool label, QStringList oneShotTail,
                                                                 std::optional<QByteArray> input) {
    if (auto served = co_await askClassifyServer(arguments, std::move(request))) co_return served;

    QStringList oneShot{QStringLiteral("classify"), QStringLiteral("--compact")};
    for (const QString& arg : arguments) {
        // The server's arguments hold --label when m_labelAll is set, even if this request did not
        // ask for it. The one-shot serves this request alone, so the flag is dropped here and put
        // back only when label is true.
        if (arg != QLatin1String("--label")) oneShot << arg;
    }
    if (label) oneShot << QStringLiteral("--label");
    oneShot << oneShotTail;
    const std::optional<KestleOutput> output = co_await run(oneShot, std::move(input), kClassifyTimeout);
    if (!output || !output->succeeded()) co_return std::nullopt;
    const std::optional<json::Value> answer = firstJsonLine(*output->text);
    // An answer that carries "error" is a failed analysis, not an empty successful one.
    if (!answer || (answer->isObject() && answer->toObject().contains(QStringLiteral("error")))) {
        co_return std::nullopt;
    }
    co_return KestleResult::fromJson(*answer);
}

// Gives the running server when its arguments match, else stops it and starts one with the new
// arguments; null when that fails, which leaves no server set. Call it only while holding the
// classify turn, since stopping the old process fails a reply still open on it.
KestleServer* KestleSidecar::ensureClassifyServer(const QStringList& arguments) {
    const QString key = arguments.join(u' ');
    if (m_classify->process && m_classify->key == key) return m_classify->process;
    stop(*m_classify, m_classify->closedReason);
    QStringList serve{QStringLiteral("classify"), QStringLiteral("--serve"), QStringLiteral("--compact")};
    auto* server = new KestleServer(m_path, serve + arguments);
    if (!server->start()) {
        server->deleteLater();
        return nullptr;
    }
    QObject::connect(server, &KestleServer::closed, server, [this, server] {
        // A server that was already replaced must not take its successor down.
        if (m_classify->process == server) stop(*m_classify, m_classify->closedReason);
    });
    m_classify->process = server;
    m_classify->key = key;
    return server;
}

// Reuses a running server without comparing arguments, so m_speed is read only when a process is
// started.
KestleServer* KestleSidecar::ensureEmbedServer() {
    if (m_embed->process) return m_embed->process;
    // The speed option goes before the command word for embed.
    QStringList args{QStringLiteral("--speed"), m_speed, QStringLiteral("embed"), QStringLiteral("--serve")};
    auto* server = new KestleServer(m_path, args);
    if (!server->start()) {
        server->deleteLater();
        return nullptr;
    }
    QObject::connect(server, &KestleServer::closed, server, [this, server] {
        if (m_embed->process == server) stop(*m_embed, m_embed->closedReason);
    });
    m_embed->process = server;
    return server;
}

// Sends one line and waits for an answer, a time-out or the server being stopped; only an answer
// gives a line. The caller must hold the server's turn, and server.process must be set.
QCoro::Task<std::optional<QString>> KestleSidecar::awaitReply(Server& server, QByteArray line,
                                                              std::chrono::milliseconds timeout) {
    const Lifetime::Watch alive = m_lifetime.watch();
    PendingReply reply;
    // Registered before writing, because a line that arrives while no reply is open is dropped.
    server.process->expectReply(&reply);
    if (!server.process->writeLine(line)) co_return std::nullopt;
    // Declared after reply and so destroyed before it, which keeps the callback from reaching a
    // reply that is gone.
    auto timer = m_timers.singleShot(timeout, [&reply] { reply.fail(QStringLiteral("timed out")); });
    co_await qCoro(&reply, &PendingReply::settled);
    // Destroying the sidecar fails the reply; its caller must not go on into the freed sidecar.
    co_await alive;
    co_return reply.line();
}

QCoro::Task<std::optional<KestleResult>> KestleSidecar::askClassifyServer(QStringList arguments, json::Object request) {
    const RequestChain::Turn turn = co_await m_classify->chain.next();
    std::optional<KestleResult> result;
    if (KestleServer* server = ensureClassifyServer(arguments)) {
        // The server can be stopped and replaced during the wait; this tells whether the one in
        // place is still the one asked.
        const QPointer<KestleServer> asked = server;
        const std::optional<QString> line =
            co_await awaitReply(*m_classify, json::writeUtf8(request), kClassifyTimeout);
        const std::optional<json::Value> answer = line ? json::tryParse(*line) : std::nullopt;
        // An error answer shows that the server still responds, so it keeps running and only this
        // request moves on to the one-shot.
        const bool refused = answer && answer->isObject() && answer->toObject().contains(QStringLiteral("error"));
        if (!refused) {
            if (answer) result = KestleResult::fromJson(*answer);
            // Silence, a time-out or an unreadable answer: this server cannot be trusted with the next request.
            if (!result && asked && m_classify->process == asked) stop(*m_classify, m_classify->closedReason);
        }
    }
    restartIdleTimer(*m_classify);
    co_return result;
}

// A blank query gives none and a cached one its vector, both without queueing or starting a
// server.
QCoro::Task<std::optional<QList<double>>> KestleSidecar::embedQuery(QString query) {
    const QString normalized = normalizeQuery(query);
    if (normalized.isEmpty()) co_return std::nullopt;
    if (const auto cached = m_queryCache.constFind(normalized); cached != m_queryCache.constEnd()) {
        const QList<double> vector = *cached; // a copy: the cache keeps its entry
        co_return vector;
    }
    co_return co_await askEmbedServer(normalized);
}

// Only a missing reply stops the server; an answer without a usable vector gives none and leaves
// it running.
QCoro::Task<std::optional<QList<double>>> KestleSidecar::askEmbedServer(QString normalized) {
    const RequestChain::Turn turn = co_await m_embed->chain.next();
    std::optional<QList<double>> vector;
    if (KestleServer* server = ensureEmbedServer()) {
        const QPointer<KestleServer> asked = server;
        const std::optional<QString> line = co_await awaitReply(*m_embed, normalized.toUtf8(), kEmbedTimeout);
        if (!line) {
            // A late answer would otherwise be read as the reply to the next query and cached under it.
            if (asked && m_embed->process == asked) stop(*m_embed, m_embed->closedReason);
        } else if (const auto answer = json::tryParse(*line); answer && answer->isObject()) {
            try {
                vector = finiteVector(answer->value(QStringLiteral("vector")));
            } catch (const json::TypeError&) {
                // Not a list of numbers: no vector for this query.
            }
            if (const json::Value model = answer->value(QStringLiteral("model")); model.isString()) {
                m_model = model.toString();
            }
        }
    }
    // Failures are not cached, so the same query asks the server again next time.
    if (vector) remember(normalized, *vector);
    restartIdleTimer(*m_embed);
    co_return vector;
}

// Keeps both containers on the same queries and drops the oldest first. A repeated query keeps its
// place: with a limit of 2, storing a, b, a, c makes the order a, b, c, and a is removed.
void KestleSidecar::remember(const QString& query, const QList<double>& vector) {
    if (!m_queryCache.contains(query)) m_queryOrder.append(query);
    m_queryCache.insert(query, vector);
    while (m_queryOrder.size() > kQueryCacheSize)
        m_queryCache.remove(m_queryOrder.takeFirst());
}

// Embedding a word starts the server ahead of the first real query. The vector is cached like any
// other, and while it is there a further call starts nothing.
QCoro::Task<void> KestleSidecar::warmUp() { (void)co_await embedQuery(QStringLiteral("tesra")); }

void KestleSidecar::restartIdleTimer(Server& server) {
    server.idle.reset();
    if (!server.process) return;
    server.idle = m_timers.singleShot(server.idleTime, [this, &server] {
        // The timer is not cancelled when a request begins, so it can fire while one is open.
        // Stopping then would fail that request, so another idleTime is waited.
        if (server.process && server.process->hasOpenReply()) {
            restartIdleTimer(server);
            return;
        }
        stop(server, server.closedReason);
    });
}

// Detaches the process before shutting it down, because failing the reply can resume a coroutine
// that compares or replaces server.process. With no server set it only clears the key, so it may
// be called repeatedly.
void KestleSidecar::stop(Server& server, const QString& reason) {
    KestleServer* process = server.process;
    server.process = nullptr;
    server.key.clear();
    if (!process) return;
    process->shutDown(reason);
    process->deleteLater();
}

void KestleSidecar::stopServer() {
    m_classify->idle.reset();
    stop(*m_classify, m_classify->closedReason);
}

void KestleSidecar::dispose() {
    m_embed->idle.reset();
    stop(*m_embed, m_embed->closedReason);
    stopServer();
}

// MISSING on any line means the models are not ready; the labeling flag needs one line with both
// marks, such as "m (labeling) present 5". If the command gives no output at all,
// m_labelModelsReady keeps its earlier value, while a failing exit code clears both flags.
QCoro::Task<bool> KestleSidecar::checkModels() {
    const QStringList args{QStringLiteral("models"), QStringLiteral("status")};
    const std::optional<KestleOutput> output = co_await run(args, std::nullopt, kCommandLimit);
    if (!output) {
        m_modelsReady = false;
        co_return false;
    }
    if (!output->succeeded()) {
        m_modelsReady = false;
        m_labelModelsReady = false;
        co_return false;
    }
    const QString& text = *output->text;
    m_modelsReady = !text.contains(QLatin1String("MISSING"));
    m_labelModelsReady = false;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (line.contains(QLatin1String("(labeling)")) && line.contains(QLatin1String(" present "))) {
            m_labelModelsReady = true;
        }
    }
    co_return m_modelsReady;
}

QCoro::Task<void> KestleSidecar::downloadModels(bool withLabelModel) {
    QStringList args{QStringLiteral("models"), QStringLiteral("download")};
    if (withLabelModel) args << QStringLiteral("--label");
    (void)co_await run(args, std::nullopt, kDownloadLimit);
    (void)co_await checkModels();
}

QCoro::Task<std::optional<QString>> KestleSidecar::modelsPath() {
    const QStringList args{QStringLiteral("models"), QStringLiteral("path")};
    const std::optional<KestleOutput> output = co_await run(args, std::nullopt, kCommandLimit);
    if (!output || !output->succeeded()) co_return std::nullopt;
    const QString path = output->text->trimmed();
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
}

// Gives 0 for a failure as well as for nothing freed. The whole trimmed output must be one JSON
// value here, so a progress line before it also gives 0.
QCoro::Task<qint64> KestleSidecar::pruneModels() {
    const QStringList args{QStringLiteral("models"), QStringLiteral("prune"), QStringLiteral("--json")};
    const std::optional<KestleOutput> output = co_await run(args, std::nullopt, kCommandLimit);
    if (!output || !output->succeeded()) co_return 0;
    const std::optional<json::Value> answer = json::tryParse(output->text->trimmed());
    if (!answer || !answer->isObject()) co_return 0;
    const json::Value freed = answer->value(QStringLiteral("freed_bytes"));
    co_return freed.isNumber() ? qint64(freed.toDouble()) : 0;
}

QCoro::Task<std::optional<json::Object>> KestleSidecar::tagVectors() {
    const QStringList args{QStringLiteral("tags"), QStringLiteral("vectors"), QStringLiteral("--compact")};
    const std::optional<KestleOutput> output = co_await run(args, std::nullopt, kCommandLimit);
    if (!output || !output->succeeded()) co_return std::nullopt;
    const std::optional<json::Value> answer = firstJsonLine(*output->text);
    if (!answer || !answer->isObject()) co_return std::nullopt;
    co_return answer->toObject();
}

QCoro::Task<std::optional<TagBoundResult>> KestleSidecar::boundTags(json::Array vocabulary, QStringList emitted,
                                                                    bool reconcile) {
    // With nothing to bind no process is started, but a reconcile runs even without emitted tags.
    if (!reconcile && emitted.isEmpty()) co_return std::nullopt;
    QStringList args{QStringLiteral("tags"), QStringLiteral("bound"), QStringLiteral("--compact")};
    if (reconcile) args << QStringLiteral("--reconcile");
    // Goes through standard input, where a large vocabulary does not meet the system's limit on
    // argument length.
    const json::Object input{{QStringLiteral("vocabulary"), std::move(vocabulary)},
                             {QStringLiteral("emitted"), emitted}};
    const std::optional<KestleOutput> output = co_await run(args, json::writeUtf8(input), kCommandLimit);
    if (!output || !output->succeeded()) co_return std::nullopt;
    const std::optional<json::Value> answer = firstJsonLine(*output->text);
    if (!answer) co_return std::nullopt;
    co_return TagBoundResult::fromJson(*answer);
}

} // namespace tesra::ai
