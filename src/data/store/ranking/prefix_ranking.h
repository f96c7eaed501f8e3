#pragma once

#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/exact_walks.h"
#include "data/store/ranking/kept_and_pages.h"
#include "data/store/ranking/narrower_prefix.h"
#include "data/store/ranking/phrase_cells.h"
#include "data/store/ranking/phrase_join.h"
#include "data/store/ranking/ranked_rows.h"
#include "data/store/ranking/term_stems.h"
#include "data/store/ranking/term_walk.h"
#include "data/store/ranking/wanted_queue.h"
#include "util/memory/scratch_pages.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include <utility>

struct Fts5Context;
struct Fts5ExtensionApi;
struct sqlite3;
struct sqlite3_context;

namespace tesra::sql {
class Database;
}

namespace tesra::store {

class RowLengths;

// A connection's memory of the rows each typed prefix matches ("s"*, "se"*, "ser"*: the first keystrokes match
// most items, and every keystroke asks for a new prefix), kept as PhraseCells so that a relevance page walks only
// the rows that can make it. A prefix's rows are gathered by one walk, then kept current from the log of
// rewritten index rows (index_changes); the least recently asked prefixes are dropped beyond a budget of rows.
//
// Gathering every row of a prefix costs several times what ranking it once does, so a query does not wait for
// it: a term not known yet is ranked by one walk that keeps only the rows that can still make the page (or, in an
// AND, only its hit counts in the rows of a known term), and waits to be learnt between reads (learnWanted).
class PrefixRanking {
public:
    explicit PrefixRanking(RowLengths& lengths) : m_lengths(lengths) {}

    // Whether the full-text expression is one this memory ranks: a single prefix term as the search writes a
    // typed word ("s"*, "server"*, "docs.python.org/3/l"*, one phrase).
    [[nodiscard]] static bool serves(QStringView expression);
    // Whether it is a served prefix of one or two ASCII letters or digits, which the index keeps lists for.
    [[nodiscard]] static bool isIndexedPrefix(QStringView expression);
    // The served terms of an expression that is one of them or an AND of a few ("network"* AND "t"*, as the
    // search writes typed words), in order; none for any other expression.
    [[nodiscard]] static std::optional<QStringList> termsOf(QStringView expression);

    // The best rows of the expression (one served term or an AND of them) by tesra_bm25 with the given column
    // weights (the same scores, the same doubles), or none when the expression is not one it ranks. With
    // `learn`, a term not known yet is learnt first; without, it is ranked without being learnt and waits for
    // learnWanted. The caller holds one read transaction around this call and whatever reads the rows, so both
    // see one snapshot. Throws SqlError (an interrupt included).
    [[nodiscard]] std::optional<RankedRows> best(sql::Database& db, const QString& expression,
                                                 const std::vector<double>& weights, int limit, bool learn = true);

    // Learns the term a query met unknown most recently, in a read transaction of the caller's. Throws SqlError
    // (an interrupt included), after which the term still waits.
    void learnWanted(sql::Database& db);
    [[nodiscard]] bool anyWanted() const { return !m_wanted.empty(); }
    // Learns one of the terms the next keystroke likely asks for, in a read transaction of the caller's: the word
    // typed last with one more letter (each a word of the index starts with). Throws SqlError (an interrupt
    // included), after which the term waits as a wanted one.
    void learnGuess(sql::Database& db);
    [[nodiscard]] bool anyGuess() const { return m_guess.has_value(); }
    // Walks, between reads, the exact phrases the next keystrokes of the last typed phrase likely ask for: the
    // words that most often complete its last word and follow that (phrase_extension.h). One walk a call, in a read
    // transaction of the caller's; throws SqlError (an interrupt included), after which the walk is still to do.
    void walkAhead(sql::Database& db);
    [[nodiscard]] bool anyWalkAhead() const { return m_ahead.has_value(); }

    // While `waiting` says a read waits, the packing of a prefix just walked stops (SqlError, an interrupt) as a walk
    // does on SQLite's progress handler: packing most of a large history takes tens of milliseconds. None: never.
    void giveWayWhen(std::function<bool()> waiting) { m_readWaiting = std::move(waiting); }
    // Gives back the working memory the walks kept for the next walk: for when no walk is expected soon.
    void releaseScratch() { m_scratch.release(); }
    // The bytes of that working memory held now.
    [[nodiscard]] size_t scratchBytes() const { return m_scratch.mappedBytes(); }

