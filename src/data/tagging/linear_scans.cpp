#include "data/tagging/linear_scans.h"

#include <array>

namespace tesra::tagging {
namespace {

bool isAsciiAlnum(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

// \w
bool isWordChar(QChar c) { return isAsciiAlnum(c) || c == u'_'; }

// [\w-]: the characters of token segments.
bool isTokenChar(QChar c) { return isWordChar(c) || c == u'-'; }

// [\w.-]: the characters of path segments.
bool isPathChar(QChar c) { return isWordChar(c) || c == u'.' || c == u'-'; }

// [a-z0-9-] ignoring case: the characters of a domain label.
bool isLabelChar(QChar c) { return isAsciiAlnum(c) || c == u'-'; }

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// [a-z0-9.-] ignoring case: the characters of a dotted host name.
bool isHostChar(QChar c) { return isLabelChar(c) || c == u'.'; }

// \b at `at`, whatever the characters on either side.
bool boundaryAt(QStringView text, qsizetype at) {
    const bool wordBefore = at > 0 && isWordChar(text[at - 1]);
    const bool wordAfter = at < text.size() && isWordChar(text[at]);
    return wordBefore != wordAfter;
}

// \b just before `at`, where text[at] is a word character.
bool boundaryBefore(QStringView text, qsizetype at) { return at == 0 || !isWordChar(text[at - 1]); }

template <typename Pred>
qsizetype runEnd(QStringView text, qsizetype from, Pred inRun) {
    while (from < text.size() && inRun(text[from]))
        ++from;
    return from;
}

// The first `needle` in [from, to) that starts at a word boundary, or -1.
qsizetype firstAtBoundary(QStringView text, QStringView needle, qsizetype from, qsizetype to) {
    const QStringView window = text.first(to);
    for (qsizetype at = window.indexOf(needle, from); at >= 0; at = window.indexOf(needle, at + 1))
        if (boundaryBefore(text, at)) return at;
    return -1;
}

// A maximal run of token characters holds every start of a token that begins in it, and all of them end at
// the run's end: the first start at a word boundary gives the longest first segment, so it alone is tried,
// and the scan goes on after the run.
template <typename Accept>
bool anyTokenRun(QStringView text, QStringView prefix, Accept accept) {
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isTokenChar(text[i])) {
            ++i;
            continue;
        }
        const qsizetype end = runEnd(text, i, isTokenChar);
        const qsizetype start = firstAtBoundary(text, prefix, i, end);
        if (start >= 0 && accept(start, end)) return true;
        i = end;
    }
    return false;
}

// A file extension inside a path segment [start, end): a full stop after the segment's first character,
// one to eight letters or digits, then no word character.
bool holdsExtension(QStringView text, qsizetype start, qsizetype end) {
    for (qsizetype dot = start + 1; dot < end; ++dot) {
        if (text[dot] != u'.') continue;
        const qsizetype extEnd = runEnd(text, dot + 1, isAsciiAlnum);
        const qsizetype length = extEnd - dot - 1;
        if (length >= 1 && length <= 8 && (extEnd == text.size() || !isWordChar(text[extEnd]))) return true;
    }
    return false;
}

constexpr std::array<QStringView, 20> kBareDomainTops = {u"com", u"org", u"net", u"io",   u"co",  u"dev", u"app",
                                                         u"ai",  u"edu", u"gov", u"info", u"xyz", u"uk",  u"ca",
                                                         u"de",  u"fr",  u"jp",  u"au",   u"nl",  u"eu"};

// The length of the top-level label at `at` followed by a word boundary, or 0. Being followed by a boundary,
// it is the whole run of word characters there.
qsizetype topLabelAt(QStringView text, qsizetype at) {
    qsizetype end = at;
    while (end < text.size() && end - at <= 4 && isWordChar(text[end]))
        ++end;
    const QStringView word = text.sliced(at, end - at);
    if (word.size() < 2 || word.size() > 4 || (end < text.size() && isWordChar(text[end]))) return 0;
    for (const QStringView top : kBareDomainTops)
        if (word.compare(top, Qt::CaseInsensitive) == 0) return top.size();
    return 0;
}

// The end of the port the host-and-port pattern takes after the colon at `colon`, or -1. A port ends at a word
// boundary, so it is the whole run of digits there: one to four digits without a leading zero, or five from
// 60000 to 65535 (the only five-digit forms the pattern spells out).
qsizetype portEnd(QStringView text, qsizetype colon) {
    const qsizetype from = colon + 1;
    const qsizetype end = runEnd(text, from, isAsciiDigit);
    const qsizetype length = end - from;
    if (length == 0 || text[from] == u'0' || (end < text.size() && isWordChar(text[end]))) return -1;
    if (length <= 4) return end;
    if (length > 5) return -1;
    const int value = text.sliced(from, length).toInt();
    return value >= 60'000 && value <= 65'535 ? end : -1;
}

// The leftmost start at or after `from` of a host the pattern takes that ends at `colon`, or -1. The dotted
// form is one-dot-separated labels up to the colon; a start at a boundary with no "." before it, no ".."
// after it and a "." still to come gives one. The dotted-quad form is a case of it.
qsizetype hostStart(QStringView text, qsizetype from, qsizetype colon) {
    qsizetype runStart = colon;
    while (runStart > from && isHostChar(text[runStart - 1]))
        --runStart;
    qsizetype best = -1;
    if (colon > runStart && text[colon - 1] != u'.') {
        qsizetype lowest = runStart;
        qsizetype lastDot = -1;
        for (qsizetype i = runStart; i < colon; ++i) {
            if (text[i] != u'.') continue;
            if (text[i + 1] == u'.') lowest = i + 2;
            lastDot = i;
        }
        for (qsizetype start = lowest; start < lastDot; ++start) {
            if (text[start] != u'.' && boundaryAt(text, start)) {
                best = start;
                break;
            }
        }
    }
    constexpr QStringView kLocalhost = u"localhost";
    const qsizetype local = colon - kLocalhost.size();
    if (local >= from && (best < 0 || local < best) && boundaryAt(text, local) &&
        text.sliced(local, kLocalhost.size()).compare(kLocalhost, Qt::CaseInsensitive) == 0)
        best = local;
    return best;
}

} // namespace

