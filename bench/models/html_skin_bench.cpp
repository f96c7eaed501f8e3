// Skin stripping runs when a rich item is pasted, on the UI loop: a megabyte of broken or hostile HTML (tags
// or style elements that never close, a tag full of white space) must cost a few passes over the text, not a
// rescan from every start. The floor is a copy of the same text.
#include "models/html_skin.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

QString repeatTo(const QString& block, qsizetype size) {
    QString text;
    text.reserve(size + block.size());
    while (text.size() < size)
        text += block;
    text.truncate(size);
    return text;
}

constexpr qsizetype kMegabyte = 1024 * 1024;

struct Hostile {
    const char* name;
    QString text;
};

const bool kRegistered = [] {
    const Hostile inputs[] = {
        {"unclosedTags", repeatTo(QStringLiteral("<a"), kMegabyte)},
        {"unclosedStyleElements", repeatTo(QStringLiteral("<style"), kMegabyte)},
        {"styleElementsWithoutEnd", repeatTo(QStringLiteral("<style>"), kMegabyte)},
        {"tagOfSpaces", QStringLiteral("<p") + QString(kMegabyte, u' ') + QStringLiteral("x>")},
        {"unclosedStyleAttributes", QStringLiteral("<p") + repeatTo(QStringLiteral(" style=\""), kMegabyte) + u'>'},
        {"styledPage",
         repeatTo(QStringLiteral("<p style=\"color: red; margin: 0\">Some <b>bold</b> text</p>\n"), kMegabyte)},
    };
    for (const Hostile& input : inputs) {
        benchmark::RegisterBenchmark((std::string("stripHtmlSkin1MB/") + input.name).c_str(),
                                     [text = input.text](benchmark::State& state) {
                                         for (auto _ : state)
                                             benchmark::DoNotOptimize(tesra::models::stripHtmlSkin(text));
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }
    return true;
}();

// The floor: a deep copy of the megabyte.
void copy1MB(benchmark::State& state) {
    const QString text = repeatTo(QStringLiteral("<p>text</p>"), kMegabyte);
    for (auto _ : state) {
        QString copy(text.constData(), text.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(copy1MB)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
