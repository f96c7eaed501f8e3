/*
 * Runs the worker's session: get the models, load the engine, list the devices, then loop over
 * operations. Each turn takes at most one operation and then moves the take along. A take is
 * recording while m_take is set and m_pending is empty, and waits for its text once m_pending is
 * set; record() serves the first state, deliver() the second. The channel brings the operations,
 * and its quit flag ends the loop. A failure that escapes the handling of a single take becomes
 * one fatal error event, followed by cleanup().
 */
#include "voice_worker/worker/serve.h"

#include "voice_worker/audio/live_decode.h"
#include "voice_worker/audio/recorder.h"
#include "voice_worker/engine/decode_pool.h"
#include "voice_worker/engine/engine.h"
#include "voice_worker/protocol/event_writer.h"
#include "voice_worker/protocol/op_reader.h"

#include <QElapsedTimer>

#include <chrono>
#include <cmath>
#include <optional>

namespace tesra::voice {

namespace {

using namespace std::chrono_literals;

constexpr auto kTurnWait = 40ms;
constexpr qint64 kLevelIntervalNs = 120'000'000;
constexpr qsizetype kMaxIdLength = 80;

const QString kOpenFailed = QStringLiteral("Could not open microphone. Check Voice settings and microphone access.");
const QString kInterrupted = QStringLiteral("Microphone audio was interrupted. Please try again.");
const QString kDisconnected = QStringLiteral("Microphone disconnected. Please try again.");
const QString kTranscriptionFailed = QStringLiteral("Transcription failed. Please try again.");
const QString kSetupFailed = QStringLiteral("Voice setup failed. Retry in Voice settings.");

// A failure that ends the worker, with the kind of failure the fatal error names.
class Fatal : public std::runtime_error {
public:
    // Only the pointer to the category is kept, so pass a string literal.
    Fatal(const char* category, const std::string& what) : std::runtime_error(what), category(category) {}
    const char* category;
};

// An operation value that counts as nothing: an empty object, list or string, null, false or zero.
bool isEmptyValue(const json::Value& value) {
    switch (value.type()) {
    case json::Value::Type::Null:
        return true;
    case json::Value::Type::Bool:
        return !value.toBool();
    case json::Value::Type::Int:
        return value.toInt() == 0;
    case json::Value::Type::Double:
        return value.toDouble() == 0.0;
    case json::Value::Type::String:
        return value.toString().isEmpty();
    case json::Value::Type::Array:
        return value.toArray().isEmpty();
    case json::Value::Type::Object:
        return value.toObject().isEmpty();
    }
    return false;
}

// The take in progress, from its start until a result, an error or a cancel. lastLevel is empty
// until the first level event, which lets that one go out at once.
struct Take {
    QString id;
    bool stopRequested = false;
    bool audioStarted = false;
    qint64 stopMs = 0;
    std::optional<QElapsedTimer> lastLevel;
};

class ServeLoop {
public:
    explicit ServeLoop(const ServeContext& context)
        : m_context(context), m_out(context.out), m_recorder(context.audio) {}

    void run(std::shared_ptr<OpChannel> channel);

private:
    enum class Turn { Continue, Leave };

    Turn dispatch(const json::Value& value);
    void start(const json::Object& op);
    void cancel();
    void record();
    void deliver();
    void closeTake();
    void cleanup();
    bool takeMatches(const json::Object& op) const {
        const json::Value id = op.value(QStringLiteral("id"));
        // Without the id check, a late stop or cancel for an earlier take would hit the current
        // one.
        return m_take && id.isString() && id.toString() == m_take->id;
    }
    json::Object withId(json::Object fields = {}) const {
        // Needs an open take, so events that carry the id are built before closeTake().
        json::Object out{{QStringLiteral("id"), m_take->id}};
        for (const auto& [key, value] : fields.entries())
            out.set(key, value);
        return out;
    }

