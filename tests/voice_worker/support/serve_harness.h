#pragma once

#include "util/json/json_value.h"
#include "voice_worker/engine/engine.h"
#include "voice_worker/engine/transcribe_library.h"
#include "voice_worker/protocol/event_writer.h"
#include "voice_worker/support/scripted_audio_source.h"
#include "voice_worker/worker/serve.h"

#include "support/printers.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace tesra::voice::test {

using namespace std::chrono_literals;

// Long enough for a loaded machine; a passing test never waits this long.
constexpr auto kPatience = 30s;

// Stand-in tones: each steady tone is one word to the stand-in engine.
inline const char* const kToneModel = "engine standin\ntone 440 one\ntone 660 two\ntone 880 three\n";

inline std::vector<float> tone(double hz, double seconds, int rate, double amplitude = 0.5) {
    std::vector<float> out(std::size_t(std::llround(seconds * rate)));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = float(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

inline std::vector<float> silence(double seconds, int rate) {
    return std::vector<float>(std::size_t(std::llround(seconds * rate)), 0.0f);
}

inline std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The stand-in engine through the real native library and its tone model.
inline std::unique_ptr<Engine> standinEngine(const QString& modelFolder) {
    const QString model = QDir(modelFolder).filePath(QStringLiteral("tones.transcribe"));
    QFile file(model);
    if (!file.exists() && file.open(QIODevice::WriteOnly)) file.write(kToneModel);
    file.close();
    return std::make_unique<Engine>(TranscribeLibrary::open(QStringLiteral(TESRA_VOICE_WORKER_DIR), model), nullptr,
                                    QStringLiteral("test-models-1"));
}

// Runs the serve loop on its own thread over a pipe for input, collecting every output line.
class ServeHarness {
public:
    ScriptedAudioSource audio;
    std::function<void(const ModelStore::Progress&, const ModelStore::Canceled&)> ensureModels =
        [](const ModelStore::Progress&, const ModelStore::Canceled&) {};
    std::function<std::unique_ptr<Engine>()> loadEngine = [this] { return standinEngine(m_models.path()); };

    ServeHarness() = default;
    ~ServeHarness() {
        closeInput();
        if (m_done.valid()) m_done.wait();
        if (m_thread.joinable()) m_thread.join();
        // The read end stays open: the reader thread may still be inside read() on it until it sees the end of
        // input, and closing it under that read could hand its number to another file.
    }

    void start() {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        m_writeFd = fds[1];
        std::promise<void> done;
        m_done = done.get_future();
        m_thread = std::thread([this, readFd = fds[0], done = std::move(done)]() mutable {
            EventWriter out([this](const QByteArray& line) {
                const std::lock_guard guard(m_lock);
                m_lines.append(line);
                m_changed.notify_all();
            });
            serve(ServeContext{
                .inputFd = readFd, .out = out, .audio = audio, .ensureModels = ensureModels, .loadEngine = loadEngine});
            done.set_value();
        });
    }

    void sendRaw(const QByteArray& bytes) {
        ASSERT_GE(m_writeFd, 0);
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::write(m_writeFd, bytes.constData() + at, size_t(bytes.size() - at));
            ASSERT_GT(n, 0);
            at += n;
        }
    }
    void send(const json::Value& op) { sendRaw(json::writeUtf8(op) + '\n'); }

    void closeInput() {
        if (m_writeFd >= 0) ::close(m_writeFd);
        m_writeFd = -1;
    }

    // Waits for the n-th (from 1) event of that name and returns it; a null value after kPatience.
    json::Value waitFor(const QString& event, int nth = 1) {
        std::unique_lock lock(m_lock);
        json::Value found;
        m_changed.wait_for(lock, kPatience, [&] {
            int seen = 0;
            for (const QByteArray& line : m_lines) {
                const json::Value value = json::parse(line);
                if (value.value(QStringLiteral("event")).stringOr() == event && ++seen == nth) {
                    found = value;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Whether serve returned within kPatience.
    bool finished() { return m_done.valid() && m_done.wait_for(kPatience) == std::future_status::ready; }

    [[nodiscard]] QList<QByteArray> lines() {
        const std::lock_guard guard(m_lock);
        return m_lines;
    }
    // The event names in order.
    [[nodiscard]] QStringList events() {
        QStringList names;
        for (const QByteArray& line : lines())
            names.append(json::parse(line).value(QStringLiteral("event")).stringOr());
        return names;
    }
    // The event names after the first of that name, without "level" (how many come depends on timing), joined
    // by commas so a failure shows them.
    [[nodiscard]] QString eventsAfter(const QString& event) {
        QStringList names = events();
        const qsizetype at = names.indexOf(event);
        names = at < 0 ? QStringList{} : names.mid(at + 1);
        names.removeAll(QStringLiteral("level"));
        return names.join(u',');
    }

    // Starts the loop and waits for "ready".
    void startReady() {
        start();
        ASSERT_FALSE(waitFor(QStringLiteral("ready")).isNull()) << events().join(u',').toStdString();
    }

    static json::Object startOp(const QString& id, json::Object extra = {}) {
        json::Object op{{"op", "start"}, {"id", id}};
        for (const auto& [key, value] : extra.entries())
            op.set(key, value);
        return op;
    }
    static json::Object op(const char* name, const json::Value& id) { return json::Object{{"op", name}, {"id", id}}; }

    // Delivers audio in blocks of `block` samples, as the audio thread would.
    void play(const std::vector<float>& samples, std::size_t block = 1600) {
        for (std::size_t at = 0; at < samples.size(); at += block)
            audio.deliver(std::vector<float>(samples.begin() + std::ptrdiff_t(at),
                                             samples.begin() + std::ptrdiff_t(std::min(samples.size(), at + block))));
    }

    // Waits until the take's stream is open.
    bool waitForOpen(int opens = 1) {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (audio.opens() < opens || !audio.streamOpen()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

private:
    QTemporaryDir m_models;
    std::thread m_thread;
    std::future<void> m_done;
    int m_writeFd = -1;
    std::mutex m_lock;
    std::condition_variable m_changed;
    QList<QByteArray> m_lines;
};

} // namespace tesra::voice::test
