// User patterns: the ECMAScript layer over PCRE2 takes a pattern, its flags and a subject. A pattern either
// compiles or throws RegexError, and every match it reports lies inside the subject.
#include "fuzz_input.h"
#include "util/regex/ecma_regex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tesra;
    if (size > 4096) return -1;
    const QList<QByteArray> parts = fuzz::fields(data, size, 3);
    const QString pattern = QString::fromUtf8(parts[0]);
    const QString flags = QString::fromUtf8(parts[1].left(8));
    const QString subject = QString::fromUtf8(parts[2]);
    std::optional<EcmaRegex> regex;
    try {
        regex.emplace(pattern, flags);
    } catch (const RegexError&) {
        return 0;
    }
    const auto inside = [&](const RegexMatch& match) {
        if (match.start < 0 || match.start > match.end || match.end > subject.size())
            fuzz::fail("a match outside its subject", pattern);
        if (match.groups.size() != regex->captureCount() + 1 || match.groupStarts.size() != match.groups.size() ||
            match.groupNames.size() != match.groups.size())
            fuzz::fail("a match with the wrong number of groups", pattern);
    };
    if (const auto first = regex->match(subject)) inside(*first);
    (void)regex->test(subject);
    for (const RegexMatch& match : regex->matchAll(subject))
        inside(match);
    (void)regex->replaceAll(subject, QStringLiteral("[$&|$1|$<name>|$`|$'|$$]"));
    (void)regex->split(subject);
    return 0;
}
