#include "util/regex/ecma_regex.h"

#include "util/regex/ecma_pattern_translator.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QVarLengthArray>
#include <QtDebug>

#include <atomic>
#include <chrono>

namespace tesra {
namespace {

// Enough for any sane pattern, small enough that a catastrophic one gives up in well under a second.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024; // the interpreter, used only when JIT is unavailable
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
// Reserved, not committed: a group repeated over a long text needs stack per iteration.
constexpr PCRE2_SIZE kJitStackMax = 4 * 1024 * 1024;
// The match limit stops exponential backtracking but not a lazy scan to the end of the text from each of
// thousands of starts (an unclosed-tag pattern over a megabyte takes tens of seconds); a search that runs
// this long is abandoned as no match.
constexpr std::chrono::milliseconds kTimeBudget{1000};
constexpr unsigned kStartsBetweenClockReads = 8;

// The time left to one search, checked by a callout at each start position of patterns that can scan far
// (those with an unbounded repeat). Each search has its own, so a long replaceAll with a slow replacer is
// never cut short.
struct Budget {
    std::chrono::steady_clock::time_point deadline; // set at the first start, so searches without a callout
    unsigned starts = 0;                            // never read the clock
};

constexpr uint32_t kBudgetCallout = 1;

// Every callout of our translated patterns: the time budget at each start, and the check that an optional
// iteration of a capturing group did not match empty.
int onCallout(pcre2_callout_block* block, void* data) {
    if (block->callout_number == uint32_t(regex::kEmptyIterationCallout)) {
        const PCRE2_SIZE* ovector = block->offset_vector;
        const uint32_t group = block->capture_last;
        return ovector[2 * group] == ovector[2 * group + 1] ? 1 : 0; // positive: backtrack from here
    }
    auto* budget = static_cast<Budget*>(data);
    if (budget->starts++ == 0) {
        budget->deadline = std::chrono::steady_clock::now() + kTimeBudget;
        return 0;
    }
    if (budget->starts % kStartsBetweenClockReads != 0) return 0;
    return std::chrono::steady_clock::now() < budget->deadline ? 0 : PCRE2_ERROR_CALLOUT;
}

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextFree {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct JitStackFree {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};
struct CompileContextFree {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

// Per-thread matching state, so one compiled pattern can serve every thread without locks.
struct MatchScratch {
    std::unique_ptr<pcre2_jit_stack, JitStackFree> jitStack{
        pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr)};
    std::unique_ptr<pcre2_match_context, MatchContextFree> context{pcre2_match_context_create(nullptr)};
    std::unique_ptr<pcre2_match_data, MatchDataFree> data;
    uint32_t pairs = 0;

    MatchScratch() {
        Q_ASSERT(context);
        pcre2_set_match_limit(context.get(), kMatchLimit);
        pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
        if (jitStack) pcre2_jit_stack_assign(context.get(), nullptr, jitStack.get());
    }

    pcre2_match_data* dataFor(int captureCount) {
        const auto needed = uint32_t(captureCount + 1);
        if (!data || pairs < needed) {
            data.reset(pcre2_match_data_create(needed, nullptr));
            pairs = needed;
        }
        return data.get();
    }
};

MatchScratch& scratch() {
    thread_local MatchScratch instance;
    return instance;
}

QString pcre2Message(int code) {
    if (code == PCRE2_ERROR_CALLOUT) return QStringLiteral("time budget of %1 ms spent").arg(kTimeBudget.count());
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, std::size(buffer));
    return length < 0 ? QStringLiteral("error %1").arg(code)
                      : QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

QString compileMessage(int code) {
    switch (code) {
    case PCRE2_ERROR_LOOKBEHIND_NOT_FIXED_LENGTH:
    case PCRE2_ERROR_LOOKBEHIND_TOO_COMPLICATED:
        return QStringLiteral("lookbehind assertions whose length varies are not supported");
    default:
        return pcre2Message(code);
    }
}

EcmaRegex::Flags flagsFromLetters(QStringView letters) {
    EcmaRegex::Flags flags;
    for (QChar letter : letters) {
        switch (letter.unicode()) {
        case 'i':
            flags |= EcmaRegex::Flag::IgnoreCase;
            break;
        case 'm':
            flags |= EcmaRegex::Flag::MultiLine;
            break;
        case 's':
            flags |= EcmaRegex::Flag::DotAll;
            break;
        case 'g':
        case 'u':
        case 'y':
        case 'd':
            // Iteration (g, y) is chosen by the method called and every match carries its indices (d); "u" is
            // taken as the non-Unicode mode, which the patterns of this program are written for.
            break;
        default:
            throw RegexError(QStringLiteral("Invalid regular expression flags '%1'").arg(letters).toStdString());
        }
    }
    return flags;
}

// A PCRE2 subject must not be null, even when empty.
const char16_t kEmptySubject[1] = {0};

} // namespace

QString RegexMatch::captured(int index) const { return groups.value(index).value_or(QString()); }

std::optional<QString> RegexMatch::named(QStringView name) const {
    for (qsizetype i = 1; i < groupNames.size(); ++i) {
        if (groupNames[i] == name) return groups.value(i);
    }
    return std::nullopt;
}

namespace {

// Where one match and its groups lie in the subject: pairs of start and end, -1 for a group that did not
// take part. Kept apart from RegexMatch so that replacing and splitting copy no text they do not need.
struct Spans {
    QVarLengthArray<qsizetype, 20> offsets;

