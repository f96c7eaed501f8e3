#pragma once

#include "voice_worker/audio/audio_source.h"

#include <QSet>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tesra::voice {

using Block = std::vector<float>;

// Records one take at a time from one input device at the device's own rate, for at most kMaxSeconds,
// keeping the audio in memory. The capture callback only copies and appends; the serve loop takes the
// blocks and does all analysis on its own thread.
class Recorder {
public:
    static constexpr int kMaxSeconds = 600;
    static constexpr int kIdleRate = 16000;

    explicit Recorder(AudioSource& source) : m_source(source) {}
    ~Recorder() { stop(); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The device list the worker announces: the system default first, then every input device.
    [[nodiscard]] static QList<InputDevice> inputDevices(AudioSource& source);

    // Throws AudioError when the device cannot be opened or started.
    void start(std::optional<int> device);

    struct Stopped {
        Block audio; // every block still held, concatenated
        int rate = kIdleRate;
        QStringList warnings; // sorted
    };
    // Stops and closes the stream (closed even when stopping fails). Safe when nothing records.
    Stopped stop();

    // The captured blocks not yet taken, removed from the recorder; blocks captured meanwhile stay.
    [[nodiscard]] std::vector<Block> takeBlocks();

    [[nodiscard]] int rate() const;
    [[nodiscard]] qint64 frames() const;
    [[nodiscard]] double level() const;
    [[nodiscard]] bool limitReached() const;
    [[nodiscard]] bool hasWarnings() const;
    // A stream is open but has stopped by itself.
    [[nodiscard]] bool streamEnded() const;

private:
    bool capture(std::span<const float> samples, const QStringList& status);

    AudioSource& m_source;
    std::unique_ptr<AudioStream> m_stream;
    // Guards everything below: the audio thread writes, the serve loop reads and takes.
    mutable std::mutex m_lock;
    std::vector<Block> m_blocks;
    qint64 m_frames = 0;
    double m_level = 0.0;
    QSet<QString> m_warnings;
    int m_rate = kIdleRate;
    bool m_limitReached = false;
};

} // namespace tesra::voice
