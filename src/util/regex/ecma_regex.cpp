#include "util/regex/ecma_regex.h"

#include "util/regex/ecma_pattern_translator.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QtDebug>

#include <atomic>

namespace tesra {
namespace {

// Enough for any sane pattern, small enough that a catastrophic one gives up in well under a second.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024; // the interpreter, used only when JIT is unavailable
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
// Reserved, not committed: a group repeated over a long text needs stack per iteration.
constexpr PCRE2_SIZE kJitStackMax = 4 * 1024 * 1024;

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
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, std::size(buffer));
    return length < 0 ? QStringLiteral("error %1").arg(code)
                      : QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

QString compileMessage(int code) {
    switch (code) {
    case PCRE2_ERROR_LOOKBEHIND_NOT_FIXED_LENGTH:
    case PCRE2_ERROR_LOOKBEHIND_TOO_COMPLICATED:
    case PCRE2_ERROR_LOOKBEHIND_TOO_LONG:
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
            break; // iteration is chosen by the method called, not by a flag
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

struct EcmaRegex::Impl {
    QString pattern;
    Flags flags;
    std::unique_ptr<pcre2_code, CodeFree> code;
    int captureCount = 0;
    QList<QString> groupNames;
    bool hasNamedGroups = false;
    mutable std::atomic<bool> warnedLimit{false};

    // The PCRE2 return code of one search starting at `from`; the ovector lies in `data`.
    int run(QStringView subject, qsizetype from, pcre2_match_data* data, MatchScratch& local) const {
        const auto* units = subject.isEmpty() ? kEmptySubject : subject.utf16();
        const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(units), PCRE2_SIZE(subject.size()),
                                   PCRE2_SIZE(from), 0, data, local.context.get());
        if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && !warnedLimit.exchange(true)) {
            // Reported once per pattern: a runaway pattern would otherwise flood the log on every item.
            qWarning("regex: /%s/ gave up (%s); counted as no match", qPrintable(pattern.left(80)),
                     qPrintable(pcre2Message(rc)));
        }
        return rc;
    }

    std::optional<RegexMatch> find(QStringView subject, qsizetype from) const {
        if (from < 0) from = 0;
        if (from > subject.size()) return std::nullopt;
        MatchScratch& local = scratch();
        pcre2_match_data* data = local.dataFor(captureCount);
        const int rc = run(subject, from, data, local);
        if (rc <= 0) return std::nullopt;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        RegexMatch match;
        match.start = qsizetype(ovector[0]);
        match.end = qsizetype(ovector[1]);
        match.groupNames = groupNames;
        match.groups.reserve(captureCount + 1);
        match.groupStarts.reserve(captureCount + 1);
        for (int i = 0; i <= captureCount; ++i) {
            const PCRE2_SIZE start = ovector[2 * i];
            if (i >= rc || start == PCRE2_UNSET) {
                match.groups.append(std::nullopt);
                match.groupStarts.append(-1);
            } else {
                const auto length = qsizetype(ovector[2 * i + 1] - start);
                match.groups.append(subject.mid(qsizetype(start), length).toString());
                match.groupStarts.append(qsizetype(start));
            }
        }
        return match;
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

    uint32_t options = PCRE2_DOTALL | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
    if (ignoreCase) options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    const std::unique_ptr<pcre2_compile_context, CompileContextFree> context{pcre2_compile_context_create(nullptr)};
    m_impl->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.pcre.utf16()),
                                     PCRE2_SIZE(translated.pcre.size()), options, &error, &errorOffset, context.get()));
    if (!m_impl->code) {
        throw RegexError(
            QStringLiteral("Invalid regular expression: /%1/: %2").arg(pattern, compileMessage(error)).toStdString());
    }
    // Without JIT (no executable memory, unsupported CPU) pcre2_match falls back to the interpreter.
    pcre2_jit_compile(m_impl->code.get(), PCRE2_JIT_COMPLETE);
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
    return m_impl->find(subject, from);
}

bool EcmaRegex::test(QStringView subject) const {
    MatchScratch& local = scratch();
    return m_impl->run(subject, 0, local.dataFor(m_impl->captureCount), local) > 0;
}

QList<RegexMatch> EcmaRegex::matchAll(QStringView subject) const {
    QList<RegexMatch> matches;
    qsizetype from = 0;
    while (auto match = m_impl->find(subject, from)) {
        // An empty match would be found again at the same place: step over one code unit, as lastIndex does.
        from = match->end == match->start ? match->end + 1 : match->end;
        matches.append(std::move(*match));
    }
    return matches;
}

namespace {

// GetSubstitution of ECMA-262: the $-patterns of a replacement string.
void appendSubstitution(QString& out, QStringView replacement, const RegexMatch& match, QStringView subject,
                        bool hasNamedGroups) {
    const qsizetype size = replacement.size();
    const int captureCount = int(match.groups.size()) - 1;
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
            out += match.text();
            ++i;
        } else if (next == u'`') {
            out += subject.left(match.start);
            ++i;
        } else if (next == u'\'') {
            out += subject.mid(std::min(match.end, subject.size()));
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
                out += match.captured(index);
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
                out += match.named(replacement.mid(i + 2, close - i - 2)).value_or(QString());
                i = close;
            }
        } else {
            out += u'$';
        }
    }
}

QString replaceEach(QStringView subject, const QList<RegexMatch>& matches,
                    const std::function<void(QString&, const RegexMatch&)>& appendReplacement) {
    QString out;
    out.reserve(subject.size());
    qsizetype next = 0;
    for (const RegexMatch& match : matches) {
        out += subject.mid(next, match.start - next);
        appendReplacement(out, match);
        next = match.end;
    }
    out += subject.mid(next);
    return out;
}

} // namespace

QString EcmaRegex::replaceAll(QStringView subject, QStringView replacement) const {
    const bool named = m_impl->hasNamedGroups;
    return replaceEach(subject, matchAll(subject), [&](QString& out, const RegexMatch& match) {
        appendSubstitution(out, replacement, match, subject, named);
    });
}

QString EcmaRegex::replaceAll(QStringView subject, const std::function<QString(const RegexMatch&)>& replacer) const {
    return replaceEach(subject, matchAll(subject),
                       [&](QString& out, const RegexMatch& match) { out += replacer(match); });
}

QStringList EcmaRegex::split(QStringView subject) const {
    const qsizetype size = subject.size();
    if (size == 0) return test(subject) ? QStringList() : QStringList{QString()};
    QStringList parts;
    qsizetype p = 0; // start of the piece being cut
    qsizetype q = 0; // where the next separator may start
    // The specification tries a sticky match at each q in turn; a search from q finds the first such q.
    while (q < size) {
        const auto match = m_impl->find(subject, q);
        if (!match || match->start >= size) break;
        if (match->end == p) {
            // An empty separator right where the piece starts cuts nothing.
            q = match->start + 1;
            continue;
        }
        parts.append(subject.mid(p, match->start - p).toString());
        for (int i = 1; i < match->groups.size(); ++i)
            parts.append(match->captured(i));
        p = match->end;
        q = p;
    }
    parts.append(subject.mid(p).toString());
    return parts;
}

} // namespace tesra
