#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// FTS5 MATCH expressions built from typed text. Every user word reaches FTS5 inside a string literal (double
// quotes, an inner quote doubled), so no typed text ever becomes an FTS operator, column filter or NEAR group.
// The expression itself is bound as a parameter.
namespace tesra::search::detail {

struct ExprOptions {
    bool expand = false; // each word also matches its tag synonyms
    bool any = false;    // parts joined by OR instead of AND (no synonym groups then)
};

// A string literal: the text between double quotes, any inner double quote doubled.
[[nodiscard]] QString ftsString(QStringView text);
// A prefix term: the literal followed by a star.
[[nodiscard]] QString prefixTerm(QStringView word);

// The expression in parentheses followed by NOT and each excluded word (exact, no prefix); unchanged without
// exclusions.
[[nodiscard]] QString applyNeg(const QString& expression, const QStringList& excluded);

// Phrases (exact), then words (prefix), joined and with the text's exclusions applied; none when the text has
// no phrase and no word.
[[nodiscard]] std::optional<QString> ftsExpr(const QString& text, ExprOptions options = {});

// The words run together as one prefix term ("pass word" finds "password"), with the exclusions applied.
[[nodiscard]] QString concatenatedExpr(const QStringList& words, const QStringList& excluded);

// Prefix terms of the words joined by AND, or by OR when `any`.
[[nodiscard]] QString prefixTermsExpr(const QStringList& words, bool any);

// What to try, in order, when the text's first expression finds nothing: the words run together (2 to 4
// words), the synonym expansion (when it differs from `first`), then any word instead of all (2 or more
// words). Nothing for a text made only of stop words. The first expression that finds something wins.
[[nodiscard]] QStringList retryLadder(const QString& text, const QString& first);

// The quoted phrases of the text, each exact, joined by AND: what an item must hold however else it was found.
// None when the text quotes nothing.
[[nodiscard]] std::optional<QString> phrasesExpr(const QString& text);

// One word of a trigram query: a piece of the text outside its quoted phrases (quoted words must be held as
// written, not approximately), diacritics folded, stray quotes removed, 3 or more characters; its grams are the
// word itself, then (for 4 or more characters) each distinct 3-character window, left to right.
struct TrigramWord {
    QString word;
    QStringList grams;
};
[[nodiscard]] QList<TrigramWord> trigramWords(const QString& text);

// The trigram-table expression: each trigram word as itself OR its 3-character windows; the words joined by OR.
// None when no word is long enough.
[[nodiscard]] std::optional<QString> trigramExpr(const QList<TrigramWord>& words);
[[nodiscard]] std::optional<QString> trigramExpr(const QString& text);

} // namespace tesra::search::detail
