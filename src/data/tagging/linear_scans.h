#pragma once

#include <QList>
#include <QStringView>

// Hand-written forms of the detector patterns a backtracking engine would rescan to the end of the text from
// every start position: "[a](" or "eyJ-" repeated over a megabyte, or one long dotted host, made each of them
// quadratic, spent the regular-expression time budget and so left a capture's tags to the machine's load.
// Each function answers exactly what the pattern quoted beside it answers, in one or two passes.
namespace tesra::tagging {

// \[[^\]]+\]\([^)]+\)
[[nodiscard]] bool hasMarkdownLink(QStringView text);

// \beyJ[\w-]{10,}\.[\w-]{10,}\.[\w-]{5,}
[[nodiscard]] bool hasJwtInProse(QStringView text);

// \bsk-[A-Za-z0-9_-]{20,}T3BlbkFJ[A-Za-z0-9_-]{20,}
[[nodiscard]] bool hasLegacyOpenAiKey(QStringView text);

// (?<![\w/])[\w.-]+(?:/[\w.-]+)+\.[A-Za-z0-9]{1,8}(?![\w])
[[nodiscard]] bool hasRelativePath(QStringView text);

struct TextSpan {
    qsizetype start = 0;
    qsizetype end = 0;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// Every match, in order, of a global search with the case-insensitive
// \b(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+(?:com|org|net|io|co|dev|app|ai|edu|gov|info|xyz|uk|ca|de|fr|jp|au|nl|eu)\b
[[nodiscard]] QList<TextSpan> bareDomainMatches(QStringView text);

// The hosts (the first group) of every match, in order, of a global search with the case-insensitive
// \b(localhost|(?:\d{1,3}\.){3}\d{1,3}|[a-z0-9-]+(?:\.[a-z0-9-]+)+):(?:6553[0-5]|655[0-2]\d|65[0-4]\d\d|6[0-4]\d{3}|[1-9]\d{0,3})\b
[[nodiscard]] QList<TextSpan> hostPortHosts(QStringView text);

} // namespace tesra::tagging