    const ServeContext& m_context;
    EventWriter& m_out;
    std::shared_ptr<OpChannel> m_channel;
    Recorder m_recorder;
    DecodePool m_pool;
    std::unique_ptr<Engine> m_engine;
    std::optional<Take> m_take;
    // Built on the engine and the pool; declared after both, so it is destroyed before them.
    std::unique_ptr<LiveDecode> m_cutter;
    std::optional<std::shared_future<json::Object>> m_pending;
};

void ServeLoop::run(std::shared_ptr<OpChannel> channel) {
    m_channel = std::move(channel);
    // Names the step under way. An exception other than Fatal reports it as the category, so a
    // throw from loadEngine gives "engine".
    const char* stage = "models";
    try {
        try {
            m_context.ensureModels(
                [this](qint64 received, qint64 total) {
                    m_out.emit(QStringLiteral("download"),
                               {{QStringLiteral("received"), received}, {QStringLiteral("total"), total}});
                },
                [this] { return m_channel->quit.load(); });
        } catch (const DownloadCancelled&) {
            cleanup();
            return;
        }
        // quit may have been set after the download last checked it; leaving here spares loading
        // the engine.
        if (m_channel->quit) {
            cleanup();
            return;
        }
        stage = "engine";
        m_out.emit(QStringLiteral("loading"));
        m_engine = m_context.loadEngine();

        stage = "audio";
        json::Array devices;
        for (const InputDevice& device : Recorder::inputDevices(m_context.audio))
            devices.append(json::Object{{QStringLiteral("id"), device.index}, {QStringLiteral("name"), device.name}});
        m_out.emit(QStringLiteral("ready"),
                   {{QStringLiteral("devices"), devices}, {QStringLiteral("max_seconds"), Recorder::kMaxSeconds}});

        stage = "loop";
        while (!m_channel->quit) {
            if (std::optional<json::Value> op = m_channel->ops.take(kTurnWait))
                if (dispatch(*op) == Turn::Leave) break;
            if (m_take && !m_pending) record();
            if (m_pending) deliver();
        }
    } catch (const Fatal& fatal) {
        m_out.emit(QStringLiteral("error"), {{QStringLiteral("message"), kSetupFailed},
                                             {QStringLiteral("category"), QString::fromLatin1(fatal.category)}});
    } catch (const std::exception&) {
        m_out.emit(QStringLiteral("error"), {{QStringLiteral("message"), kSetupFailed},
                                             {QStringLiteral("category"), QString::fromLatin1(stage)}});
    }
    cleanup();
}

ServeLoop::Turn ServeLoop::dispatch(const json::Value& value) {
    // An empty object or 0 is skipped, while 5 or "x" is a protocol error that ends the worker.
    // Objects without a string op, or with an unknown one, are ignored.
    if (isEmptyValue(value)) return Turn::Continue;
    if (!value.isObject()) throw Fatal("protocol", "an operation that is not an object");
    const json::Object& op = value.toObject();
    const json::Value name = op.value(QStringLiteral("op"));
    if (!name.isString()) return Turn::Continue;
    const QString& what = name.toString();
    if (what == QLatin1String("shutdown")) return Turn::Leave;
    if (what == QLatin1String("start")) {
        if (!m_take && !m_pending) start(op);
    } else if (what == QLatin1String("stop")) {
        // Only sets a flag, which record() acts on later in the same turn. Once the text is
        // pending a stop has no effect, but a cancel still works.
        if (takeMatches(op) && !m_pending) m_take->stopRequested = true;
    } else if (what == QLatin1String("cancel")) {
        if (takeMatches(op)) cancel();
    }
    return Turn::Continue;
}

void ServeLoop::start(const json::Object& op) {
    const json::Value id = op.value(QStringLiteral("id"));
    if (!id.isString() || id.toString().size() > kMaxIdLength) return;
    // Set before the try block, because the handler needs the id for its error event.
    m_take = Take{id.toString()};
    const json::Value settings = op.value(QStringLiteral("settings"));
    const json::Value app = op.value(QStringLiteral("app"));
    const json::Value* device = op.find(QStringLiteral("device"));
    try {
        std::optional<int> index;
        if (device && !device->isNull()) {
            // A missing or null device leaves index empty. Anything else that is not an integer,
            // such as "1", ends like a microphone that did not open.
            if (!device->isInt()) throw AudioError("device is neither an index nor null");
            index = int(device->toInt());
        }
        // Started first, since LiveDecode is given the recorder's rate; if LiveDecode then throws,
        // the handler stops the recorder again.
        m_recorder.start(index);
        m_cutter = std::make_unique<LiveDecode>(*m_engine, m_pool, m_recorder.rate(),
                                                settings.isObject() ? settings.toObject() : json::Object{},
                                                app.isString() ? app.toString() : QString());
    } catch (const std::exception&) {
        m_recorder.stop();
        m_out.emit(QStringLiteral("error"), withId({{QStringLiteral("message"), kOpenFailed}}));
        closeTake();
    }
}

void ServeLoop::cancel() {
    m_recorder.stop();
    if (m_cutter) m_cutter->cancel();
    // Copied because closeTake() destroys the take that owns it.
    const QString id = m_take->id;
    closeTake();
    m_pending.reset(); // its result is never sent
    m_out.emit(QStringLiteral("canceled"), {{QStringLiteral("id"), id}});
    m_out.emit(QStringLiteral("idle"));
}

void ServeLoop::record() {
    m_cutter->observe(m_recorder.takeBlocks());
    if (m_recorder.frames() > 0 && !m_take->audioStarted) {
        m_take->audioStarted = true;
        m_out.emit(QStringLiteral("audio_started"), withId());
    }
    if (m_take->stopRequested || m_recorder.limitReached()) {
        QElapsedTimer stopping;
        stopping.start();
        // stop() hands back audio as well, which must reach the cutter before finish() to be part
        // of the text.
        Recorder::Stopped stopped = m_recorder.stop();
        m_cutter->observe({std::move(stopped.audio)});
        m_take->stopMs = roundedMs(double(stopping.nsecsElapsed()) / 1e6);
        if (!stopped.warnings.isEmpty()) {
            m_out.emit(QStringLiteral("error"), withId({{QStringLiteral("message"), kInterrupted}}));
            m_cutter->cancel();
            closeTake();
            return;
        }
        m_out.emit(QStringLiteral("processing"), withId());
        m_pending = m_cutter->finish();
        return;
    }
    // The first event passes because lastLevel is empty. This return also skips the check for an
    // ended stream below, so a disconnect is noticed only along with a level event.
    if (m_take->lastLevel && m_take->lastLevel->nsecsElapsed() <= kLevelIntervalNs) return;
    m_take->lastLevel.emplace().start();
    m_out.emit(QStringLiteral("level"),
               withId({{QStringLiteral("level"), m_recorder.level()},
                       {QStringLiteral("seconds"), double(m_recorder.frames()) / double(m_recorder.rate())}}));
    // A recording at its limit does not count as a disconnect: the next turn stops it in the
    // normal way and keeps its audio.
    if (m_recorder.streamEnded() && !m_recorder.limitReached()) {
        m_recorder.stop();
        m_out.emit(QStringLiteral("error"), withId({{QStringLiteral("message"), kDisconnected}}));
        m_cutter->cancel();
        closeTake();
    }
}

void ServeLoop::deliver() {
    // Returning instead of waiting lets cancel and shutdown be handled while decoding runs.
    if (!isReady(*m_pending)) return;
    try {
        json::Object fields = withId({{QStringLiteral("stop_ms"), m_take->stopMs}});
        // get() rethrows a decoding failure, which becomes the error event below. It returns a
        // reference into the shared state, so the entries stay valid until m_pending is reset. A
        // field named like one already set replaces it.
        for (const auto& [key, value] : m_pending->get().entries())
            fields.set(key, value);
        m_out.emit(QStringLiteral("result"), fields);
    } catch (const std::exception&) {
        m_out.emit(QStringLiteral("error"), withId({{QStringLiteral("message"), kTranscriptionFailed}}));
    }
    closeTake();
    m_pending.reset();
    m_out.emit(QStringLiteral("idle"));
}

void ServeLoop::closeTake() {
    m_take.reset();
    m_cutter.reset();
}

// The pool shuts down before the engine closes, since decoding uses both. m_engine is null when
// the worker leaves before loading it.
void ServeLoop::cleanup() {
    m_channel->quit = true;
    m_recorder.stop();
    m_pool.shutdown();
    if (m_engine) m_engine->close();
}

} // namespace

void serve(const ServeContext& context) {
    auto channel = std::make_shared<OpChannel>();
    // Reading starts before the models are fetched, so the end of the input can stop a download.
    // Reader and loop each get a share of the channel, so neither depends on the other to keep it
    // alive.
    OpReader::start(context.inputFd, channel);
    context.out.emit(QStringLiteral("hello"), {{QStringLiteral("protocol"), 1},
                                               {QStringLiteral("recognition_bias"), false},
                                               {QStringLiteral("backend"), QStringLiteral("cpu")}});
    ServeLoop loop(context);
    loop.run(std::move(channel));
}

} // namespace tesra::voice