    // How many walks learnt a prefix on this connection: a prefix kept current needs none.
    [[nodiscard]] qint64 walks() const { return m_walks; }
    // How many pages of a term not known were ranked, or terms learnt, from the rows of a shorter prefix its token
    // extends.
    [[nodiscard]] qint64 narrowings() const { return m_narrowings; }
    // Whether the term is known with these weights (as of whenever it was last brought up to date).
    [[nodiscard]] bool knows(const QString& term, const std::vector<double>& weights) const {
        const auto known = m_prefixes.constFind(term);
        return known != m_prefixes.cend() && known->weights == weights;
    }

    // How many phrases ending in a prefix were learnt from the rows of a shorter phrase they extend.
    [[nodiscard]] qint64 extensions() const { return m_extensions; }
    // How many terms are known now.
    [[nodiscard]] qsizetype knownTerms() const { return m_prefixes.size(); }

    // tesra_phrase_rows(tesras_fts): hands the current row of the read in progress to the memory.
    void collect(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx);

    // Beyond this many rows over all prefixes, the least recently asked go.
    static constexpr qint64 kRowBudget = 24'000'000;
    // And beyond this many terms: a session types many words that match few rows or none, and each learnt term
    // costs its own memory however few rows it holds.
    static constexpr qsizetype kMaxKnown = 2'048;

private:
    struct Prefix {
        PhraseCells cells;
        std::vector<double> weights;
        // The last log entry the cells include, and the highest rowid they have held.
        qint64 seen = 0;
        quint32 highestRow = 0;
        // The index's row count and average length at `seen`.
        bm25::Totals totals;
        quint64 asked = 0;
        // The index's token of a prefix of one word (none for a phrase), and whether a column of no weight held
        // tokens at `seen`.
        QByteArray token;
        bool weightlessTokens = false;
        // Names the rows the cells hold: changed whenever they change, never given to other cells.
        quint64 version = 0;
    };
    enum class Known { yes, no, unfit };

    // Reads every match of a served term into the walk: as the OR of its words where PrefixWords has one. False when
    // the term turned out unfit.
    bool walk(sql::Database& db, const QString& term, TermWalk& into);
    // Runs tesra_phrase_rows over the statement's rows; false when the expression turned out unfit.
    bool read(sql::Database& db, const QString& sql, const QString& expression, TermWalk& into,
              std::initializer_list<qint64> rows = {});
    // Brings the term to the snapshot whose log spans `bounds`, learning it when it is not known and `learn`.
    Known bringUp(sql::Database& db, const QString& term, const std::vector<double>& weights,
                  std::pair<qint64, qint64> bounds, bool learn);
    // Gathers every row of the expression as of log entry `last`; end() when it cannot be kept.
    QHash<QString, Prefix>::iterator learn(sql::Database& db, const QString& expression,
                                           const std::vector<double>& weights, qint64 last);
    // A term not known whose token extends that of a known prefix ("netw" of "net"): the known prefix, brought up
    // to date, and the hits to take out of its rows; none when the term is not one to have that way.
    struct Narrowing {
        QString shorter;
        QByteArray token;
        NarrowerPrefix narrower;
    };
    std::optional<Narrowing> narrowingOf(sql::Database& db, const QString& term, const std::vector<double>& weights,
                                         std::pair<qint64, qint64> bounds);
    // Learns such a term from the known prefix's rows, as of the same log entry; false when it cannot be kept.
    bool learnNarrowed(const QString& term, const Narrowing& narrowing);
    // The rows of such a term that can make the page, from the known prefix's rows.
    std::optional<RankedRows> bestNarrowed(sql::Database& db, const QString& term, const std::vector<double>& weights,
                                           int limit, std::pair<qint64, qint64> bounds);
    // Learns a phrase ending in a prefix from the rows of a known phrase it extends (phrase_extension.h), as of
    // that phrase's snapshot; false when that cannot be had exactly at little cost.
    bool learnExtended(sql::Database& db, const QString& phrase, const std::vector<double>& weights,
                       std::pair<qint64, qint64> bounds);
    // Keeps the rows as the phrase's, as of the known phrase's snapshot; false when they cannot be kept.
    bool learnRows(const QString& phrase, const Prefix& parent, std::vector<PhraseCells::Hit> rows);
    // Rows as a walk gathers them.
    using WalkedHits = ExactWalks::Hits;
    static_assert(std::is_same_v<WalkedHits*, decltype(TermWalk::hits)>);
    // The hits of an exact phrase in this snapshot, walked or kept from a walk in the same one; null when unfit.
    const WalkedHits* exactWalk(sql::Database& db, const QString& exact, const QList<QByteArray>& tokens,
                                const std::vector<double>& weights);
    // The typed phrase whose next keystrokes walkAhead prepares for.
    void typedPhrase(const QString& phrase, const std::vector<double>& weights);
    // Those exact phrases, as stored texts, from the text of some of the phrase's rows; none when it is not known.
    std::vector<QByteArray> aheadOf(sql::Database& db, const QString& phrase, const std::vector<double>& weights,
                                    std::pair<qint64, qint64> bounds);
    // A term not known: the rows that can make the page, by one walk of its matches.
    std::optional<RankedRows> bestUnknown(sql::Database& db, const QString& term, const std::vector<double>& weights,
                                          int limit);
    // An AND of terms all brought to this snapshot: a page kept from the same query over the same cells, else joined.
    std::optional<RankedRows> keptOrJoined(sql::Database& db, const QStringList& terms, const std::vector<bool>& known,
                                           const std::vector<double>& weights, int limit,
                                           std::pair<qint64, qint64> bounds);
    // An AND of known terms and terms not known, all in this snapshot; the known ones lead.
    std::optional<RankedRows> bestOfAnd(sql::Database& db, const QStringList& terms, const std::vector<bool>& known,
                                        const std::vector<double>& weights, int limit,
                                        std::pair<qint64, qint64> bounds);
    // The terms of a typed query: its last word is the one guessed at next.
    void typed(const QStringList& terms, const std::vector<double>& weights);
    // The newest log entry, or none when the log cannot be read.
    [[nodiscard]] static std::optional<std::pair<qint64, qint64>> logBounds(sql::Database& db);
    // Brings the prefix from its `seen` to `last`; false when reading it again is the way (or the only way).
    bool catchUp(sql::Database& db, const QString& expression, Prefix& prefix, qint64 first, qint64 last);
    // After `term` was learnt: finds it by its token from now on, and drops the least recently asked terms
    // beyond the budgets of rows and terms.
    void keepWithinBudget(const QString& term);
    // Those known by their token whose rows may narrow to the token's extensions: the longest of them whose token
    // `token` starts with, with these weights; empty when none.
    [[nodiscard]] QString longestKnownStart(const QByteArray& token, const std::vector<double>& weights) const;