    [[nodiscard]] qsizetype start(int group = 0) const { return offsets[2 * group]; }
    [[nodiscard]] qsizetype end(int group = 0) const { return offsets[2 * group + 1]; }
    [[nodiscard]] int groupCount() const { return int(offsets.size() / 2) - 1; }
    [[nodiscard]] QStringView text(QStringView subject, int group) const {
        return start(group) < 0 ? QStringView() : subject.mid(start(group), end(group) - start(group));
    }
};

} // namespace

struct EcmaRegex::Impl {
    QString pattern;
    Flags flags;
    std::unique_ptr<pcre2_code, CodeFree> code;
    int captureCount = 0;
    QList<QString> groupNames;
    bool hasNamedGroups = false;
    bool jitCompiled = false; // then pcre2_jit_match skips pcre2_match's checks, which our calls never need
    mutable std::atomic<bool> warnedLimit{false};

    // The PCRE2 return code of one search starting at `from`; the ovector lies in `data`.
    int run(QStringView subject, qsizetype from, pcre2_match_data* data, MatchScratch& local) const {
        Budget budget;
        pcre2_set_callout(local.context.get(), onCallout, &budget);
        const auto* units = subject.isEmpty() ? kEmptySubject : subject.utf16();
        const auto match = jitCompiled ? pcre2_jit_match : pcre2_match;
        const int rc = match(code.get(), reinterpret_cast<PCRE2_SPTR>(units), PCRE2_SIZE(subject.size()),
                             PCRE2_SIZE(from), 0, data, local.context.get());
        if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && !warnedLimit.exchange(true)) {
            // Reported once per pattern: a runaway pattern would otherwise flood the log on every item.
            qWarning("regex: /%s/ gave up (%s); counted as no match", qPrintable(pattern.left(80)),
                     qPrintable(pcre2Message(rc)));
        }
        return rc;
    }

    bool find(QStringView subject, qsizetype from, Spans& spans) const {
        if (from < 0) from = 0;
        if (from > subject.size()) return false;
        MatchScratch& local = scratch();
        pcre2_match_data* data = local.dataFor(captureCount);
        const int rc = run(subject, from, data, local);
        if (rc <= 0) return false;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        spans.offsets.resize(2 * (captureCount + 1));
        for (int i = 0; i <= captureCount; ++i) {
            const bool set = i < rc && ovector[2 * i] != PCRE2_UNSET;
            spans.offsets[2 * i] = set ? qsizetype(ovector[2 * i]) : -1;
            spans.offsets[2 * i + 1] = set ? qsizetype(ovector[2 * i + 1]) : -1;
        }
        return true;
    }

