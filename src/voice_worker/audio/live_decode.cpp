/*
 * Splits a take's blocks into frames, measures how loud each is and keeps them pending until a
 * pause or the length limit cuts off a phrase. Each phrase becomes a job on the decode pool, its
 * future kept in spoken order. Finishing queues the rest, then a last job that gathers the
 * segments into the record. The object and its jobs share one cancel flag.
 */
#include "voice_worker/audio/live_decode.h"

#include <algorithm>
#include <cmath>

namespace tesra::voice {

// The frame width is rounded to whole samples, 320 at 16000 Hz, and is at least 1, as a step of 0
// would keep observe looping for good.
LiveDecode::LiveDecode(Engine& engine, DecodePool& pool, int rate, json::Object settings, QString app)
    : m_engine(engine), m_pool(pool), m_rate(rate),
      m_frameWidth(std::max(1, int(std::nearbyint(rate * kFrameSeconds)))), m_settings(std::move(settings)),
      m_app(std::move(app)) {}

void LiveDecode::observe(const std::vector<Block>& blocks) {
    for (const Block& block : blocks) {
        const std::span<const float> samples(block);
        for (std::size_t at = 0; at < samples.size(); at += std::size_t(m_frameWidth))
            observeFrame(samples.subspan(at, std::min(samples.size() - at, std::size_t(m_frameWidth))));
    }
}

void LiveDecode::observeFrame(std::span<const float> frame) {
    m_parts.emplace_back(frame.begin(), frame.end());
    m_frames += qint64(frame.size());
    double squares = 0;
    double peak = 0;
    for (const float s : frame) {
        squares += double(s) * double(s);
        peak = std::max(peak, double(std::fabs(s)));
    }
    const double rms = std::sqrt(squares / double(frame.size()));
    m_levels.push_back(rms);
    m_peakRms = std::max(m_peakRms, rms);

    // Quiet is relative to the loudest frame so far, so a noisy room still has pauses; digital silence is
    // always quiet.
    const double threshold = std::min(0.002, 0.03 * m_peakRms);
    // A loudest RMS of 0.05 gives a threshold of 0.0015; from about 0.067 up it stays at 0.002.
    // The peak test keeps a short click from passing as quiet in a frame of low RMS.
    const bool quiet = rms <= threshold && peak <= std::max(4 * threshold, 0.000001);
    m_quiet = quiet ? m_quiet + qint64(frame.size()) : 0;

    auto atLeast = [this](qint64 samples, double seconds) { return double(samples) >= m_rate * seconds; };
    if (atLeast(m_frames, kMinPhrase) && atLeast(m_quiet, kLongPause)) {
        submit();
    } else if (atLeast(m_frames, kSoftPhrase) && atLeast(m_quiet, kShortPause)) {
        submit();
    } else if (atLeast(m_frames, kMaxPhrase)) {
        // No pause: cut after the quietest frame of the last 5 s (250 frames), the first of equal minima.
        const auto window = std::min<std::size_t>(m_levels.size(), std::size_t(kCutWindow / kFrameSeconds));
        const auto from = m_levels.end() - std::ptrdiff_t(window);
        const auto quietest = std::min_element(from, m_levels.end());
        // The + 1 turns an index into a count, so the quietest frame ends the phrase. With 1500
        // frames pending and the minimum at index 1400, 1401 go and 99 stay pending.
        submit(qsizetype(quietest - m_levels.begin()) + 1);
    }
}

void LiveDecode::submit(std::optional<qsizetype> count) {
    if (m_parts.empty()) return;
    const auto take = std::size_t(count.value_or(qsizetype(m_parts.size())));
    std::vector<float> phrase;
    for (std::size_t i = 0; i < take; ++i)
        phrase.insert(phrase.end(), m_parts[i].begin(), m_parts[i].end());
    m_parts.erase(m_parts.begin(), m_parts.begin() + std::ptrdiff_t(take));
    m_levels.erase(m_levels.begin(), m_levels.begin() + std::ptrdiff_t(take));
    m_frames = 0;
    for (const auto& part : m_parts)
        m_frames += qint64(part.size());
    m_quiet = 0;

    // The job shares ownership of the cancel flag but holds the engine by plain pointer, so the
    // engine must outlive every queued job.
    m_jobs.push_back(m_pool.submit(
        [engine = &m_engine, canceled = m_canceled, rate = m_rate, phrase = std::move(phrase)]() -> Segment {
            if (*canceled) return {};
            return engine->recognize(phrase, rate);
        }));
}

std::shared_future<json::Object> LiveDecode::finish() {
    QElapsedTimer stopped;
    stopped.start();
    // Must come before the job list is copied below, or the last phrase would be missing from the
    // record.
    submit();
    return m_pool.submit([engine = &m_engine, canceled = m_canceled, jobs = m_jobs, settings = m_settings, app = m_app,
                          stopped]() -> json::Object {
        if (*canceled) return {};
        QList<Segment> segments;
        // The jobs ran before this one on the same thread; a failed one rethrows here and fails the take.
        for (const auto& job : jobs)
            segments.append(job.get());
        // Checked again, as a cancel may have come since the job began.
        if (*canceled) return {};
        json::Object record = engine->finish(segments, settings, app);
        record.set(QStringLiteral("after_stop_ms"), roundedMs(double(stopped.nsecsElapsed()) / 1e6));
        record.set(QStringLiteral("segments"), qint64(segments.size()));
        return record;
    });
}

// The flag is never cleared, so phrases submitted after a cancel give empty segments too.
void LiveDecode::cancel() {
    *m_canceled = true;
    m_parts.clear();
    m_levels.clear();
    m_frames = 0;
    m_quiet = 0;
}

} // namespace tesra::voice
