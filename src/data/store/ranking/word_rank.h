#pragma once

#include "data/store/ranking/prefix_ranking.h"

#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

namespace tesra::sql {
class Database;
}

namespace tesra::store {

class TieMemory;

// The relevance of a word-index match, tesra_bm25(tesras_fts, weights...): the same score FTS5's bm25()
// gives (the same formula over the same statistics, so the same doubles), but with each row's token count
// read from memory rather than looked up row by row. A prefix of one or two letters matches most items, and
// that lookup is most of what ranking them costs.
//
// The counts are loaded from the index on a connection's first ranked query and brought up to date at the
// start of each one from the log of rewritten index rows (index_changes), within the query's own snapshot;
// a row the memory does not know is looked up as bm25() does.
//
// tesra_bm25_best(tesras_fts, limit, weights...) gives the same score, but only while the row is among the
// `limit` best of the rows seen so far (ties included), and NULL otherwise: a query for the best rows of a
// prefix that matches most items keeps only the few that can make the page instead of sorting them all.
//
// tesra_phrase_rows(tesras_fts) serves the reads of PrefixRanking, and fails anywhere else.
class WordRank {
public:
    // Registers the functions on the connection; its memory is released when the connection closes.
    static void install(sql::Database& db);
    // Loads the token counts now, so the first ranked query does not wait for them.
    static void warm(sql::Database& db);
    // How many rows the last tesra_bm25_best query that ran to its end on the connection scored: every row its
    // expression matched, when the function is a condition of the scan. Taken once; none when unknown.
    [[nodiscard]] static std::optional<qint64> takeRowsSeen(sql::Database& db);
    // The best rows of a query of one prefix term by tesra_bm25 with these column weights, from the
    // connection's PrefixRanking, which learns the term first when it does not know it (see there; the caller
    // holds a read transaction); none when the expression is not one it ranks.
    [[nodiscard]] static std::optional<RankedRows> bestOfPrefix(sql::Database& db, const QString& expression,
                                                                const std::vector<double>& weights, int limit);
    // The same rows, but a term the connection does not know yet is not learnt before answering: one walk of its
    // matches keeps only the rows that can make the page, and the term waits for learnWanted.
    [[nodiscard]] static std::optional<RankedRows> rankPrefix(sql::Database& db, const QString& expression,
                                                              const std::vector<double>& weights, int limit);
    // Learns the term rankPrefix met unknown most recently, in a read transaction of its own; with none waiting, one
    // the next keystroke likely asks for (the last typed word with one more letter). False when there was none.
    // Throws SqlError (an interrupt included), after which the term still waits.
    static bool learnWanted(sql::Database& db);
    // While `waiting` says a read waits, learning a prefix stops (SqlError, an interrupt) also once its walk is over
    // and its rows are being packed, where SQLite's progress handler no longer looks; none: never.
    static void giveWayWhen(sql::Database& db, std::function<bool()> waiting);
    // Gives back the working memory the connection's walks keep for the next walk, once no walk is expected soon.
    static void releaseScratch(sql::Database& db);
    // The bytes of that working memory held now.
    [[nodiscard]] static size_t scratchBytes(sql::Database& db);
    // How many terms the connection keeps the rows of now (at most PrefixRanking::kMaxKnown).
    [[nodiscard]] static qsizetype knownPrefixes(sql::Database& db);
    // How many walks over a prefix's matches the connection made to learn one.
    [[nodiscard]] static qint64 prefixWalks(sql::Database& db);
    // How many pages of a prefix not known it ranked, or prefixes it learnt, from the rows of a shorter one it knew.
    [[nodiscard]] static qint64 prefixNarrowings(sql::Database& db);
    // Whether the connection keeps the rows of the term (one served prefix) for these weights.
    [[nodiscard]] static bool knowsPrefix(sql::Database& db, const QString& term, const std::vector<double>& weights);
    // How many phrases ending in a prefix it learnt from the rows of a shorter phrase it knew.
    [[nodiscard]] static qint64 prefixExtensions(sql::Database& db);
    // The newest rows of the large ties the connection's relevance pages met in its current snapshot; null on a
    // connection without the functions.
    [[nodiscard]] static TieMemory* tiesOf(sql::Database& db);
};

} // namespace tesra::store
