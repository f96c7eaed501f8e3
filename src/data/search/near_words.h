#pragma once

#include "data/search/fts_expression.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <limits>

namespace tesra::search {

// How many edits a typed word of `length` characters may be from a word of an item and still name it: none up to
// 3 characters, one up to 7, two up to 11, three from 12.
[[nodiscard]] int typoBound(qsizetype length);

// Whether an item found by the trigram leg holds one of the query's trigram words closely enough to be listed.
// Sharing a three-letter window is not enough ("xylophone" and "photo.jpg" share "pho"), nor would counting
// shared windows be ("serevr" shares only "ser" with "server"). An item holds a typed word when its folded text
// holds the word itself (a partial word such as "serv" or "apple" in "pineapple"), or when one of its words, or a
// beginning of one at least as long as a run of three or more letters and digits of the typed word, is within
// the run's typoBound edits of it (boundedEditDistance: "serevr" names "server", "servr" names "servers"). Both
// sides are compared folded, as the trigram index holds them. A typo is looked for in the first kScannedChars
// characters of a text only; the word itself anywhere.
class NearWords {
public:
    static constexpr qsizetype kScannedChars = 8192;

    explicit NearWords(const QList<detail::TrigramWord>& words);

    [[nodiscard]] bool heldBy(QStringView foldedText) const;
    // The second half alone, for a caller that has looked for the words themselves already.
    [[nodiscard]] bool typoIn(QStringView foldedText) const;

private:
    struct Run {
        QString text;
        int bound = 0;
        quint64 mask = 0;
    };

    QStringList m_words;
    QList<Run> m_runs;
    // The shortest word of a text that may be near one of the runs.
    qsizetype m_shortest = std::numeric_limits<qsizetype>::max();
};

} // namespace tesra::search
