#include "data/search/near_words.h"

#include "data/search/edit_distance.h"

namespace tesra::search {
namespace {

// Runs of letters, digits and marks, which the word index keeps together as well; the text is read up to
// `limit` characters.
template <typename Visit>
bool anyRun(QStringView text, qsizetype limit, Visit visit) {
    const qsizetype end = std::min(text.size(), limit);
    qsizetype start = -1;
    for (qsizetype i = 0; i <= end; ++i) {
        qsizetype width = 1;
        bool inWord = false;
        if (i < end) {
            char32_t c = text[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < end && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                width = 2;
            }
            inWord = QChar::isLetterOrNumber(c) || QChar::isMark(c);
        }
        if (inWord && start < 0) start = i;
        if (!inWord && start >= 0) {
            if (visit(text.mid(start, i - start))) return true;
            start = -1;
        }
        i += width - 1;
    }
    return false;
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
        anyRun(word.word, word.word.size(), [this](QStringView run) {
            const bool known = std::any_of(m_runs.cbegin(), m_runs.cend(), [&](const Run& r) { return r.text == run; });
            // Shorter runs would name too much ("b" of "probe-b").
            if (run.size() >= 3 && !known) m_runs.append({run.toString(), typoBound(run.size())});
            return false;
        });
    }
}

bool NearWords::heldBy(QStringView foldedText) const {
    for (const QString& word : m_words) {
        if (foldedText.contains(word)) return true;
    }
    if (m_runs.isEmpty()) return false;
    return anyRun(foldedText, kScannedChars, [this](QStringView textWord) {
        return std::any_of(m_runs.cbegin(), m_runs.cend(), [&](const Run& run) {
            return boundedEditDistance(run.text, textWord, run.bound).has_value();
        });
    });
}

} // namespace tesra::search
