#include "data/store/ranking/connection_state.h"
#include "data/store/ranking/phrase_extension.h"
#include "data/store/ranking/prefix_ranking.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/ranking/term_walk.h"

#include <QHash>

#include <cmath>

// A phrase ending in a prefix, learnt from the rows of a known phrase it extends (phrase_extension.h).
namespace tesra::store {
namespace {

// At most this many of them may hold hits the longer phrase does not have: beyond, such rows are likely many.
constexpr int kUnexplainedSampled = 1;
// The following words whose exact phrases are walked; more, and the phrase is walked whole.
constexpr size_t kMostFollowers = 4;
// Rows whose hits the exact phrases do not all account for are read from their stored text, up to this many.
constexpr size_t kMostRowsRead = 64;

bool wholeNumbers(const std::vector<double>& weights) {
    return std::all_of(weights.begin(), weights.end(), [](double w) { return w >= 0 && w == std::floor(w); });
}

} // namespace

const PrefixRanking::WalkedHits* PrefixRanking::exactWalk(sql::Database& db, const QString& exact,
                                                          const QList<QByteArray>& tokens,
                                                          const std::vector<double>& weights) {
    if (const WalkedHits* kept = m_exactWalks.find(ConnectionState::of(db), tokens, weights)) return kept;
    WalkedHits hits;
    TermWalk walk{.weights = &weights, .hits = &hits};
    if (!read(db, QStringLiteral("SELECT tesra_phrase_rows(tesras_fts) FROM tesras_fts WHERE tesras_fts MATCH ?1"),
              exact, walk))
        return nullptr;
    return &m_exactWalks.keep(tokens, weights, std::move(hits));
}

bool PrefixRanking::learnExtended(sql::Database& db, const QString& phrase, const std::vector<double>& weights,
                                  std::pair<qint64, qint64> bounds) {
    // Whole weights add up exactly in any order: the hits of several words sum to the doubles bm25() gets.
    const TermStems* known = stems(db.handle());
    if (!known || !wholeNumbers(weights)) return false;
    const QList<QByteArray> tokens = known->tokensOf(phrase);
    // The known phrase of fewest rows that the asked one extends.
    // A typed separator adds no token ("docs.python."* is "docs.python"*): one of the same tokens is the phrase.
    QString shorter;
    std::optional<PhraseExtension> extension;
    qint64 fewest = 0;
    bool same = false;
    for (auto it = m_prefixes.cbegin(); it != m_prefixes.cend() && !same; ++it) {
        if (it.key() == phrase || it->weights != weights || it->weightlessTokens) continue;
        // Its rows are visited twice, and beyond a few percent of the index most of them are not the phrase's.
        if (double(it->cells.rowCount()) > std::max(kMostRowsRead * 16.0, it->totals.rows / 32)) continue;
        const QList<QByteArray> theirs = known->tokensOf(it.key());
        same = theirs == tokens;
        if (extension && it->cells.rowCount() >= fewest && !same) continue;
        if (auto fits = PhraseExtension::of(tokens, theirs)) {
            extension = std::move(fits);
            shorter = it.key();
            fewest = it->cells.rowCount();
        }
    }
    if (!extension || bringUp(db, shorter, weights, bounds, false) != Known::yes) return false;
    const Prefix& parent = *m_prefixes.constFind(shorter);
    if (parent.weightlessTokens) return false;
    std::vector<PhraseCells::Hit> rows;
    if (same) {
        parent.cells.forEachRow(
            [&rows](quint32 row, double f, qint32 d) { rows.push_back({.row = row, .f = f, .d = d}); });
        return learnRows(phrase, parent, std::move(rows));
    }

    sql::Statement stored = db.prepare(QStringLiteral("SELECT * FROM tesras_fts WHERE rowid = ?1"));
    const auto hitsIn = [&](quint32 row) {
        return extension->in(PhraseExtension::columnsOf(stored, row), weights, *known);
    };

    // The words that follow, from rows spread over the known phrase's; where many of its rows hold hits of its own
    // that the asked phrase does not have, reading them all would cost more than the walk.
    const std::vector<quint32> sample = PhraseExtension::sampleOf(parent.cells, PhraseExtension::kSampled);
    struct Follower {
        QByteArray text;
        int rows = 0;
    };
    QHash<QByteArray, Follower> followers;
    int unexplained = 0;
    for (const quint32 row : sample) {
        const PhraseExtension::RowHits hits = hitsIn(row);
        if (hits.hits < hits.shorterHits && ++unexplained > kUnexplainedSampled) return false;
        for (const auto& [token, text] : hits.followers) {
            Follower& follower = followers[token];
            follower.text = text;
            ++follower.rows;
        }
    }
    if (followers.size() > qsizetype(kMostFollowers)) return false;
    int most = 0;
    for (const Follower& follower : std::as_const(followers))
        most = std::max(most, follower.rows);

    // Each following word's exact phrase: its hits are the asked phrase's hits that end in that word. A word met
    // in one sampled row follows few rows, which are read instead: its phrase may be as long to walk as any
    // ("docs.python.org/3/line").
    QHash<quint32, double> counted;
    for (auto it = followers.cbegin(); it != followers.cend(); ++it) {
        if (it->rows < 2 && it->rows < most) continue;
        const QString exact = PhraseExtension::exactPhrase(it->text);
        // The stored text quoted must make the same tokens as the hits it came from.
        QList<QByteArray> expected = tokens.mid(0, tokens.size() - 1);
        expected.append(it.key());
        if (known->tokensOf(exact + u'*') != expected) continue;
        const WalkedHits* hits = exactWalk(db, exact, expected, weights);
        if (!hits) return false;
        for (const PhraseCells::Hit& hit : *hits)
            counted[hit.row] += hit.f;
    }

    // A row where those hits are all the known phrase's has them all; any other row is read.
    std::vector<std::pair<quint32, qint32>> unsure;
    qint64 accounted = 0;
    bool tooMany = false;
    parent.cells.forEachRow([&](quint32 row, double f, qint32 d) {
        const auto found = counted.constFind(row);
        if (found != counted.cend()) ++accounted;
        if (found != counted.cend() && *found == f) {
            rows.push_back({.row = row, .f = f, .d = d});
        } else if (unsure.size() < kMostRowsRead) {
            unsure.emplace_back(row, d);
        } else {
            tooMany = true;
        }
    });
    // A hit outside the known phrase's rows: the two are not of one snapshot.
    if (tooMany || accounted != counted.size()) return false;
    for (const auto& [row, d] : unsure) {
        const PhraseExtension::RowHits hits = hitsIn(row);
        if (hits.hits > 0) rows.push_back({.row = row, .f = hits.f, .d = d});
    }

    return learnRows(phrase, parent, std::move(rows));
}

bool PrefixRanking::learnRows(const QString& phrase, const Prefix& parent, std::vector<PhraseCells::Hit> rows) {
    ++m_extensions;
    Prefix learnt{.weights = parent.weights,
                  .seen = parent.seen,
                  .totals = parent.totals,
                  .weightlessTokens = parent.weightlessTokens};
    for (const PhraseCells::Hit& hit : rows)
        learnt.highestRow = std::max(learnt.highestRow, hit.row);
    learnt.cells = packLearnt(rows);
    learnt.asked = ++m_asked;
    learnt.version = ++m_versions;
    m_prefixes.insert(phrase, std::move(learnt));
    keepWithinBudget(phrase);
    return m_prefixes.contains(phrase);
}

} // namespace tesra::store
