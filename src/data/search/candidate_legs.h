#pragma once

#include "models/scope.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::store {
class TesraDb;
}

// The lexical candidate legs of hybrid ranking: ranked uid lists, best first, never held items, in one scope
// and an optional [from, to) range of creation times. They apply no tag:/kind:/is:/has: filters (hybrid
// ranking runs only for plain queries). A leg whose full-text statement fails in SQLite (an expression FTS5
// rejects) counts as finding nothing, so one bad leg never fails the search; other errors propagate.
namespace tesra::search {

inline constexpr int kFtsLegLimit = 150;
inline constexpr int kTagIntentLegLimit = 50;
// The trigram leg's size: wider when the word index found nothing, so typos and substrings still surface.
inline constexpr int kTrigramLimitAlone = 50;
inline constexpr int kTrigramLimitBeside = 15;

// Up to 150 uids by weighted bm25, with the same retries as the SQL search (run-together words, synonyms,
// any word) but without a substring fallback.
[[nodiscard]] QStringList ftsCandidates(store::TesraDb& db, const QString& query, models::Scope scope,
                                        std::optional<qint64> from = std::nullopt,
                                        std::optional<qint64> to = std::nullopt);

// Substring and typo matches from the trigram table: words of 3 or more characters outside the quoted phrases,
// each as itself or any of its 3-character windows. A match is listed only when it holds a word nearly
// (NearWords: the word itself, or a word of the text a typo or two away), and, when the query quotes phrases,
// every phrase as the full-text search matches it.
[[nodiscard]] QStringList trigramCandidates(store::TesraDb& db, const QString& query, models::Scope scope, int limit,
                                            std::optional<qint64> from = std::nullopt,
                                            std::optional<qint64> to = std::nullopt);

// Items carrying a tag the query's words name ("emails" names "email"), at most two such tags; the other words
// must match as well (any of them when all of them find nothing). Up to 50 uids; newest first when every word
// named a tag. A query holding a double quote asks for exact text and gets no intent leg.
[[nodiscard]] QStringList tagIntentCandidates(store::TesraDb& db, const QString& query, models::Scope scope,
                                              std::optional<qint64> from = std::nullopt,
                                              std::optional<qint64> to = std::nullopt);

// The same uids newest first; uids without a row drop out.
[[nodiscard]] QStringList byRecency(store::TesraDb& db, const QStringList& uids);

// The kept items that are not held.
[[nodiscard]] QSet<QString> promotedUids(store::TesraDb& db);

// The uids whose item lies in [from, to), in input order; the input unchanged when neither bound is given.
[[nodiscard]] QStringList filterByDate(store::TesraDb& db, const QStringList& uids, std::optional<qint64> from,
                                       std::optional<qint64> to);

// The uids whose item holds every quoted phrase of the query (as the full-text search matches a phrase), in
// input order; the input unchanged when the query quotes nothing. Legs that find items by other means than
// their words (meaning, tags) pass through it, so a quoted phrase lists only items that hold it.
[[nodiscard]] QStringList holdingPhrases(store::TesraDb& db, const QStringList& uids, const QString& query);

} // namespace tesra::search