bool hasMarkdownLink(QStringView text) {
    // "[" text "](" text ")": every "](" is checked once against the first "[" since the last "]" and
    // against the last ")" of the text.
    const qsizetype lastParen = text.lastIndexOf(u')');
    qsizetype openSinceClose = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'[') {
            if (openSinceClose < 0) openSinceClose = i;
        } else if (text[i] == u']') {
            const bool labelled = openSinceClose >= 0 && openSinceClose <= i - 2;
            if (labelled && i + 2 < text.size() && text[i + 1] == u'(' && text[i + 2] != u')' && lastParen > i + 2)
                return true;
            openSinceClose = -1;
        }
    }
    return false;
}

bool hasJwtInProse(QStringView text) {
    return anyTokenRun(text, u"eyJ", [&](qsizetype start, qsizetype end) {
        if (end - start - 3 < 10 || end >= text.size() || text[end] != u'.') return false;
        const qsizetype payloadEnd = runEnd(text, end + 1, isTokenChar);
        if (payloadEnd - end - 1 < 10 || payloadEnd >= text.size() || text[payloadEnd] != u'.') return false;
        return runEnd(text, payloadEnd + 1, isTokenChar) - payloadEnd - 1 >= 5;
    });
}

bool hasLegacyOpenAiKey(QStringView text) {
    constexpr QStringView kMarker = u"T3BlbkFJ";
    return anyTokenRun(text, u"sk-", [&](qsizetype start, qsizetype end) {
        // The marker needs 20 token characters before it (after the prefix) and 20 after it.
        const qsizetype from = start + 3 + 20;
        const qsizetype to = end - 20;
        return to - from >= kMarker.size() && text.sliced(from, to - from).contains(kMarker);
    });
}