    // The index's tokens of a served term; none when the tokenizer cannot be had.
    const TermStems* stems(sqlite3* db);

    RowLengths& m_lengths;
    // A learning walk's rows, and their sorting and packing: as large as the history, once per walk.
    ScratchPages m_scratch;
    std::function<bool()> m_readWaiting;
    // Packs the rows of a prefix learnt, giving way to a read that waits.
    PhraseCells packLearnt(std::span<const PhraseCells::Hit> hits);
    // Throws SqlError (an interrupt) while a read waits: work between statements gives way with it.
    void giveWay() const;
    std::unique_ptr<TermStems> m_stems;
    bool m_stemsTried = false;
    QHash<QString, Prefix> m_prefixes;
    // The known terms of one word by their token. It may still name terms dropped since (checked on use), and is
    // made again from m_prefixes once those are many.
    QMultiHash<QByteArray, QString> m_byToken;
    TermWalk* m_collecting = nullptr;
    quint64 m_asked = 0;
    quint64 m_versions = 0;
    qint64 m_walks = 0;
    qint64 m_narrowings = 0;
    KeptAndPages m_keptAnds;
    // The word typed last, and its extensions still to learn, listed at the first step that learns one. They are
    // learnt as not asked for, the first to go beyond the budget of rows.
    struct Guess {
        QString term;
        std::vector<double> weights;
        std::optional<QStringList> next;
        // A word typed alone: an AND typed on from it joins on its rows, which are placed before its extensions
        // are learnt.
        bool alone = false;
    };
    std::optional<Guess> m_guess;
    // Guesses learnt and not asked for since.
    QSet<QString> m_guessed;
    WantedQueue m_wanted;
    PhraseJoin::Scratch m_joinScratch;
    qint64 m_extensions = 0;
    ExactWalks m_exactWalks;
    struct Ahead {
        QString phrase;
        std::vector<double> weights;
        std::optional<std::vector<QByteArray>> walks;
    };
    std::optional<Ahead> m_ahead;
};

} // namespace tesra::store
