#include "data/store/ranking/prefix_words.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/narrower_prefix.h"
#include "data/store/ranking/term_stems.h"
#include "data/store/ranking/token_range.h"

#include <QStringList>

namespace tesra::store {
namespace {

// Prefixes of at most this many bytes have lists of their own in the index.
constexpr qsizetype kListedBytes = 2;

} // namespace

std::optional<QString> PrefixWords::of(sql::Database& db, const TermStems& stems, const QString& term,
                                       const std::vector<double>& weights) {
    if (!bm25::wholeWeights(weights)) return std::nullopt;
    const QList<QByteArray> tokens = stems.tokensOf(term);
    if (tokens.size() != 1 || tokens.front().size() <= kListedBytes) return std::nullopt;
    const std::optional<QByteArray> past = token_range::pastAllStartingWith(tokens.front());
    if (!past) return std::nullopt;
    NarrowerPrefix::addVocabulary(db);
    sql::Statement next =
        db.prepare(QStringLiteral("SELECT term FROM temp.tesras_fts_words WHERE term >= ?1 AND term <= ?2 LIMIT 1"));
    // The upper bound as bytes: SQLite would take text of a 0xff byte for a character it is not.
    const QByteArray last = token_range::lastBefore(*past);
    QStringList phrases;
    for (QString at = QString::fromUtf8(tokens.front());;) {
        next.reset();
        next.bind(1, at).bind(2, last);
        if (!next.step()) break;
        const QString word = next.text(0);
        if (phrases.size() == kMostWords) return std::nullopt;
        const QString phrase = u'"' + QString(word).replace(u'"', QStringLiteral("\"\"")) + u'"';
        // FTS5 tokenizes each phrase of the OR again: it has to come back as the word itself.
        if (stems.tokensOf(phrase + u'*') != QList<QByteArray>{word.toUtf8()}) return std::nullopt;
        phrases << phrase;
        // The first word after this one and every word it starts.
        at = word + QChar(1);
    }
    if (phrases.isEmpty()) return std::nullopt;
    return phrases.join(QStringLiteral(" OR "));
}

QStringList PrefixWords::extensionsOf(sql::Database& db, const TermStems& stems, const QString& term) {
    const QList<QByteArray> tokens = stems.tokensOf(term);
    // A word of one letter has extensions that hold most of the index between them: learning them would take
    // seconds at 1M items, and hold back the learning of the letters themselves.
    if (tokens.size() != 1 || tokens.front().size() < 2) return {};
    const QByteArray& token = tokens.front();
    const std::optional<QByteArray> past = token_range::pastAllStartingWith(token);
    if (!past) return {};
    NarrowerPrefix::addVocabulary(db);
    sql::Statement next =
        db.prepare(QStringLiteral("SELECT term FROM temp.tesras_fts_words WHERE term >= ?1 AND term <= ?2 LIMIT 1"));
    const QByteArray last = token_range::lastBefore(*past);
    QStringList extensions;
    // From the first word longer than the token, one seek per letter that follows it.
    for (QByteArray at = token + char(1); extensions.size() < kMostExtensions;) {
        next.reset();
        next.bind(1, QString::fromUtf8(at)).bind(2, last);
        if (!next.step()) break;
        const QByteArray word = next.text(0).toUtf8();
        if (word.size() <= token.size()) break;
        const QByteArray longer = word.left(token.size() + 1);
        // Letters beyond ASCII come last, in bytes that are not letters on their own.
        const std::optional<QByteArray> beyond = token_range::pastAllStartingWith(longer);
        if (!beyond) break;
        const QString extension = u'"' + QString::fromUtf8(longer) + QStringLiteral("\"*");
        if (stems.tokensOf(extension) == QList<QByteArray>{longer}) extensions << extension;
        at = *beyond;
    }
    return extensions;
}

} // namespace tesra::store
