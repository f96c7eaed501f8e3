/*
 * Collects one take from an AudioSource into memory. start() ends any earlier take, resets the
 * state and opens a stream whose callback, capture(), appends blocks under m_lock until the time
 * limit. Meanwhile takeBlocks() can drain the audio piece by piece, and stop() returns what is
 * left. m_stream itself is not covered by the lock, since capture() does not touch it.
 */
#include "voice_worker/audio/recorder.h"

#include <algorithm>
#include <cmath>

namespace tesra::voice {

QList<InputDevice> Recorder::inputDevices(AudioSource& source) {
    QList<InputDevice> devices{{std::nullopt, QStringLiteral("System default microphone")}};
    devices.append(source.inputDevices());
    return devices;
}

void Recorder::start(std::optional<int> device) {
    // Ends the old stream first, so no late callback can write into the state reset below.
    stop();
    {
        const std::lock_guard guard(m_lock);
        m_blocks.clear();
        m_frames = 0;
        m_level = 0.0;
        m_warnings.clear();
        m_limitReached = false;
    }
    const int rate = m_source.sampleRate(device);
    if (rate <= 0) throw AudioError("device has no usable sample rate");
    {
        const std::lock_guard guard(m_lock);
        // Must be set before the stream opens: capture() computes its limit from m_rate and may
        // run before open() returns.
        m_rate = rate;
    }
    m_stream = m_source.open(device, rate, [this](std::span<const float> samples, const QStringList& status) {
        return capture(samples, status);
    });
}

bool Recorder::capture(std::span<const float> samples, const QStringList& status) {
    const std::lock_guard guard(m_lock);
    for (const QString& flag : status)
        m_warnings.insert(flag);
    // The limit is in frames: at 48000 Hz it is 600 * 48000 = 28800000. With 28799900 frames held,
    // a 480-sample block is cut to its first 100 and the take ends.
    const qint64 limit = qint64(kMaxSeconds) * m_rate;
    const qint64 room = std::max<qint64>(0, limit - m_frames);
    const auto count = std::min<qint64>(room, qint64(samples.size()));
    if (count > 0) {
        Block block(samples.begin(), samples.begin() + count);
        float peak = 0;
        for (const float s : block)
            peak = std::max(peak, std::fabs(s));
        // The level is the peak of the latest non-empty block, not of the whole take.
        m_level = peak;
        m_frames += count;
        m_blocks.push_back(std::move(block));
    }
    if (m_frames >= limit) {
        m_limitReached = true;
        return false;
    }
    return true;
}

Recorder::Stopped Recorder::stop() {
    // The stream is stopped before m_lock is taken: stopping waits for a running callback, and
    // that callback needs the lock, so holding it here could deadlock.
    if (m_stream) {
        try {
            m_stream->stop();
        } catch (const AudioError&) {
            // closing below still releases the device
        }
        m_stream.reset();
    }
    const std::lock_guard guard(m_lock);
    Stopped stopped;
    stopped.rate = m_rate;
    std::size_t total = 0;
    for (const Block& block : m_blocks)
        total += block.size();
    stopped.audio.reserve(total);
    for (const Block& block : m_blocks)
        stopped.audio.insert(stopped.audio.end(), block.begin(), block.end());
    m_blocks.clear();
    stopped.warnings = QStringList(m_warnings.begin(), m_warnings.end());
    // A QSet has no fixed order; sorting makes the result repeatable.
    stopped.warnings.sort();
    return stopped;
}

std::vector<Block> Recorder::takeBlocks() {
    const std::lock_guard guard(m_lock);
    // m_frames is left alone, so frames() and the limit keep counting the whole take, including
    // blocks already taken.
    return std::exchange(m_blocks, {});
}

int Recorder::rate() const {
    const std::lock_guard guard(m_lock);
    return m_rate;
}

qint64 Recorder::frames() const {
    const std::lock_guard guard(m_lock);
    return m_frames;
}

double Recorder::level() const {
    const std::lock_guard guard(m_lock);
    return m_level;
}

bool Recorder::limitReached() const {
    const std::lock_guard guard(m_lock);
    return m_limitReached;
}

bool Recorder::hasWarnings() const {
    const std::lock_guard guard(m_lock);
    return !m_warnings.isEmpty();
}

bool Recorder::streamEnded() const { return m_stream && !m_stream->isActive(); }

} // namespace tesra::voice
