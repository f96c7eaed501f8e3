#pragma once

#include "util/json/json_value.h"
#include "voice_worker/audio/recorder.h"
#include "voice_worker/engine/decode_pool.h"
#include "voice_worker/engine/engine.h"

#include <QElapsedTimer>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

namespace tesra::voice {

// Cuts one take's audio into phrases at pauses while the user still speaks and hands each phrase to the
// recogniser on the decode thread, so that after a stop only the last phrase is left to recognise.
class LiveDecode {
public:
    static constexpr double kFrameSeconds = 0.02;
    static constexpr double kMinPhrase = 5;   // pending seconds before a long pause may cut
    static constexpr double kSoftPhrase = 20; // pending seconds before a short pause may cut
    static constexpr double kMaxPhrase = 30;  // pending seconds that force a cut
    static constexpr double kCutWindow = 5;   // seconds searched back for the quietest frame
    static constexpr double kLongPause = 0.32;
    static constexpr double kShortPause = 0.12;

    LiveDecode(Engine& engine, DecodePool& pool, int rate, json::Object settings, QString app);

    // Analyses new blocks in frames of 20 ms (a block's last frame may be shorter; frames never span two
    // blocks) and hands phrases over as the cut rules allow.
    void observe(const std::vector<Block>& blocks);
    // Hands over what is pending and returns the job that completes the take: the transcription record with
    // "after_stop_ms" and "segments" added, or an empty object when the take was cancelled.
    [[nodiscard]] std::shared_future<json::Object> finish();
    // Drops pending audio; queued jobs return at once and a running recognition's record is ignored.
    void cancel();

    [[nodiscard]] int frameWidth() const { return m_frameWidth; }

private:
    void observeFrame(std::span<const float> frame);
    void submit(std::optional<qsizetype> count = std::nullopt);

    Engine& m_engine;
    DecodePool& m_pool;
    const int m_rate;
    const int m_frameWidth;
    const json::Object m_settings;
    const QString m_app;
    std::vector<std::vector<float>> m_parts; // pending frames
    std::vector<double> m_levels;            // each pending frame's RMS
    std::vector<std::shared_future<Segment>> m_jobs;
    qint64 m_frames = 0; // samples pending
    qint64 m_quiet = 0;  // samples in the current run of quiet frames
    double m_peakRms = 0;
    std::shared_ptr<std::atomic<bool>> m_canceled = std::make_shared<std::atomic<bool>>(false);
};

} // namespace tesra::voice
