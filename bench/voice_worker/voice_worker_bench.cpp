// Speed goals of the voice worker: resampling a minute of audio, and finishing a long dictation with many
// correction rules. Each runs beside its floor, measured in the same run.
#include "../support/latency.h"
#include "voice_worker/engine/resampler.h"
#include "voice_worker/text/text_finisher.h"

#include <QStringList>

#include <cmath>
#include <cstring>

namespace {

using tesra::voice::Resampler;

std::vector<float> minuteOfAudio(int rate) {
    std::vector<float> out(std::size_t(60) * std::size_t(rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = float(0.3 * std::sin(2 * M_PI * 440.0 * double(i) / rate) +
                       0.1 * std::sin(2 * M_PI * 3100.0 * double(i) / rate));
    return out;
}

// Goal: 44.1 kHz under 200 ms, 48 kHz under 100 ms.
void BM_Resample60s(benchmark::State& state) {
    const int rate = int(state.range(0));
    const std::vector<float> audio = minuteOfAudio(rate);
    (void)Resampler::resample(audio, rate); // the filter bank is built once per rate pair
    tesra::bench::timed(state, [&] { benchmark::DoNotOptimize(Resampler::resample(audio, rate)); });
}
BENCHMARK(BM_Resample60s)->Arg(44100)->Arg(48000)->Arg(22050)->Arg(8000)->Unit(benchmark::kMillisecond);

// Floor: copying the same minute into double precision once, as the resampler's padding does.
void BM_Resample60sFloorCopy(benchmark::State& state) {
    const int rate = int(state.range(0));
    const std::vector<float> audio = minuteOfAudio(rate);
    tesra::bench::timed(state, [&] {
        std::vector<double> copy(audio.begin(), audio.end());
        benchmark::DoNotOptimize(copy.data());
    });
}
BENCHMARK(BM_Resample60sFloorCopy)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

QString dictation(int words) {
    static const QStringList kWords = {"the",    "meeting", "with",  "cloud", "code", "team", "moved",  "to", "friday",
                                       "please", "send",    "notes", "and",   "new",  "york", "budget", "by", "noon"};
    QStringList out;
    for (int i = 0; i < words; ++i)
        out.append(kWords[(i * 7 + i / 3) % kWords.size()]);
    return out.join(u' ');
}

// A user's long rule list: a few dozen phrases that occur in the dictation, the rest elsewhere in life.
tesra::json::Object settingsWithRules(int rules) {
    static const QStringList kHeard = {"cloud code", "new york", "send notes", "the team", "by noon", "friday please"};
    tesra::json::Array corrections;
    for (int i = 0; i < rules; ++i) {
        const QString heard = i % 10 == 0 ? kHeard[(i / 10) % kHeard.size()] + QStringLiteral(" %1").arg(i % 3)
                                          : QStringLiteral("phrase%1 word").arg(i);
        corrections.append(tesra::json::Object{{"heard", i < int(kHeard.size()) ? kHeard[i] : heard},
                                               {"replacement", QStringLiteral("Phrase %1").arg(i)}});
    }
    return {{"punctuation", false}, {"corrections", corrections}, {"vocabulary", tesra::json::Array{"New York"}}};
}

// Goal: 500 rules over 2,000 words under 50 ms.
void BM_FinishText500Rules2000Words(benchmark::State& state) {
    const QString text = dictation(2000);
    const tesra::json::Object settings = settingsWithRules(500);
    tesra::bench::timed(state, [&] { benchmark::DoNotOptimize(tesra::voice::finishText(text, settings, nullptr)); });
}
BENCHMARK(BM_FinishText500Rules2000Words)->Unit(benchmark::kMillisecond);

// Floor: finishing the same text with no rule at all.
void BM_FinishTextFloorNoRules(benchmark::State& state) {
    const QString text = dictation(2000);
    const tesra::json::Object settings{{"punctuation", false}};
    tesra::bench::timed(state, [&] { benchmark::DoNotOptimize(tesra::voice::finishText(text, settings, nullptr)); });
}
BENCHMARK(BM_FinishTextFloorNoRules)->Unit(benchmark::kMillisecond);

} // namespace
