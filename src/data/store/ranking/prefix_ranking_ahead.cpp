#include "data/store/ranking/phrase_extension.h"
#include "data/store/ranking/prefix_ranking.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/ranking/row_lengths.h"

#include <QHash>

#include <map>
#include <utility>

// What PrefixRanking walks between reads for the next keystrokes of a typed phrase. At a million items the first
// keystroke of each new word of a phrase ("docs.python.org/3") walks an exact phrase whose lists are not in memory
// (5-10 ms of reads); the rows of the phrase typed so far show which words are likely to come.
namespace tesra::store {
namespace {

// Only a word that completes or follows the phrase in at least half the sampled rows is walked ahead: a walk costs
// what the lists of its words cost, and one that ends in a common word met now and then ("docs.python.org/3/library/
// the") reads most of that word's lists for nothing.
constexpr int kFewestSampled = int(PhraseExtension::kSampled / 2);

// The most met of the keys; none under kFewestSampled.
template <typename Counts>
auto mostMet(const Counts& counts) {
    auto most = counts.cend();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it->second >= kFewestSampled && (most == counts.cend() || it->second > most->second)) most = it;
    }
    return most;
}

} // namespace

void PrefixRanking::typedPhrase(const QString& phrase, const std::vector<double>& weights) {
    if (m_ahead && m_ahead->phrase == phrase && m_ahead->weights == weights) return;
    m_ahead = Ahead{.phrase = phrase, .weights = weights, .walks = std::nullopt};
}

std::vector<QByteArray> PrefixRanking::aheadOf(sql::Database& db, const QString& phrase,
                                               const std::vector<double>& weights, std::pair<qint64, qint64> bounds) {
    const TermStems* known = stems(db.handle());
    if (!known || !m_prefixes.contains(phrase)) return {};
    const QList<QByteArray> tokens = known->tokensOf(phrase);
    const std::optional<PhraseExtension> extension = PhraseExtension::of(tokens, tokens);
    if (!extension || bringUp(db, phrase, weights, bounds, false) != Known::yes) return {};
    // The word completing the last one, and the word after that, in the rows sampled.
    std::map<QByteArray, int> completing;
    std::map<std::pair<QByteArray, QByteArray>, int> following;
    QHash<QByteArray, QByteArray> texts;
    sql::Statement stored = db.prepare(QStringLiteral("SELECT * FROM tesras_fts WHERE rowid = ?1"));
    for (const quint32 row :
         PhraseExtension::sampleOf(m_prefixes.constFind(phrase)->cells, PhraseExtension::kSampled)) {
        const PhraseExtension::RowHits hits = extension->in(PhraseExtension::columnsOf(stored, row), weights, *known);
        for (const auto& [token, text] : hits.followers) {
            ++completing[token];
            texts.insert(token, text);
        }
        for (const PhraseExtension::RowHits::Next& next : hits.next) {
            ++following[{next.follower, next.token}];
            texts.insert(next.follower + ' ' + next.token, next.text);
        }
    }
    const auto word = mostMet(completing);
    if (word == completing.cend()) return {};
    std::vector<QByteArray> walks{texts.value(word->first)};
    std::map<QByteArray, int> after;
    for (const auto& [pair, count] : following) {
        if (pair.first == word->first) after[pair.second] = count;
    }
    if (const auto next = mostMet(after); next != after.cend())
        walks.push_back(texts.value(word->first + ' ' + next->first));
    return walks;
}

void PrefixRanking::walkAhead(sql::Database& db) {
    if (!m_ahead) return;
    const auto bounds = logBounds(db);
    const TermStems* known = stems(db.handle());
    if (!bounds || !known) {
        m_ahead.reset();
        return;
    }
    m_lengths.sync(db.handle());
    if (!m_ahead->walks) m_ahead->walks = aheadOf(db, m_ahead->phrase, m_ahead->weights, *bounds);
    std::vector<QByteArray>& walks = *m_ahead->walks;
    if (!walks.empty()) {
        // Stopped by a read, the walk is still the next one; kept, it is there for the keystroke that asks for it.
        const QString exact = PhraseExtension::exactPhrase(walks.front());
        const QString asTerm = exact + u'*';
        (void)exactWalk(db, exact, known->tokensOf(asTerm), m_ahead->weights);
        walks.erase(walks.begin());
    }
    if (walks.empty()) m_ahead.reset();
}

} // namespace tesra::store
