/*
 * Converts audio between sample rates with a polyphase filter. resample() reduces the two rates to
 * an up/down ratio, gets the matching Bank from a cache shared by the whole process, and computes
 * each output sample from one phase of it. A bank is the kaiserSinc() filter with its taps
 * regrouped by phase, so only the taps that meet real input samples are multiplied.
 */
#include "voice_worker/engine/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>

namespace tesra::voice {

namespace {

// The zeroth-order modified Bessel function of the first kind, by its power series.
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double quarter = x * x / 4.0;
    for (int k = 1; k < 200; ++k) {
        // Each term follows from the one before, giving (x * x / 4)^k / (k!)^2 without computing
        // factorials. For x = 2 the terms are 1, 1, 0.25 and so on.
        term *= quarter / (double(k) * double(k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

struct Bank {
    int up = 1;
    int down = 1;
    // The filter's centre tap, which is also its delay, counted at the upsampled rate.
    int half = 0;
    int taps = 0;                     // per phase
    std::vector<double> coefficients; // phase-major: phase q's taps at [q * taps, (q + 1) * taps)
};

std::shared_ptr<const Bank> makeBank(int up, int down) {
    const std::vector<double> h = Resampler::kaiserSinc(up, down);
    auto bank = std::make_shared<Bank>();
    bank->up = up;
    bank->down = down;
    bank->half = Resampler::kZeroCrossings * std::max(up, down);
    // Rounded up, so the last slots of some phases lie past the filter's end and stay zero. For
    // 44100 to 16000 Hz, up is 160 and the filter has 8821 taps, giving 56 per phase.
    bank->taps = int((h.size() + std::size_t(up) - 1) / std::size_t(up));
    bank->coefficients.assign(std::size_t(up) * std::size_t(bank->taps), 0.0);
    for (int q = 0; q < up; ++q)
        for (int k = 0; k < bank->taps; ++k) {
            const std::size_t at = std::size_t(k) * std::size_t(up) + std::size_t(q);
            if (at < h.size()) bank->coefficients[std::size_t(q) * std::size_t(bank->taps) + std::size_t(k)] = h[at];
        }
    return bank;
}

std::shared_ptr<const Bank> bankFor(int up, int down) {
    static std::mutex lock;
    static std::map<std::pair<int, int>, std::shared_ptr<const Bank>> cache;
    // Held while a bank is built, so threads asking for the same pair build it once. Entries are
    // not evicted.
    const std::lock_guard guard(lock);
    auto& slot = cache[{up, down}];
    if (!slot) slot = makeBank(up, down);
    return slot;
}

} // namespace

Resampler::Factors Resampler::factors(int sourceRate, int targetRate) {
    // Both rates must be positive, which resample() checks first. 44100 and 16000 share 100,
    // giving up 160 and down 441.
    const int g = std::gcd(sourceRate, targetRate);
    return {targetRate / g, sourceRate / g};
}

std::vector<double> Resampler::kaiserSinc(int up, int down) {
    // Scaling by the larger factor puts the cutoff at the lower of the two rates, which prevents
    // aliasing when going down and images when going up.
    const int m = std::max(up, down);
    const int half = kZeroCrossings * m;
    const int length = 2 * half + 1;
    std::vector<double> h(std::size_t(length), 0.0);
    const double norm = besselI0(kKaiserBeta);
    double sum = 0.0;
    for (int n = 0; n < length; ++n) {
        const double x = double(n - half) / double(m);
        const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        const double r = 2.0 * double(n) / double(length - 1) - 1.0;
        // The clamp keeps a rounding error at the window's ends from giving the square root a
        // negative argument.
        const double window = besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
        h[std::size_t(n)] = sinc * window;
        sum += h[std::size_t(n)];
    }
    // Upsampling by inserted zeros lowers the level by the factor up; a tap sum of up restores it.
    for (double& tap : h)
        tap *= double(up) / sum;
    return h;
}

std::vector<float> Resampler::resample(std::span<const float> samples, int sourceRate, int targetRate) {
    if (sourceRate <= 0 || targetRate <= 0) throw std::invalid_argument("resample expects positive rates");
    const Factors f = factors(sourceRate, targetRate);
    // The factors share no divisor, so they are equal only when both are 1, meaning equal rates.
    if (f.up == f.down) return {samples.begin(), samples.end()};
    const std::shared_ptr<const Bank> bank = bankFor(f.up, f.down);
    const std::int64_t p = bank->taps;
    const std::int64_t n = std::int64_t(samples.size());
    const std::int64_t outCount = (n * f.up + f.down - 1) / f.down;

    // The input with p zeros on each side, in double precision.
    std::vector<double> padded(std::size_t(n + 2 * p), 0.0);
    for (std::int64_t i = 0; i < n; ++i)
        padded[std::size_t(i + p)] = samples[std::size_t(i)];

    std::vector<float> out(static_cast<std::size_t>(outCount));
    const double* coefficients = bank->coefficients.data();
    for (std::int64_t m = 0; m < outCount; ++m) {
        // Adding half cancels the filter's delay. For 44100 to 16000 Hz, output 1 has pos 441 +
        // 4410 = 4851, so phase q is 51 and the newest input s is 30; the 56 taps reach back to
        // input -25, which falls in the zero padding.
        const std::int64_t pos = m * f.down + bank->half;
        const std::int64_t q = pos % f.up;
        const std::int64_t s = pos / f.up;
        const double* phase = coefficients + q * p;
        // padded[s - k + p] for k = 0 .. p-1 walks backwards from s + p. Since p >= 2 * half / up, s + p stays
        // below n + 2p and s - k + p above 0: every index lies inside the padded input.
        const double* x = padded.data() + (s + p);
        double acc = 0.0;
        for (std::int64_t k = 0; k < p; ++k)
            acc += x[-k] * phase[k];
        out[std::size_t(m)] = float(acc);
    }
    return out;
}

} // namespace tesra::voice
