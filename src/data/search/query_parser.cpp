/*
 * Turns a typed query into filters plus leftover text, and splits such text into the phrases,
 * words and exclusions to search for. parseQuery takes filter tokens out in two passes, first the
 * keys cut anywhere, then those cut only at a word start, and leaves the rest in residual. The
 * splitting functions each read the text afresh, so callers combine them: withoutPhrases before
 * queryTerms keeps quoted words out of the single words. Patterns and stop words are built on
 * first use and shared afterwards.
 */
#include "data/search/query_parser.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tesra::search {
namespace {

// Unicode properties make \s and \S agree with QChar::isSpace on characters such as the no-break
// space, which then ends a filter value just as it ends a word.
constexpr auto kPatternOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// The keys of the filter words cut anywhere, or of those cut only at the start or after white space, as an
// alternation.
QString filterKeys(bool insideWords) {
    QStringList keys;
    for (const FilterWordEntry& entry : filterWords()) {
        if (entry.insideWords == insideWords) keys << QRegularExpression::escape(entry.key.toString());
    }
    return keys.join(u'|');
}

// (1) the key, (2) the value.
const QRegularExpression& insideWordToken() {
    static const QRegularExpression re(QStringLiteral("(%1):(\\S+)").arg(filterKeys(true)), kPatternOptions);
    return re;
}

// (1) the white space before, (2) the key, (3) the value.
const QRegularExpression& wordStartToken() {
    // The white space is captured because the match consumes it; cutWordStartTokens puts it back.
    static const QRegularExpression re(QStringLiteral("(^|\\s)(%1):(\\S+)").arg(filterKeys(false)), kPatternOptions);
    return re;
}

// An unclosed quote or an empty pair matches nothing here; blanked() later turns such quotes into
// spaces.
const QRegularExpression& quotedStretch() {
    static const QRegularExpression re(QStringLiteral("\"([^\"]+)\""));
    return re;
}

const QSet<QString>& stopWords() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word :
             {"the",  "a",    "an", "of", "to",   "in",   "on", "at", "for", "and", "or",   "is",  "are",   "be",
              "with", "from", "by", "as", "this", "that", "my", "me", "i",   "you", "your", "our", "please"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

// Characters FTS5 reads as syntax outside a string; the query language never means them as syntax.
bool isOperatorChar(QChar c) { return c == u'(' || c == u')' || c == u'*' || c == u':' || c == u'^'; }

// A space replaces each character, so "a(b" becomes the two words a and b instead of ab.
QString blanked(QString text, bool quotesToo) {
    for (QChar& c : text) {
        if (isOperatorChar(c) || (quotesToo && c == u'"')) c = u' ';
    }
    return text;
}

void addFilter(ParsedQuery& parsed, FilterWord word, const QString& meaning) {
    if (word == FilterWord::tag)
        parsed.tags << meaning;
    else
        parsed.filters << QueryFilter{.word = word, .meaning = meaning};
}

// Replaces the word-start tokens `apply` takes (true) by the white space before them and one space.
template <typename Apply>
QString cutWordStartTokens(const QString& text, Apply apply) {
    QString kept;
    qsizetype last = 0;
    for (auto it = wordStartToken().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The lookup is dereferenced unchecked, so it must find every key the pattern can match,
        // in any letter case. A refused token leaves `last` where it was and is copied with the
        // next stretch.
        if (!apply(*filterWordNamed(match.captured(2)), match.captured(3))) continue;
        kept += QStringView(text).mid(last, match.capturedStart() - last);
        kept += match.captured(1) + u' ';
        last = match.capturedEnd();
    }
    kept += QStringView(text).mid(last);
    return kept;
}

// A quoted stretch right after a hyphen that starts a token: -"two words" excludes the phrase.
bool isExcludedStretch(const QString& text, qsizetype quoteAt) {
    // The test for position 1 comes first so that quoteAt - 2 is never negative. In a-"b c" the
    // hyphen follows a letter, so the phrase is wanted, not excluded.
    return quoteAt >= 1 && text[quoteAt - 1] == u'-' && (quoteAt == 1 || text[quoteAt - 2].isSpace());
}

// The quoted phrases of the lower-cased text, cleaned; `excluded` picks those after a hyphen or the others.
QStringList quotedPhrases(const QString& text, bool excluded) {
    const QString lower = text.toLower();
    QStringList phrases;
    for (auto it = quotedStretch().globalMatch(lower); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (isExcludedStretch(lower, match.capturedStart()) != excluded) continue;
        // "foo:bar  baz" in quotes becomes foo bar baz; a phrase of operator characters alone
        // comes out empty and is dropped.
        const QString phrase = splitOnWhiteSpace(blanked(match.captured(1), false)).join(u' ');
        if (!phrase.isEmpty()) phrases << phrase;
    }
    return phrases;
}

} // namespace

FilterCondition filterCondition(const QueryFilter& filter) {
    return filterWordEntry(filter.word).condition(filter.meaning);
}

bool passes(const models::Tesra& item, const QueryFilter& filter) {
    return filterWordEntry(filter.word).holds(item, filter.meaning);
}

QList<QueryFilter> ParsedQuery::applied() const {
    QList<QueryFilter> all;
    all.reserve(tags.size() + filters.size());
    for (const QString& tag : tags)
        all << QueryFilter{.word = FilterWord::tag, .meaning = tag};
    return all << filters;
}

// A kind the filter table has no meaning for is passed on lower-cased instead of being refused.
QString storedKindFor(const QString& typed) {
    return filterValueMeaning(filterWordEntry(FilterWord::kind), typed).value_or(typed.toLower());
}

ParsedQuery parseQuery(const QString& text) {
    ParsedQuery parsed;
    QString rest = text.trimmed();
    const QStringList words = splitOnWhiteSpace(rest);
    // Checked before any token is cut. A lone hyphen does not count, while -"two words" does
    // through its first piece.
    parsed.excludes = std::any_of(words.begin(), words.end(),
                                  [](const QString& word) { return word.size() >= 2 && word.startsWith(u'-'); });

    for (auto it = insideWordToken().globalMatch(rest); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const FilterWordEntry& entry = *filterWordNamed(match.captured(1));
        parsed.namesFilterWord = true;
        if (const auto meaning = filterValueMeaning(entry, match.captured(2))) addFilter(parsed, entry.word, *meaning);
    }
    // These tokens go even when their value had no meaning, unlike the word-start tokens below.
    rest.replace(insideWordToken(), QStringLiteral(" "));

    parsed.residual = cutWordStartTokens(rest, [&parsed](const FilterWordEntry& entry, const QString& typed) {
                          parsed.namesFilterWord = true;
                          const auto meaning = filterValueMeaning(entry, typed);
                          if (meaning) addFilter(parsed, entry.word, *meaning);
                          // A token with an unknown value stays in the residual, where queryTerms
                          // blanks its colon and yields key and value as two ordinary words.
                          return meaning.has_value();
                      }).trimmed();
    return parsed;
}

QString withoutFilterWords(const QString& text) {
    QString rest = text;
    rest.replace(insideWordToken(), QStringLiteral(" "));
    return cutWordStartTokens(rest, [](const FilterWordEntry&, const QString&) { return true; });
}

QStringList splitOnWhiteSpace(QStringView text) {
    QStringList pieces;
    qsizetype start = -1;
    // Runs one step past the end, which counts as white space, so a last piece that touches the
    // end is still added; testing i first keeps text[i] in range.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text[i].isSpace();
        if (space && start >= 0) {
            pieces << text.mid(start, i - start).toString();
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return pieces;
}

bool isStopWord(const QString& word) { return stopWords().contains(word); }

// True for an empty list as well.
bool allStopWords(const QStringList& words) {
    return std::all_of(words.begin(), words.end(), [](const QString& word) { return isStopWord(word); });
}

QStringList queryPhrases(const QString& text) { return quotedPhrases(text, false); }

// Quotes become spaces, so the words of a phrase still in the text are returned too. Pieces
// starting with a hyphen are left out.
QStringList queryTerms(const QString& text) {
    QStringList words;
    for (const QString& piece : splitOnWhiteSpace(blanked(text.toLower(), true))) {
        if (!piece.startsWith(u'-')) words << piece;
    }
    QStringList content;
    for (const QString& word : std::as_const(words)) {
        if (!isStopWord(word)) content << word;
    }
    // "the cat" gives cat, but "to be" holds only stop words and keeps both, so the query does not
    // end up empty.
    return content.isEmpty() ? words : content;
}

QString withoutPhrases(const QString& text) {
    QString rest = text;
    return rest.replace(quotedStretch(), QStringLiteral(" "));
}

QStringList negTerms(const QString& text) {
    QStringList excluded = quotedPhrases(text, true);
    // Phrases are removed first, so an excluded phrase leaves a lone hyphen that the size test
    // skips. A piece such as --help is neither an exclusion here nor a word in queryTerms.
    for (const QString& piece : splitOnWhiteSpace(blanked(withoutPhrases(text.toLower()), true))) {
        if (piece.size() >= 2 && piece.startsWith(u'-') && !piece.startsWith(QStringLiteral("--")))
            excluded << piece.mid(1);
    }
    return excluded;
}

QStringList memoryTerms(const QString& text) {
    QStringList terms;
    for (const QString& word : queryTerms(withoutFilterWords(text))) {
        // One-character words are skipped before the cap of six is counted, so they take no place
        // from longer ones.
        if (word.size() < 2) continue;
        terms << word;
        if (terms.size() == 6) break;
    }
    return terms;
}

} // namespace tesra::search