    RegexMatch toMatch(QStringView subject, const Spans& spans) const {
        RegexMatch match;
        match.start = spans.start();
        match.end = spans.end();
        match.groupNames = groupNames;
        match.groups.reserve(captureCount + 1);
        match.groupStarts.reserve(captureCount + 1);
        for (int i = 0; i <= captureCount; ++i) {
            match.groupStarts.append(spans.start(i));
            if (spans.start(i) < 0) {
                match.groups.append(std::nullopt);
            } else {
                match.groups.append(spans.text(subject, i).toString());
            }
        }
        return match;
    }

    // Calls `visit` with each match in turn, as a global RegExp's exec loop finds them.
    template <typename Visit>
    void forEach(QStringView subject, Visit&& visit) const {
        Spans spans;
        qsizetype from = 0;
        while (find(subject, from, spans)) {
            // An empty match would be found again at the same place: step over one code unit, as lastIndex does.
            from = spans.end() == spans.start() ? spans.end() + 1 : spans.end();
            visit(spans);
        }
    }

    template <typename AppendReplacement>
    QString replace(QStringView subject, AppendReplacement&& appendReplacement) const {
        QString out;
        out.reserve(subject.size());
        qsizetype next = 0;
        forEach(subject, [&](const Spans& spans) {
            out += subject.mid(next, spans.start() - next);
            appendReplacement(out, spans);
            next = spans.end();
        });
        out += subject.mid(next);
        return out;
    }

    // GetSubstitution of ECMA-262: the $-patterns of a replacement string.
    void appendSubstitution(QString& out, QStringView replacement, QStringView subject, const Spans& spans) const {
        const qsizetype size = replacement.size();
        auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = replacement[i];
            if (c != u'$' || i + 1 == size) {
                out += c;
                continue;
            }
            const QChar next = replacement[i + 1];
            if (next == u'$') {
                out += u'$';
                ++i;
            } else if (next == u'&') {
                out += spans.text(subject, 0);
                ++i;
            } else if (next == u'`') {
                out += subject.left(spans.start());
                ++i;
            } else if (next == u'\'') {
                out += subject.mid(spans.end());
                ++i;
            } else if (isDigit(next)) {
                int digitCount = i + 2 < size && isDigit(replacement[i + 2]) ? 2 : 1;
                int index = replacement.mid(i + 1, digitCount).toInt();
                if (index > captureCount && digitCount == 2) {
                    // $12 with fewer than 12 groups is $1 followed by "2".
                    digitCount = 1;
                    index = next.unicode() - '0';
                }
                if (index >= 1 && index <= captureCount) {
                    out += spans.text(subject, index);
                } else {
                    out += replacement.mid(i, 1 + digitCount);
                }
                i += digitCount;
            } else if (next == u'<' && hasNamedGroups) {
                const qsizetype close = replacement.indexOf(u'>', i + 2);
                if (close < 0) {
                    out += u"$<";
                    ++i;
                } else {
                    const qsizetype group = groupNames.indexOf(replacement.mid(i + 2, close - i - 2));
                    if (group > 0) out += spans.text(subject, int(group));
                    i = close;
                }
            } else {
                out += u'$';
            }
        }
    }
};

