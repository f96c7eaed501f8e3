/*
 * Times a regular expression class at searching, testing, replacing, compiling and giving up on a
 * runaway match. The text benchmarks take their length from the argument, 1,024 or 1,048,576
 * characters. Text and pattern are made before the timed loop, except where construction itself is
 * measured.
 */
#include "util/regex/ecma_regex.h"

#include <benchmark/benchmark.h>

namespace {

using tesra::EcmaRegex;

// Prose with a web address every few lines, some non-ASCII and the odd line separator.
QString proseOf(qsizetype size) {
    const QString line = QStringLiteral("Meeting notes — café at 10:30, see https://example.com/path?q=%1&x=y for "
                                        "details; ping @sam.\u2028Next line without links, just words and numbers.\n");
    QString text;
    text.reserve(size + line.size());
    for (int i = 0; text.size() < size; ++i)
        text += line.arg(i);
    // Whole lines are appended until the length is reached, so the overshoot is cut to give
    // exactly size UTF-16 units.
    text.truncate(size);
    return text;
}

void findUrls(benchmark::State& state) {
    const EcmaRegex url(u"\\bhttps?://[^\\s<>\"]+", u"i");
    const QString text = proseOf(state.range(0));
    qsizetype found = 0;
    for (auto _ : state) {
        found = url.matchAll(text).size();
        benchmark::DoNotOptimize(found);
    }
    // A QString unit takes two bytes, so 1,024 units count as 2,048 bytes an iteration.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
    state.counters["matches"] = double(found);
}
BENCHMARK(findUrls)->Arg(1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

// The detector shape: an anchored whole-text test, answered "no" almost at once.
void testAnchoredMiss(benchmark::State& state) {
    // Without the m flag ^ holds only at the start: "Meeting" matches, the space after it is no
    // colon, and later positions cannot match.
    const EcmaRegex url(u"^[a-z][a-z0-9+.-]*://\\S+$", u"i");
    const QString text = proseOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(url.test(text));
}
BENCHMARK(testAnchoredMiss)->Arg(1024)->Arg(1024 * 1024);

void replaceWords(benchmark::State& state) {
    // The range à-ÿ keeps "café" one word, giving "<café>" and not "<caf>é".
    const EcmaRegex word(u"(?<w>[a-zà-ÿ]+)", u"i");
    const QString text = proseOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(word.replaceAll(text, u"<$<w>>"));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(replaceWords)->Arg(1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

void compileCaseInsensitive(benchmark::State& state) {
    for (auto _ : state) {
        EcmaRegex re(u"\\b(?:colou?rs?|background|shade|hue|théme)\\b[\\s:=(-]+([a-zé]{3,20})\\b", u"i");
        benchmark::DoNotOptimize(&re);
    }
}
BENCHMARK(compileCaseInsensitive)->Unit(benchmark::kMicrosecond);

// How long a catastrophic pattern runs before the match limit stops it.
void runawayGivesUp(benchmark::State& state) {
    const EcmaRegex runaway(u"(a+)+$");
    // The b makes $ fail, and (a+)+ can split 40 letters in 2^39 ways.
    const QString text = QString(40, u'a') + u'b';
    for (auto _ : state)
        benchmark::DoNotOptimize(runaway.test(text));
}
BENCHMARK(runawayGivesUp)->Unit(benchmark::kMillisecond);

} // namespace
