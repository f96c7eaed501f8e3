#pragma once

#include "data/store/ranking/phrase_cells.h"
#include "data/store/ranking/term_stems.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>
#include <vector>

namespace tesra::sql {
class Statement;
}

namespace tesra::store {

// A typed phrase ending in a prefix ("docs.python.o"*: doc, python, o*) as it extends a shorter phrase the
// connection knows ("docs.python"*: doc, python*). Every hit of the longer starts where a hit of the shorter does,
// so its rows are among the shorter's, with at most as many hits in each. Walking the longer phrase reads every
// list of words its last letters start ("o" is most of the index); the words that actually follow the phrase in
// the shorter's rows ("org") are few, and the exact phrases they make are cheap to walk. This type reads one
// row's stored text as the index tokenizes it: which of the shorter's hits the longer has, with what weighted
// count, and which words follow.
class PhraseExtension {
public:
    // None unless `longer` extends `shorter`: each of the shorter's tokens but its last is the longer's token at
    // the same place, and its last (a prefix) starts the longer's token there. Both end in a prefix token; the
    // longer has at least two tokens.
    static std::optional<PhraseExtension> of(QList<QByteArray> longer, QList<QByteArray> shorter);

    // The longer phrase's hits in one stored row, as the index counts them.
    struct RowHits {
        // How many of the shorter phrase's hits the row holds, and how many of them the longer has.
        int shorterHits = 0;
        int hits = 0;
        // The longer's weighted hit count: each hit's column weight in column then position order, as bm25() adds
        // them.
        double f = 0;
        // The words that complete the longer's hits (the index's token, and the stored text from the phrase's first
        // word to that word, which as a quoted phrase matches exactly those hits).
        std::vector<std::pair<QByteArray, QByteArray>> followers;
        // The word after such a hit, by the word completing it: the token, and the stored text from the phrase's
        // first word to it (the next keystrokes' phrase once the word is typed out).
        struct Next {
            QByteArray follower;
            QByteArray token;
            QByteArray text;
        };
        std::vector<Next> next;
    };
    // The row's hits, from its columns' texts in the index's column order. Columns of no weight are left out: the
    // caller uses this only where they hold no tokens.
    [[nodiscard]] RowHits in(const std::vector<QByteArray>& columns, const std::vector<double>& weights,
                             const TermStems& stems) const;

    // Rows of a phrase whose stored text shows which words follow it.
    static constexpr qint64 kSampled = 16;
    // Up to `count` rows spread over the cells.
    static std::vector<quint32> sampleOf(const PhraseCells& cells, qint64 count);
    // A stored row's column texts, in the index's column order (none when the row is gone), read by `stored`:
    // SELECT * FROM tesras_fts WHERE rowid = ?1.
    static std::vector<QByteArray> columnsOf(sql::Statement& stored, quint32 row);
    // A stored text as an exact phrase of the index's query syntax.
    static QString exactPhrase(const QByteArray& text);

private:
    PhraseExtension(QList<QByteArray> longer, QList<QByteArray> shorter)
        : m_longer(std::move(longer)), m_shorter(std::move(shorter)) {}

    QList<QByteArray> m_longer;
    QList<QByteArray> m_shorter;
};

} // namespace tesra::store
