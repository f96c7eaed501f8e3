#include "voice_worker/engine/engine.h"
#include "voice_worker/engine/speech_gate.h"
#include "voice_worker/support/serve_harness.h"

#include <gtest/gtest.h>

#include <limits>

namespace tesra::voice::test {
namespace {

// Counts its runs and remembers the samples of the last one.
class CountingRecognizer final : public Recognizer {
public:
    // The engine takes ownership of the recogniser, so the list is shared: the test can still read
    // it once the recogniser is out of reach.
    explicit CountingRecognizer(std::shared_ptr<std::vector<std::vector<float>>> runs) : m_runs(std::move(runs)) {}
    QString run(std::span<const float> samples) override {
        m_runs->emplace_back(samples.begin(), samples.end());
        // The padding is deliberate: the segment is expected to hold "words", so the engine has to
        // trim what the recogniser returns.
        return QStringLiteral("  words  ");
    }

private:
    std::shared_ptr<std::vector<std::vector<float>>> m_runs;
};

// Takes its length from left, so right must hold at least as many samples.
std::vector<float> interleave(const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<float> out;
    for (std::size_t i = 0; i < left.size(); ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

std::vector<float> negated(std::vector<float> samples) {
    for (float& s : samples)
        s = -s;
    return samples;
}

TEST(Engine, TheSpeechGateSparesTheRecogniserSilence) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        int rate;
        int channels;
        bool recognised;
    };
    const std::vector<float> loud = tone(440, 1, 16000);
    // The cases sit in pairs on either side of a limit: 1599 against 1600 samples, and an
    // amplitude of 0.0019 against 0.0021. The cancelling stereo is loud in both channels but
    // averages to zero, which shows that the gate judges the mixed signal and not the channels.
    const Case cases[] = {
        {"1599 samples", tone(440, 1599.0 / 16000, 16000), 16000, 1, false},
        {"1600 samples", tone(440, 0.1, 16000), 16000, 1, true},
        {"within 0.002", tone(440, 5, 16000, 0.0019), 16000, 1, false},
        {"just above 0.002", tone(440, 1, 16000, 0.0021), 16000, 1, true},
        {"digital silence", silence(2, 16000), 16000, 1, false},
        {"stereo that cancels out", interleave(loud, negated(loud)), 16000, 2, false},
        {"stereo in phase", interleave(loud, loud), 16000, 2, true},
        {"48 kHz", tone(440, 1, 48000), 48000, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto runs = std::make_shared<std::vector<std::vector<float>>>();
        Engine engine(std::make_unique<CountingRecognizer>(runs), nullptr, "m");
        const Segment segment = engine.recognize(c.samples, c.rate, c.channels);
        EXPECT_EQ(runs->size(), c.recognised ? 1u : 0u);
        EXPECT_EQ(segment.raw, c.recognised ? QStringLiteral("words") : QString());
        // The length is expected even when the gate held the audio back. It counts frames, not
        // samples: 32000 interleaved stereo samples at 16 kHz give 1000 ms, and 1599 mono samples
        // give 99.94, rounded to 100.
        EXPECT_EQ(segment.durationMs, std::llround(double(c.samples.size()) / c.channels / c.rate * 1000.0));
    }
}

TEST(Engine, StereoIsAveragedAndOtherRatesResampledBeforeRecognition) {
    auto runs = std::make_shared<std::vector<std::vector<float>>>();
    Engine engine(std::make_unique<CountingRecognizer>(runs), nullptr, "m");
    const std::vector<float> left = tone(440, 1, 16000, 0.4);
    const std::vector<float> right = tone(440, 1, 16000, 0.2);
    (void)engine.recognize(interleave(left, right), 16000, 2);
    ASSERT_EQ(runs->size(), 1u);
    ASSERT_EQ(runs->back().size(), 16000u);
    EXPECT_NEAR(runs->back()[100], (left[100] + right[100]) / 2, 1e-6);

    (void)engine.recognize(tone(440, 1, 48000), 48000);
    // One second at 48 kHz has to arrive as one second at 16 kHz, so 48000 samples become 16000.
    EXPECT_EQ(runs->back().size(), 16000u);
}

TEST(Engine, RejectsInvalidOrOversizedAudio) {
    Engine engine(std::make_unique<CountingRecognizer>(std::make_shared<std::vector<std::vector<float>>>()), nullptr,
                  "m");
    // 60.1 s is the longest phrase taken.
    EXPECT_NO_THROW((void)engine.recognize(silence(60.1, 16000), 16000));
    std::vector<float> tooLong = silence(60.1, 16000);
    // 60.1 s at 16 kHz is 961600 samples, which was just accepted; this one more has to be
    // refused.
    tooLong.push_back(0);
    std::vector<float> notFinite = tone(440, 1, 16000);
    notFinite[10] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> infinite = tone(440, 1, 16000);
    infinite[5] = std::numeric_limits<float>::infinity();
    for (const auto& [samples, rate, channels] :
         {std::tuple{tooLong, 16000, 1}, std::tuple{notFinite, 16000, 1}, std::tuple{infinite, 16000, 1},
          std::tuple{silence(1, 16000), 0, 1}, std::tuple{silence(1, 16000), 16000, 3}}) {
        try {
            (void)engine.recognize(samples, rate, channels);
            // Reached when recognize() returns instead of throwing; without it, accepted audio
            // would pass the test unnoticed.
            ADD_FAILURE() << "accepted " << samples.size() << " samples at " << rate;
        } catch (const EngineError& e) {
            EXPECT_STREQ(e.what(), "Invalid or oversized audio");
        }
    }
}

TEST(Engine, FinishJoinsTheSpokenSegmentsAndSumsTheirTimes) {
    Engine engine(std::make_unique<CountingRecognizer>(std::make_shared<std::vector<std::vector<float>>>()), nullptr,
                  "set-7");
    const json::Object record =
        engine.finish({Segment{"hello there", 2000, 30}, Segment{"", 500, 1}, Segment{"general kenobi", 1500, 20}}, {});
    // The lists are compared in order, so moving a field in the record fails here as much as
    // dropping one.
    EXPECT_EQ(record.keys(), QStringList({"text", "raw", "duration_ms", "processing_ms", "recognition_ms",
                                          "formatting_ms", "model", "applied_rules", "warning"}));
    // The empty middle segment adds no text and no second space, yet its times count: 2000 + 500 +
    // 1500 = 4000 and 30 + 1 + 20 = 51.
    EXPECT_EQ(record.value("raw"), json::Value("hello there general kenobi"));
    EXPECT_EQ(record.value("duration_ms"), json::Value(4000));
    EXPECT_EQ(record.value("recognition_ms"), json::Value(51));
    EXPECT_EQ(record.value("model"), json::Value("set-7"));

    const json::Object silent = engine.finish({Segment{"", 800, 1}, Segment{"", 900, 1}}, {});
    EXPECT_EQ(silent.value("raw"), json::Value(""));
    EXPECT_EQ(silent.value("text"), json::Value(""));
}

// 2.5 tells this rule from rounding halves up, which would give 3; 2.51 is past the half and does
// go to 3.
TEST(Engine, RoundsMillisecondsHalfToEven) {
    for (const auto& [in, out] : {std::pair{0.5, 0LL}, std::pair{1.5, 2LL}, std::pair{2.5, 2LL}, std::pair{2.51, 3LL}})
        EXPECT_EQ(roundedMs(in), out) << in;
}

TEST(Engine, TheStandInEngineNamesItsTones) {
    QTemporaryDir models;
    const std::unique_ptr<Engine> engine = standinEngine(models.path());
    const json::Object record =
        engine->transcribe(concat({tone(660, 0.3, 22050), silence(0.1, 22050), tone(440, 0.3, 22050),
                                   silence(0.1, 22050), tone(1234, 0.3, 22050)}),
                           22050, 1, {});
    // 660 Hz gives "two" and 440 Hz "one", in the order played; the 1234 Hz tone adds no word.
    EXPECT_EQ(record.value("raw"), json::Value("two one"));
}

} // namespace
} // namespace tesra::voice::test
