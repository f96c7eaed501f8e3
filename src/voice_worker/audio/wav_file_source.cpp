/*
 * Plays audio files as if they were microphones. open() reads a file, mixes it to mono and gives
 * the samples to a FileStream, whose own thread calls the capture callback block by block. m_lock
 * and m_wake let stop() interrupt the wait between blocks. The stream turns inactive when the
 * callback declines more audio or when it is stopped, not when the file runs out.
 */
#include "voice_worker/audio/wav_file_source.h"

#include "voice_worker/audio/audio_file.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tesra::voice {

namespace {

class FileStream final : public AudioStream {
public:
    // The samples and the callback are moved into the thread's closure, so they live as long as
    // playback needs them.
    FileStream(std::vector<float> samples, int rate, double speed, CaptureCallback callback)
        : m_thread([this, samples = std::move(samples), rate, speed, callback = std::move(callback)] {
              play(samples, rate, speed, callback);
          }) {}

    // Joins the thread while the members it uses still exist; destroying a joinable std::thread
    // would end the process.
    ~FileStream() override { stop(); }

    bool isActive() const override { return m_active; }

    void stop() override {
        {
            const std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        // Waits for a callback in progress, so none runs after stop() returns. It must not be
        // called from within the callback, as the thread would join itself. A second call finds
        // nothing to join.
        if (m_thread.joinable()) m_thread.join();
        m_active = false;
    }

private:
    void play(const std::vector<float>& samples, int rate, double speed, const CaptureCallback& callback) {
        // A fiftieth of a second: 320 samples at 16000 Hz. The minimum of 1 keeps the loop
        // advancing at rates below 50.
        const std::size_t block = std::size_t(std::max(1, rate / 50));
        const auto started = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < samples.size(); at += block) {
            const std::size_t count = std::min(block, samples.size() - at);
            if (speed > 0) {
                // Due times count from the start of playback, so a slow callback does not shift
                // later blocks. Sample 32000 at 16000 Hz and speed 2 is due after 1 second.
                const auto due = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(double(at) / rate / speed));
                std::unique_lock lock(m_lock);
                // The result is the predicate's: true when stopping, false when the block is due.
                // The lock is released before the callback runs.
                if (m_wake.wait_until(lock, due, [this] { return m_stopping; })) return;
            } else if (std::lock_guard guard(m_lock); m_stopping) {
                return;
            }
            if (!callback(std::span<const float>(samples.data() + at, count), {})) {
                m_active = false;
                return;
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<bool> m_active{true};
    std::thread m_thread; // last: it starts playing as soon as it is constructed
};

} // namespace

QString WavFileSource::fileFor(std::optional<int> device) const {
    // No device means the first file; with an empty list that index is out of range too and
    // throws.
    const int index = device.value_or(0);
    if (index < 0 || index >= m_files.size()) throw AudioError("no such input device");
    return m_files.at(index);
}

QList<InputDevice> WavFileSource::inputDevices() {
    QList<InputDevice> devices;
    for (int i = 0; i < m_files.size(); ++i)
        devices.append({i, QFileInfo(m_files.at(i)).fileName() + QStringLiteral(" (audio file)")});
    return devices;
}

int WavFileSource::sampleRate(std::optional<int> device) {
    try {
        return AudioFile::read(fileFor(device)).rate;
    } catch (const std::runtime_error& e) {
        throw AudioError(e.what());
    }
}

std::unique_ptr<AudioStream> WavFileSource::open(std::optional<int> device, int rate, CaptureCallback callback) {
    try {
        // The rate only sets block size and pacing, and the samples are not converted to it, so
        // callers should pass what sampleRate() gave for the same device.
        return std::make_unique<FileStream>(AudioFile::read(fileFor(device)).mono(), rate, m_speed,
                                            std::move(callback));
    } catch (const std::runtime_error& e) {
        throw AudioError(e.what());
    }
}

} // namespace tesra::voice
