/*
 * Checks the conversion of audio to 16 kHz. factors() reduces the two rates to an up/down ratio,
 * kaiserSinc() builds the low-pass filter for that ratio, and resample() returns the converted
 * samples. The ratio and the filter are tested on their own first, then whole conversions are
 * compared with sines computed directly at 16 kHz.
 */
#include "voice_worker/engine/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace tesra::voice {
namespace {

TEST(Resampler, FactorsAndFilterLengthFollowTheRates) {
    struct Case {
        int rate;
        int up;
        int down;
        std::size_t taps;
    };
    // up/down is 16000/rate in lowest terms, and the filter has 20 * max(up, down) + 1 taps: 44100
    // Hz gives 160/441 and 20 * 441 + 1 = 8821.
    for (const Case c : {Case{48000, 1, 3, 61}, Case{44100, 160, 441, 8821}, Case{22050, 320, 441, 8821},
                         Case{8000, 2, 1, 41}, Case{32000, 1, 2, 41}}) {
        SCOPED_TRACE(c.rate);
        const Resampler::Factors f = Resampler::factors(c.rate, 16000);
        EXPECT_EQ(f.up, c.up);
        EXPECT_EQ(f.down, c.down);
        const std::vector<double> h = Resampler::kaiserSinc(f.up, f.down);
        EXPECT_EQ(h.size(), c.taps);
        // Upsampling puts up - 1 zeros after each sample, which lowers the level by the factor up;
        // taps that sum to up restore it.
        EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), double(c.up), 1e-9);
        // Symmetric, so the filter adds no phase shift.
        EXPECT_NEAR(h.front(), h.back(), 1e-15);
    }
}

std::vector<float> sine(double hz, int rate, std::size_t count, double amplitude = 0.5) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = float(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

// A tone keeps its frequency, amplitude and phase through the conversion; away from the edges the output
// matches the tone sampled at 16 kHz.
TEST(Resampler, SinesComeOutAsTheSameSineAt16kHz) {
    struct Case {
        int rate;
        double hz;
    };
    for (const Case c : {Case{8000, 440}, Case{8000, 3000}, Case{22050, 1000}, Case{44100, 440}, Case{44100, 6000},
                         Case{48000, 1000}, Case{48000, 6000}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz rate, tone " + std::to_string(c.hz));
        const std::size_t count = std::size_t(c.rate); // 1 s
        const std::vector<float> out = Resampler::resample(sine(c.hz, c.rate, count), c.rate);
        const Resampler::Factors f = Resampler::factors(c.rate, 16000);
        // This is count * up / down, rounded up; one second gives 16,000 samples at each of these
        // rates.
        EXPECT_EQ(out.size(), (count * std::size_t(f.up) + std::size_t(f.down) - 1) / std::size_t(f.down));
        const std::vector<float> want = sine(c.hz, 16000, out.size());
        double worst = 0;
        // Near the ends the filter reaches past the input, so 800 samples (50 ms) are left out on
        // both sides. Adding to i instead of subtracting from size() keeps the unsigned bound from
        // wrapping on a short output.
        for (std::size_t i = 800; i + 800 < out.size(); ++i)
            worst = std::max(worst, std::fabs(double(out[i]) - double(want[i])));
        EXPECT_LT(worst, 0.005);
    }
}

TEST(Resampler, ContentAboveTheNewNyquistIsRemoved) {
    // 12 kHz cannot exist at 16 kHz; what comes through is attenuated by the low-pass.
    const std::vector<float> out = Resampler::resample(sine(12000, 48000, 48000), 48000);
    double peak = 0;
    for (std::size_t i = 800; i + 800 < out.size(); ++i)
        peak = std::max(peak, std::fabs(double(out[i])));
    // The input peaks at 0.5, so at most a fiftieth of it may remain.
    EXPECT_LT(peak, 0.01);
}

TEST(Resampler, LengthsAndTheIdentity) {
    const std::vector<float> in = sine(440, 16000, 1234);
    EXPECT_EQ(Resampler::resample(in, 16000), in);
    EXPECT_EQ(Resampler::resample(sine(440, 48000, 48000), 48000).size(), 16000u);
    // 160/441 of a sample rounds up to one.
    EXPECT_EQ(Resampler::resample(sine(440, 44100, 1), 44100).size(), 1u);
    EXPECT_TRUE(Resampler::resample({}, 44100).empty());
    EXPECT_THROW((void)Resampler::resample(in, 0), std::invalid_argument);
}

} // namespace
} // namespace tesra::voice
