#include "data/search/near_words.h"

#include "data/search/edit_distance.h"

#include <bit>

namespace tesra::search {
namespace {

// The width of the word character at `i` (2 for a letter beyond the first plane), or 0 when it is none: letters,
// digits and marks, which the word index keeps together as well.
qsizetype wordCharAt(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
        // Most copied text is ASCII: no lookup in the Unicode tables.
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ? 1 : 0;
    }
    char32_t code = c;
    qsizetype width = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
        width = 2;
    }
    return QChar::isLetterOrNumber(code) || QChar::isMark(code) ? width : 0;
}

// Visits the runs of word characters of the text's first `limit` characters that are at least `shortest` long,
// until `visit` answers true.
template <typename Visit>
bool anyRun(QStringView text, qsizetype limit, qsizetype shortest, Visit visit) {
    const QStringView read = text.first(std::min(text.size(), limit));
    qsizetype i = 0;
    while (i < read.size()) {
        while (i < read.size() && wordCharAt(read, i) == 0)
            ++i;
        const qsizetype start = i;
        for (qsizetype width = 0; i < read.size() && (width = wordCharAt(read, i)) > 0;)
            i += width;
        if (i - start >= shortest && visit(read.sliced(start, i - start))) return true;
    }
    return false;
}

// The ASCII letters and digits of a word as bits, for a quick first test: a word within k edits of a run lacks
// at most k of the run's distinct characters.
quint64 asciiMask(QStringView word) {
    quint64 mask = 0;
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            mask |= quint64(1) << (u - u'a');
        else if (u >= u'0' && u <= u'9')
            mask |= quint64(1) << (26 + u - u'0');
    }
    return mask;
}

} // namespace

int typoBound(qsizetype length) {
    if (length < 4) return 0;
    if (length < 8) return 1;
    if (length < 12) return 2;
    return 3;
}

NearWords::NearWords(const QList<detail::TrigramWord>& words) {
    for (const detail::TrigramWord& word : words) {
        if (!m_words.contains(word.word)) m_words << word.word;
        // Shorter runs would name too much ("b" of "probe-b").
        anyRun(word.word, word.word.size(), 3, [this](QStringView run) {
            const bool known = std::any_of(m_runs.cbegin(), m_runs.cend(), [&](const Run& r) { return r.text == run; });
            if (!known) m_runs.append({run.toString(), typoBound(run.size()), asciiMask(run)});
            return false;
        });
    }
    for (const Run& run : std::as_const(m_runs))
        m_shortest = std::min(m_shortest, run.text.size() - run.bound);
}

bool NearWords::heldBy(QStringView foldedText) const {
    for (const QString& word : m_words) {
        if (foldedText.contains(word)) return true;
    }
    return typoIn(foldedText);
}

bool NearWords::typoIn(QStringView foldedText) const {
    if (m_runs.isEmpty()) return false;
    // A word more than a run's bound shorter than the run is more edits away.
    return anyRun(foldedText, kScannedChars, m_shortest, [this](QStringView textWord) {
        const quint64 has = asciiMask(textWord);
        return std::any_of(m_runs.cbegin(), m_runs.cend(), [&](const Run& run) {
            return std::popcount(run.mask & ~has) <= run.bound &&
                   boundedEditDistance(run.text, textWord, run.bound).has_value();
        });
    });
}

} // namespace tesra::search
