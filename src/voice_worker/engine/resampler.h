#pragma once

#include <span>
#include <stdexcept>
#include <vector>

namespace tesra::voice {

// A rational polyphase FIR resampler: a Kaiser-windowed sinc low-pass (beta 5, 10 zero crossings on each
// side) cut at the lower rate's Nyquist frequency, evaluated only at the output samples through a polyphase
// bank, so the signal at the common multiple of the two rates is never built. Filters are cached per
// (up, down) pair, since a worker sees one device rate for many phrases.
class Resampler {
public:
    static constexpr int kZeroCrossings = 10;
    static constexpr double kKaiserBeta = 5.0;

    struct Factors {
        int up = 1;
        int down = 1;
    };
    [[nodiscard]] static Factors factors(int sourceRate, int targetRate);
    // The prototype low-pass filter, its taps summing to `up`.
    [[nodiscard]] static std::vector<double> kaiserSinc(int up, int down);

    // Samples at the target rate: ceil(n * up / down) of them. Throws std::invalid_argument for a rate <= 0.
    [[nodiscard]] static std::vector<float> resample(std::span<const float> samples, int sourceRate,
                                                     int targetRate = 16000);
};

} // namespace tesra::voice
