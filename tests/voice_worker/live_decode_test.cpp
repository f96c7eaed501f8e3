#include "voice_worker/audio/live_decode.h"
#include "voice_worker/support/serve_harness.h"

#include <gtest/gtest.h>

#include <mutex>

namespace tesra::voice::test {
namespace {

// Remembers the length of every phrase it is given.
class PhraseRecorder final : public Recognizer {
public:
    explicit PhraseRecorder(std::shared_ptr<std::vector<std::size_t>> lengths) : m_lengths(std::move(lengths)) {}
    QString run(std::span<const float> samples) override {
        m_lengths->push_back(samples.size());
        return QStringLiteral("w");
    }

private:
    std::shared_ptr<std::vector<std::size_t>> m_lengths;
};

constexpr int kRate = 16000;
std::size_t samples(double seconds) { return std::size_t(std::llround(seconds * kRate)); }

// Speech-like audio that is never quiet: a loud tone.
// 250 Hz fits 5 whole periods into each 20 ms frame, so every frame has the same RMS.
std::vector<float> speech(double seconds) { return tone(250, seconds, kRate, 0.5); }

struct Cut {
    const char* name;
    std::vector<float> audio;
    std::vector<std::size_t> phrases;    // lengths handed over, the last one by finish()
    std::vector<std::size_t> recognised; // those the speech gate lets through to the recogniser
};

std::vector<float> withQuietFrames() {
    // 30 s of speech whose quietest frames of the last 5 s are at 27 s and 28 s (equal), with an even quieter
    // frame at 10 s, outside the window searched.
    std::vector<float> audio = speech(30);
    auto soften = [&](double at, float factor) {
        for (std::size_t i = samples(at); i < samples(at) + 320; ++i)
            audio[i] *= factor;
    };
    soften(10, 0.05f);
    soften(27, 0.2f);
    soften(28, 0.2f);
    return audio;
}

TEST(LiveDecode, CutsPhrasesAtPausesAndForcesLongOnes) {
    const Cut cuts[] = {
        {"7 s then a long pause", concat({speech(7), silence(0.32, kRate)}), {samples(7.32)}, {samples(7.32)}},
        {"the same pause after 3 s does not cut",
         concat({speech(3), silence(0.32, kRate), speech(2)}),
         {samples(5.32)},
         {samples(5.32)}},
        {"a short pause after 20 s cuts",
         concat({speech(25), silence(0.12, kRate), speech(1)}),
         {samples(25.12), samples(1)},
         {samples(25.12), samples(1)}},
        {"a short pause before 20 s does not",
         concat({speech(10), silence(0.12, kRate), speech(1)}),
         {samples(11.12)},
         {samples(11.12)}},
        {"30 s without a pause: after the first quietest frame of the last 5 s",
         withQuietFrames(),
         {samples(27.02), samples(2.98)},
         {samples(27.02), samples(2.98)}},
        {"digital silence is quiet from the first frame", silence(6, kRate), {samples(5), samples(1)}, {}},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        auto lengths = std::make_shared<std::vector<std::size_t>>();
        Engine engine(std::make_unique<PhraseRecorder>(lengths), nullptr, "m");
        DecodePool pool;
        LiveDecode cutter(engine, pool, kRate, {}, {});
        // Blocks of 0.1 s, as a microphone delivers them.
        std::vector<Block> blocks;
        for (std::size_t at = 0; at < c.audio.size(); at += 1600)
            blocks.emplace_back(c.audio.begin() + std::ptrdiff_t(at),
                                c.audio.begin() + std::ptrdiff_t(std::min(c.audio.size(), at + 1600)));
        cutter.observe(blocks);
        const json::Object record = cutter.finish().get();
        EXPECT_EQ(*lengths, c.recognised);
        EXPECT_EQ(record.value("segments").toInt(), qint64(c.phrases.size()));
        qint64 total = 0;
        for (const std::size_t n : c.phrases)
            total += qint64(n);
        EXPECT_EQ(record.value("duration_ms").toInt(), total * 1000 / kRate);
    }
}

TEST(LiveDecode, FramesAreTwentyMillisecondsRoundedHalfToEven) {
    struct Case {
        int rate;
        int width;
    };
    Engine engine(std::make_unique<PhraseRecorder>(std::make_shared<std::vector<std::size_t>>()), nullptr, "m");
    DecodePool pool;
    for (const Case c : {Case{48000, 960}, Case{44100, 882}, Case{16000, 320}, Case{8000, 160}, Case{25, 1},
                         Case{75, 2}, Case{125, 2}, Case{10, 1}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(LiveDecode(engine, pool, c.rate, {}, {}).frameWidth(), c.width);
    }
}

TEST(LiveDecode, ACancelledTakeRecognisesNothingMore) {
    auto lengths = std::make_shared<std::vector<std::size_t>>();
    Engine engine(std::make_unique<PhraseRecorder>(lengths), nullptr, "m");
    DecodePool pool;
    LiveDecode cutter(engine, pool, kRate, {}, {});
    cutter.observe({speech(2)});
    cutter.cancel();
    EXPECT_TRUE(cutter.finish().get().isEmpty());
    EXPECT_TRUE(lengths->empty());
}

} // namespace
} // namespace tesra::voice::test