EcmaRegex::EcmaRegex(QStringView pattern, Flags flags) : m_impl(std::make_unique<Impl>()) {
    m_impl->pattern = pattern.toString();
    m_impl->flags = flags;
    const bool ignoreCase = flags.testFlag(Flag::IgnoreCase);
    const regex::TranslatedPattern translated =
        regex::translateEcmaPattern(pattern, {.ignoreCase = ignoreCase,
                                              .multiLine = flags.testFlag(Flag::MultiLine),
                                              .dotAll = flags.testFlag(Flag::DotAll)});
    m_impl->captureCount = translated.captureCount;
    m_impl->groupNames = translated.groupNames;
    m_impl->hasNamedGroups = translated.hasNamedGroups;

    // UTF and UCP stay off for good: JavaScript's non-Unicode mode sees UTF-16 code units and ASCII \d \w \b.
    uint32_t options =
        PCRE2_DOTALL | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;
    if (ignoreCase) options |= PCRE2_CASELESS;
    const QString source = translated.hasUnboundedRepeat
                               ? QStringLiteral("(?C%1)(?:%2)").arg(kBudgetCallout).arg(translated.pcre)
                               : translated.pcre;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    const std::unique_ptr<pcre2_compile_context, CompileContextFree> context{pcre2_compile_context_create(nullptr)};
    m_impl->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.utf16()), PCRE2_SIZE(source.size()), options,
                                     &error, &errorOffset, context.get()));
    if (!m_impl->code) {
        throw RegexError(
            QStringLiteral("Invalid regular expression: /%1/: %2").arg(pattern, compileMessage(error)).toStdString());
    }
    // Without JIT (no executable memory, unsupported CPU) pcre2_match falls back to the interpreter.
    m_impl->jitCompiled = pcre2_jit_compile(m_impl->code.get(), PCRE2_JIT_COMPLETE) == 0;
}

EcmaRegex::EcmaRegex(QStringView pattern, QStringView flagLetters)
    : EcmaRegex(pattern, flagsFromLetters(flagLetters)) {}

EcmaRegex::~EcmaRegex() = default;
EcmaRegex::EcmaRegex(EcmaRegex&&) noexcept = default;
EcmaRegex& EcmaRegex::operator=(EcmaRegex&&) noexcept = default;

QString EcmaRegex::pattern() const { return m_impl->pattern; }

EcmaRegex::Flags EcmaRegex::flags() const { return m_impl->flags; }

int EcmaRegex::captureCount() const { return m_impl->captureCount; }

std::optional<RegexMatch> EcmaRegex::match(QStringView subject, qsizetype from) const {
    Spans spans;
    if (!m_impl->find(subject, from, spans)) return std::nullopt;
    return m_impl->toMatch(subject, spans);
}

bool EcmaRegex::test(QStringView subject) const {
    MatchScratch& local = scratch();
    return m_impl->run(subject, 0, local.dataFor(m_impl->captureCount), local) > 0;
}

QList<RegexMatch> EcmaRegex::matchAll(QStringView subject) const {
    QList<RegexMatch> matches;
    m_impl->forEach(subject, [&](const Spans& spans) { matches.append(m_impl->toMatch(subject, spans)); });
    return matches;
}

QString EcmaRegex::replaceAll(QStringView subject, QStringView replacement) const {
    return m_impl->replace(subject, [&](QString& out, const Spans& spans) {
        m_impl->appendSubstitution(out, replacement, subject, spans);
    });
}

QString EcmaRegex::replaceAll(QStringView subject, const std::function<QString(const RegexMatch&)>& replacer) const {
    return m_impl->replace(subject,
                           [&](QString& out, const Spans& spans) { out += replacer(m_impl->toMatch(subject, spans)); });
}

QStringList EcmaRegex::split(QStringView subject) const {
    const qsizetype size = subject.size();
    if (size == 0) return test(subject) ? QStringList() : QStringList{QString()};
    QStringList parts;
    Spans spans;
    qsizetype p = 0; // start of the piece being cut
    qsizetype q = 0; // where the next separator may start
    // JavaScript tries a sticky match at each q in turn; a search from q finds the first q where one succeeds.
    while (q < size) {
        if (!m_impl->find(subject, q, spans) || spans.start() >= size) break;
        if (spans.end() == p) {
            // An empty separator right where the piece starts cuts nothing.
            q = spans.start() + 1;
            continue;
        }
        parts.append(subject.mid(p, spans.start() - p).toString());
        for (int i = 1; i <= spans.groupCount(); ++i)
            parts.append(spans.text(subject, i).toString());
        p = spans.end();
        q = p;
    }
    parts.append(subject.mid(p).toString());
    return parts;
}

} // namespace tesra
