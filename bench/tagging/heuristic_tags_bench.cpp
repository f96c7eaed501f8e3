// Tagging runs on the UI loop for every capture, so a paste must never stall it: a typical clipboard text
// should take well under 100 µs, and a megabyte of anything (mixed text, template-heavy C++, blank lines,
// an HTML tag that never closes, and texts that a backtracking search rescans from every start) well under
// 250 ms. The floor is one pass over the same megabyte.
#include "data/tagging/heuristic_tags.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

using tesra::tagging::detectTags;
using tesra::tagging::inProseSearchTerms;

// Appends whole blocks until the text has at least `size` characters, then cuts it to exactly
// `size`, so the last block may end mid-word: a block of 4 asked for 10 grows 4, 8, 12 and is cut
// to 10. The block must not be empty, or the loop would never end for a positive size.
QString repeatTo(const QString& block, qsizetype size) {
    QString text;
    // The loop overshoots by less than one block, so this much room spares every append a
    // reallocation.
    text.reserve(size + block.size());
    while (text.size() < size)
        text += block;
    text.truncate(size);
    return text;
}

// About 1 KB: an e-mail someone copies, with a link, a price, a date, a phone number and a ticket key.
QString typicalText() {
    // The message is under half of 1,024 characters, so the text holds it twice and then the start
    // of a third copy.
    return repeatTo(QStringLiteral("Hi Sam,\n\nThanks for the call on 2024-03-15. The quote for the new office "
                                   "chairs is $1,249.00 including delivery; details at "
                                   "https://example.com/quotes/4711?ref=mail. Our account manager can be reached "
                                   "at (555) 123-4567 or anna@example.org. I've opened PROJ-482 to track the "
                                   "order and will update it when the invoice arrives.\n\nA few notes:\n"
                                   "- delivery window is 10:30 AM to 2 PM\n- the chairs are 45 cm wide\n"
                                   "- payment within 30 days\n\nBest,\nAnna\n"),
                    1024);
}

// Shared by several benchmarks, the one-pass floor among them: a change to this block shifts all
// their figures together.
QString mixedText(qsizetype size) {
    return repeatTo(
        QStringLiteral(
            "Release notes for v2.4.1: fixed the crash in the importer (see ABC-1234) and sped up search.\n"
            "name,age,city\nAnn,30,Paris\nBob,25,Rome\n"
            "def parse(line):\n    return [x.strip() for x in line.split(',')]\n"
            "Traceback (most recent call last):\n  File \"app.py\", line 12, in <module>\nKeyError: 'id'\n"
            "{\"id\": 12, \"tags\": [\"a\", \"b\"], \"url\": \"https://example.com/a/b\"}\n"
            "SELECT id, name FROM users WHERE created_at > '2024-01-01' ORDER BY id;\n"
            "Contact: someone@example.com, +1 (555) 123-4567, 192.168.1.20:8080, /usr/local/bin/tool\n"
            "<div class=\"note\"><p>Some <b>bold</b> text</p></div>\n"
            "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt.\n\n"),
        size);
}

// Dense in angle brackets that belong to template arguments, comparisons and shifts of meaning
// such as `a < b && c > d`, not to HTML.
QString cppWithTemplates(qsizetype size) {
    return repeatTo(
        QStringLiteral("template <typename Key, typename Value, typename Hash = std::hash<Key>>\n"
                       "class Cache {\npublic:\n"
                       "    std::optional<std::reference_wrapper<const Value>> find(const Key& key) const {\n"
                       "        auto it = m_map.find(key);\n"
                       "        if (it == m_map.end()) return std::nullopt;\n"
                       "        return std::cref(it->second);\n    }\n"
                       "    std::vector<std::pair<Key, std::shared_ptr<Value>>> entries() const;\n"
                       "private:\n    std::unordered_map<Key, Value, Hash> m_map; // a < b && c > d\n};\n\n"),
        size);
}

// The caller has built the text by now, so the loop times detectTags alone.
void run(benchmark::State& state, const QString& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(detectTags(text));
    // A QString holds two bytes per UTF-16 unit, so a text of 1,048,576 characters counts as
    // 2,097,152 bytes per iteration.
    state.SetBytesProcessed(qint64(state.iterations()) * text.size() * 2);
    // One more call after the timed loop: the count of tags is reported without adding to the
    // time.
    state.counters["tags"] = double(detectTags(text).size());
}

