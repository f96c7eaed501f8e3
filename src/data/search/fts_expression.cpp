/*
 * Turns typed text into FTS5 MATCH strings for the word index and the trigram index. The query
 * parser splits a text into phrases, words and exclusions; each piece is quoted by ftsString,
 * words get a prefix star from prefixTerm, and the pieces are joined before applyNeg puts the
 * exclusions around the whole. No state is kept between calls.
 */
#include "data/search/fts_expression.h"

#include "data/search/query_parser.h"
#include "data/store/index_text.h"
#include "data/tagging/tag_synonyms.h"

namespace tesra::search::detail {

QString ftsString(QStringView text) {
    QString literal;
    literal.reserve(text.size() + 2);
    literal += u'"';
    for (QChar c : text) {
        // FTS5 ends a literal at a NUL and refuses what follows; the tokenizers part words there anyway.
        if (c.isNull()) {
            literal += u' ';
            continue;
        }
        literal += c;
        // The second quote keeps the literal open: a"b becomes "a""b".
        if (c == u'"') literal += u'"';
    }
    literal += u'"';
    return literal;
}

QString prefixTerm(QStringView word) { return ftsString(word) + u'*'; }

QString applyNeg(const QString& expression, const QStringList& excluded) {
    if (excluded.isEmpty()) return expression;
    // NOT binds tighter than OR in FTS5. Without the parentheses, a OR b NOT c would take c away
    // from b only and still return rows holding a and c.
    QString result = u'(' + expression + u')';
    for (const QString& word : excluded)
        result += QStringLiteral(" NOT ") + ftsString(word);
    return result;
}

std::optional<QString> ftsExpr(const QString& text, ExprOptions options) {
    QStringList parts;
    for (const QString& phrase : queryPhrases(text))
        parts << ftsString(phrase);
    for (const QString& word : queryTerms(withoutPhrases(text))) {
        const QStringList synonyms =
            options.expand && !options.any ? tagging::kSynonymExpansions.value(word) : QStringList();
        if (synonyms.isEmpty()) {
            parts << prefixTerm(word);
            continue;
        }
        QStringList group{prefixTerm(word)};
        for (const QString& synonym : synonyms)
            group << prefixTerm(synonym);
        // AND binds tighter than OR, so an ungrouped x AND a OR b would match on the synonym b
        // alone, without x.
        parts << u'(' + group.join(QStringLiteral(" OR ")) + u')';
    }
    // FTS5's NOT needs an expression on its left, so exclusions without a phrase or word give no
    // expression.
    if (parts.isEmpty()) return std::nullopt;
    return applyNeg(parts.join(options.any ? QStringLiteral(" OR ") : QStringLiteral(" AND ")), negTerms(text));
}

QString concatenatedExpr(const QStringList& words, const QStringList& excluded) {
    return applyNeg(prefixTerm(words.join(QString())), excluded);
}

QString prefixTermsExpr(const QStringList& words, bool any) {
    QStringList terms;
    for (const QString& word : words)
        terms << prefixTerm(word);
    return terms.join(any ? QStringLiteral(" OR ") : QStringLiteral(" AND "));
}

QStringList retryLadder(const QString& text, const QString& first) {
    const QStringList words = queryTerms(text);
    if (allStopWords(words)) return {};
    QStringList ladder;
    if (words.size() >= 2 && words.size() <= 4) ladder << concatenatedExpr(words, negTerms(text));
    // When no word has synonyms the expansion comes out equal to a plain AND expression; skipping
    // it avoids running a search again that already found nothing.
    if (const auto expanded = ftsExpr(text, {.expand = true}); expanded && *expanded != first) ladder << *expanded;
    // One word joined by OR reads the same as joined by AND, so this step needs two.
    if (words.size() >= 2) {
        if (const auto any = ftsExpr(text, {.any = true})) ladder << *any;
    }
    return ladder;
}

std::optional<QString> phrasesExpr(const QString& text) {
    QStringList parts;
    for (const QString& phrase : queryPhrases(text))
        parts << ftsString(phrase);
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" AND "));
}

QList<TrigramWord> trigramWords(const QString& text) {
    QList<TrigramWord> words;
    // Phrases are taken out before the split, while their quotes still mark where they begin and
    // end; only unpaired quotes are left for the removal below.
    for (QString piece : splitOnWhiteSpace(store::foldDiacritics(withoutPhrases(text)))) {
        piece.remove(u'"');
        // The trigram index holds nothing shorter than three characters, so a shorter piece could
        // not match.
        if (piece.size() < 3) continue;
        TrigramWord word{piece, {piece}};
        // A piece of exactly three characters is its own only window and is in the list already.
        if (piece.size() >= 4) {
            for (qsizetype i = 0; i + 3 <= piece.size(); ++i) {
                const QString gram = piece.mid(i, 3);
                // "serevr" gives serevr, ser, ere, rev, evr; "banana" gives banana, ban, ana, nan,
                // its second "ana" being dropped here.
                if (!word.grams.contains(gram)) word.grams << gram;
            }
        }
        words << word;
    }
    return words;
}

std::optional<QString> trigramExpr(const QList<TrigramWord>& words) {
    QStringList wordExprs;
    for (const TrigramWord& word : words) {
        QStringList grams;
        for (const QString& gram : word.grams)
            grams << ftsString(gram);
        wordExprs << (grams.size() == 1 ? grams.first() : u'(' + grams.join(QStringLiteral(" OR ")) + u')');
    }
    if (wordExprs.isEmpty()) return std::nullopt;
    return wordExprs.join(QStringLiteral(" OR "));
}

std::optional<QString> trigramExpr(const QString& text) { return trigramExpr(trigramWords(text)); }

} // namespace tesra::search::detail
