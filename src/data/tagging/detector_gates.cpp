#include "data/tagging/detector_gates.h"

#include "models/white_space.h"

#include <algorithm>

namespace tesra::tagging {
namespace {

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool isHexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

bool isUpperNameChar(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'; }

bool isHostChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// What "[\w.$]" matches: the characters of a Java frame's class and method name.
bool isFrameNameChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' ||
           c == u'$';
}

// Calls `visit` with the index of the first character of every line (0 and after every line feed) until it
// returns true.
template <typename Visit>
bool anyLineStart(QStringView text, Visit visit) {
    for (qsizetype start = 0; start <= text.size();) {
        if (visit(start)) return true;
        const qsizetype feed = text.indexOf(u'\n', start);
        if (feed < 0) return false;
        start = feed + 1;
    }
    return false;
}

// Every occurrence of a one-character needle until `accept` takes the index just after it.
template <typename Accept>
bool anyAfter(QStringView text, QChar needle, Accept accept) {
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1))
        if (accept(at + 1)) return true;
    return false;
}

} // namespace

DetectorGates::DetectorGates(QStringView text) : m_text(text) {
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t a = text[i - 1].unicode();
        const char16_t b = text[i].unicode();
        if (a < 128 && b < 128) m_pairs.set(asciiLower(a) * 128 + asciiLower(b));
    }
}

bool DetectorGates::mayContain(QStringView needle) const {
    for (qsizetype i = 1; i < needle.size(); ++i) {
        const char16_t a = needle[i - 1].unicode();
        const char16_t b = needle[i].unicode();
        if (a < 128 && b < 128 && !m_pairs.test(asciiLower(a) * 128 + asciiLower(b))) return false;
    }
    return true;
}

bool DetectorGates::holdsAny(std::initializer_list<QStringView> needles, Qt::CaseSensitivity cs) const {
    return std::any_of(needles.begin(), needles.end(), [&](QStringView needle) {
        if (needle.size() == 1) return m_text.contains(needle.front(), cs);
        return mayContain(needle) && m_text.contains(needle, cs);
    });
}

bool DetectorGates::sql() const {
    constexpr auto kCi = Qt::CaseInsensitive;
    return holdsAny({u"insert", u"delete", u"create", u"alter", u"drop"}, kCi) ||
           (holdsAny({u"select"}, kCi) && holdsAny({u"from"}, kCi)) ||
           (holdsAny({u"update"}, kCi) && holdsAny({u"set"}, kCi));
}

bool DetectorGates::stack() const {
    if (holdsAny({u"Traceback (most recent call last)", u"File \"", u"Error:", u"Exception:"})) return true;
    if (!mayContain(u"at ") || !m_text.contains(u'(')) return false;
    const QStringView text = m_text;
    for (qsizetype at = text.indexOf(u"at "); at >= 0; at = text.indexOf(u"at ", at + 1)) {
        qsizetype i = at + 3;
        while (i < text.size() && isFrameNameChar(text[i]))
            ++i;
        if (i > at + 3 && i < text.size() && text[i] == u'(') return true;
    }
    return false;
}

bool DetectorGates::command() const {
    const QStringView text = m_text;
    const bool dollarThenSpace =
        anyAfter(text, u'$', [&](qsizetype i) { return i < text.size() && models::isWhiteSpace(text[i]); });
    return dollarThenSpace || holdsAny({u"sudo", u"git", u"npm", u"yarn", u"docker", u"kubectl", u"brew", u"apt",
                                        u"pip", u"curl", u"ssh", u"cargo"});
}

bool DetectorGates::hexdump() const {
    const QStringView text = m_text;
    return anyLineStart(text, [&](qsizetype start) {
        if (text.size() - start < 6) return false;
        const QStringView head = text.sliced(start, 6);
        return std::all_of(head.begin(), head.end(), isHexDigit);
    });
}

bool DetectorGates::envVar() const {
    const QStringView text = m_text;
    return anyLineStart(text, [&](qsizetype i) {
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        if (text.sliced(i).startsWith(u"export")) return true;
        if (i >= text.size() || text[i] < u'A' || text[i] > u'Z') return false;
        const qsizetype nameStart = i;
        while (i < text.size() && isUpperNameChar(text[i]))
            ++i;
        return i - nameStart >= 3 && i < text.size() && text[i] == u'=';
    });
}

bool DetectorGates::hostPort() const {
    const QStringView text = m_text;
    return anyAfter(text, u':', [&](qsizetype i) {
        if (i >= text.size() || text[i] < u'1' || text[i] > u'9') return false;
        const qsizetype colon = i - 1;
        qsizetype start = colon;
        while (start > 0 && isHostChar(text[start - 1]))
            --start;
        const QStringView host = text.sliced(start, colon - start);
        return host.contains(u'.') || host.endsWith(u"localhost", Qt::CaseInsensitive);
    });
}

} // namespace tesra::tagging
