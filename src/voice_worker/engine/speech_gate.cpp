/*
 * Decides whether a phrase holds speech: it must be long enough and exceed both a peak and an RMS
 * threshold, so a lone click in silence, with a high peak but little energy, can still be turned
 * down.
 */
#include "voice_worker/engine/speech_gate.h"

#include <algorithm>
#include <cmath>

namespace tesra::voice {

bool SpeechGate::isSpeech(std::span<const float> samples16k) {
    if (samples16k.size() < kMinSamples) return false;
    double peak = 0.0;
    double squares = 0.0;
    for (const float s : samples16k) {
        peak = std::max(peak, double(std::fabs(s)));
        squares += double(s) * double(s);
    }
    return peak > kMinPeak && std::sqrt(squares / double(samples16k.size())) > kMinRms;
}

} // namespace tesra::voice