void detectTypical1KB(benchmark::State& state) { run(state, typicalText()); }
BENCHMARK(detectTypical1KB)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void detectMixed1MB(benchmark::State& state) { run(state, mixedText(1024 * 1024)); }
BENCHMARK(detectMixed1MB)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void detectCppTemplates1MB(benchmark::State& state) { run(state, cppWithTemplates(1024 * 1024)); }
BENCHMARK(detectCppTemplates1MB)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// One run of 102,400 line breaks between two short lines. A pattern that took the run and then
// failed, again from each start, would need about 102,400² / 2, or 5.2 billion, steps.
void detectBlankLines100KB(benchmark::State& state) {
    run(state, QStringLiteral("header line\n") + QString(100 * 1024, u'\n') + QStringLiteral("; end"));
}
BENCHMARK(detectBlankLines100KB)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// With every other `<` removed, no `</div>` can follow, so a search for the closing tag reads to
// the end in vain. The removals also leave the text somewhat under a megabyte.
void detectUnclosedTag1MB(benchmark::State& state) {
    run(state, QStringLiteral("<div class=\"x\">") + mixedText(1024 * 1024).remove(u'<'));
}
BENCHMARK(detectUnclosedTag1MB)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void inProseTypical1KB(benchmark::State& state) {
    // Built before the loop to stay out of the timing. `run` does not serve here because it calls
    // detectTags.
    const QString text = typicalText();
    for (auto _ : state)
        benchmark::DoNotOptimize(inProseSearchTerms(text));
}
BENCHMARK(inProseTypical1KB)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void inProseMixed1MB(benchmark::State& state) {
    // The same text as in detectMixed1MB, so the two times compare directly.
    const QString text = mixedText(1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(inProseSearchTerms(text));
}
BENCHMARK(inProseMixed1MB)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// A megabyte of each: what would make a pattern rescan the rest of the text from each of its starts.
struct Adversarial {
    const char* name;
    // Stands once before the repeated part; empty where the repetition alone is the case.
    QString head;
    // Must not be empty, as repeatTo would not end.
    QString repeated;
};

// Each entry offers a great many starts: "[a](" opens 262,144 links in a megabyte and closes none.
// The array must stay above kAdversarialRegistered, whose initializer reads it, since
// namespace-scope objects here are initialized in order of definition.
const Adversarial kAdversarial[] = {
    {"unclosedLinks", {}, QStringLiteral("[a](")},
    {"tokenPrefixes", {}, QStringLiteral("eyJ-")},
    {"keyPrefixes", {}, QStringLiteral("sk-")},
    {"longTableName", QStringLiteral("x select from "), QStringLiteral("a")},
    {"longDottedHost", QStringLiteral("www."), QStringLiteral("a.")},
    {"dottedWords", {}, QStringLiteral("a.")},
    {"longNameBeforeAt", {}, QStringLiteral("aaaaaaaa@ ")},
    {"hyphenatedWord", {}, QStringLiteral("a-")},
    {"digitList", {}, QStringLiteral("1,")},
    {"hostAndPortChain", {}, QStringLiteral("ab.")},
    {"slashedWords", {}, QStringLiteral("a/")},
};

// The head counts towards the megabyte, while " end" comes on top, giving 1,048,580 characters.
// The ending keeps the repeated run from touching the end of the text.
QString adversarialText(const Adversarial& a) {
    return a.head + repeatTo(a.repeated, 1024 * 1024 - a.head.size()) + QStringLiteral(" end");
}

// The initializer runs before main, as the BENCHMARK macros' registrations do, so these cases are
// known when the benchmarks start. The bool only gives the lambda a declaration to run in.
const bool kAdversarialRegistered = [] {
    for (const Adversarial& a : kAdversarial) {
        // The entry's name ends the benchmark's, as in "detectAdversarial1MB/digitList", so a
        // filter can pick one case. The closure captures the entry by value and builds its text
        // only when run.
        benchmark::RegisterBenchmark((std::string("detectAdversarial1MB/") + a.name).c_str(),
                                     [a](benchmark::State& state) { run(state, adversarialText(a)); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("inProseAdversarial1MB/") + a.name).c_str(),
                                     [a](benchmark::State& state) {
                                         const QString text = adversarialText(a);
                                         for (auto _ : state)
                                             benchmark::DoNotOptimize(inProseSearchTerms(text));
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }
    return true;
}();

// The floor: reading the megabyte once.
void scanOnce1MB(benchmark::State& state) {
    // The same text as the mixed benchmarks, so their times divided by this one tell roughly how
    // many plain passes they cost.
    const QString text = mixedText(1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(text.count(u'\n'));
}
BENCHMARK(scanOnce1MB)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
