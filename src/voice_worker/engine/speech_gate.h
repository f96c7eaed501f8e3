#pragma once

#include <span>

namespace tesra::voice {

// Whether 16 kHz audio is worth the recogniser's time: at least 0.1 s long, a peak above 0.002 and an RMS
// above 0.0003. Quiet phrases are common (every pause the phrase cutter hands over), and a recogniser fed
// silence tends to invent words.
struct SpeechGate {
    static constexpr std::size_t kMinSamples = 1600;
    static constexpr double kMinPeak = 0.002;
    static constexpr double kMinRms = 0.0003;

    [[nodiscard]] static bool isSpeech(std::span<const float> samples16k);
};

} // namespace tesra::voice
