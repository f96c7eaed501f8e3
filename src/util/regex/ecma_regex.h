#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tesra {

// One match of an EcmaRegex: offsets are UTF-16 code-unit indices into the subject.
struct RegexMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    // Group 0 is the whole match; a group that did not take part is std::nullopt (JavaScript's undefined).
    QList<std::optional<QString>> groups;
    QList<qsizetype> groupStarts; // -1 for a group that did not take part
    QList<QString> groupNames;    // name of each group ("" when unnamed), same length as groups

    [[nodiscard]] QString text() const { return groups.value(0).value_or(QString()); }
    // The group's text, or "" when it did not take part.
    [[nodiscard]] QString captured(int index) const;
    [[nodiscard]] std::optional<QString> named(QStringView name) const;
};

class RegexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A regular expression with ECMAScript (ECMA-262) syntax and non-Unicode semantics, compiled once with
// PCRE2 (16-bit, JIT) and safe to share across threads: ASCII \d \w \b, the ECMAScript \s set, '.'
// stopping at \n \r U+2028 U+2029 (unless dotAll), '$' only at the very end unless multiLine, multi-line
// '^'/'$' at ECMAScript line terminators, \uXXXX, back-references to unset groups matching empty,
// lookbehind, lazy quantifiers and case-insensitive matching. Every search runs under a match limit and a
// one-second time budget; a search that reaches either counts as no match rather than hanging.
//
// Where PCRE2 cannot follow JavaScript: lookbehinds must have a fixed length per alternative (others throw
// RegexError); captures inside a repeated group keep their value from an earlier iteration instead of being
// reset on each one; an iteration past the minimum of + or {n,} that matches nothing is kept (JavaScript
// refuses it; for ?, * and {0,n} we refuse it too); case-insensitive back-references fold ASCII letters
// only. Patterns rarely meet any of these.
class EcmaRegex {
public:
    enum class Flag { None = 0, IgnoreCase = 1, MultiLine = 2, DotAll = 4 };
    Q_DECLARE_FLAGS(Flags, Flag)

    // Throws RegexError when the pattern does not compile.
    explicit EcmaRegex(QStringView pattern, Flags flags = Flag::None);
    // Parses JavaScript flag letters ("i", "m", "s", "g"; "g" and "u"/"y" are accepted and ignored).
    EcmaRegex(QStringView pattern, QStringView flagLetters);
    ~EcmaRegex();
    EcmaRegex(EcmaRegex&&) noexcept;
    EcmaRegex& operator=(EcmaRegex&&) noexcept;
    EcmaRegex(const EcmaRegex&) = delete;
    EcmaRegex& operator=(const EcmaRegex&) = delete;

    [[nodiscard]] QString pattern() const;
    [[nodiscard]] Flags flags() const;
    // The number of capturing groups (group 0, the whole match, not counted).
    [[nodiscard]] int captureCount() const;

    // First match at or after `from` (RegExp.prototype.exec with lastIndex = from).
    [[nodiscard]] std::optional<RegexMatch> match(QStringView subject, qsizetype from = 0) const;
    // Whether the pattern matches anywhere in the subject; cheaper than match() as no groups are copied.
    [[nodiscard]] bool test(QStringView subject) const;
    // Every match, as String.prototype.matchAll with the global flag (an empty match advances by one).
    [[nodiscard]] QList<RegexMatch> matchAll(QStringView subject) const;
    // String.prototype.replace with the global flag; the replacement understands $$, $&, $`, $', $n, $nn
    // and $<name> as JavaScript does.
    [[nodiscard]] QString replaceAll(QStringView subject, QStringView replacement) const;
    [[nodiscard]] QString replaceAll(QStringView subject,
                                     const std::function<QString(const RegexMatch&)>& replacer) const;
    // String.prototype.split with a regular-expression separator (captured groups are spliced in; a group
    // that did not take part, undefined in JavaScript, is spliced in as "").
    [[nodiscard]] QStringList split(QStringView subject) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tesra

Q_DECLARE_OPERATORS_FOR_FLAGS(tesra::EcmaRegex::Flags)