bool hasRelativePath(QStringView text) {
    // Path segments are maximal runs of [\w.-]; two are joined when one "/" stands between them. The first
    // segment of a match needs a start not preceded by a word character or "/": its own first character
    // (unless a "/" comes before it) or any character after a "." or "-" inside it. The extension may sit in
    // any later segment of the chain, so segments are visited once each, from the end of the text.
    bool extensionAhead = false; // in the chain that starts with the segment at `nextStart`
    qsizetype nextStart = -1;
    for (qsizetype end = text.size(); end > 0;) {
        if (!isPathChar(text[end - 1])) {
            --end;
            continue;
        }
        qsizetype start = end - 1;
        while (start > 0 && isPathChar(text[start - 1]))
            --start;
        const bool extensionInNext = extensionAhead && nextStart == end + 1 && text[end] == u'/';
        if (extensionInNext) {
            bool startable = start == 0 || text[start - 1] != u'/';
            for (qsizetype i = start; !startable && i + 1 < end; ++i)
                startable = text[i] == u'.' || text[i] == u'-';
            if (startable) return true;
        }
        extensionAhead = holdsExtension(text, start, end) || extensionInNext;
        nextStart = start;
        end = start;
    }
    return false;
}

QList<TextSpan> bareDomainMatches(QStringView text) {
    const qsizetype size = text.size();
    // A label at `at`: 1 to 63 label characters, a letter or digit at both ends, then "."; `end` is the end
    // of the run of label characters that holds `at`. Gives the position after the ".", or -1.
    const auto labelAt = [&](qsizetype at, qsizetype end) -> qsizetype {
        if (at >= size || !isAsciiAlnum(text[at])) return -1;
        if (end - at > 63 || end >= size || text[end] != u'.' || !isAsciiAlnum(text[end - 1])) return -1;
        return end + 1;
    };
    // Labels chain deterministically, so the greedy repeat from a first label walks one chain and ends at
    // its last top-level label. A start that finds none fails, and so does every later start up to the end
    // of that chain (its first label leads onto the same chain): the search goes on from there.
    QList<TextSpan> matches;
    qsizetype runEndOfStart = 0; // the end of the label run that holds the current start
    for (qsizetype start = 0; start < size;) {
        if (!isAsciiAlnum(text[start]) || !boundaryBefore(text, start)) {
            ++start;
            continue;
        }
        if (runEndOfStart <= start) runEndOfStart = runEnd(text, start, isLabelChar);
        qsizetype node = labelAt(start, runEndOfStart);
        if (node < 0) {
            ++start;
            continue;
        }
        qsizetype top = -1;
        for (qsizetype next = node; next >= 0; next = labelAt(node, runEnd(text, node, isLabelChar))) {
            node = next;
            if (topLabelAt(text, node) > 0) top = node;
        }
        if (top < 0) {
            start = node;
            continue;
        }
        const qsizetype end = top + topLabelAt(text, top);
        matches.append({start, end});
        start = end;
    }
    return matches;
}

QList<TextSpan> hostPortHosts(QStringView text) {
    // A host holds no colon, so the hosts ending at successive colons lie apart and each colon's run of host
    // characters is walked once; a match found goes on after its port, as a global search does.
    QList<TextSpan> hosts;
    qsizetype from = 0;
    for (qsizetype colon = text.indexOf(u':'); colon >= 0; colon = text.indexOf(u':', colon + 1)) {
        const qsizetype end = portEnd(text, colon);
        if (end < 0) continue;
        const qsizetype start = hostStart(text, from, colon);
        if (start < 0) continue;
        hosts.append({start, colon});
        from = end;
        colon = end - 1;
    }
    return hosts;
}

} // namespace tesra::tagging
