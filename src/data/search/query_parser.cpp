#include "data/search/query_parser.h"

#include <QRegularExpression>
#include <QSet>

namespace tesra::search {
namespace {

constexpr auto kPatternOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression& tagToken() {
    static const QRegularExpression re(QStringLiteral("tag:(\\S+)"), kPatternOptions);
    return re;
}

const QRegularExpression& filterToken() {
    static const QRegularExpression re(QStringLiteral("(^|\\s)(kind|is|has):(\\S+)"), kPatternOptions);
    return re;
}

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

QString blanked(QString text, bool quotesToo) {
    for (QChar& c : text) {
        if (isOperatorChar(c) || (quotesToo && c == u'"')) c = u' ';
    }
    return text;
}

std::optional<QString> filterCondition(const QString& key, const QString& typed, QStringList& kindValues) {
    if (key == u"kind") {
        kindValues << storedKindFor(typed);
        return QStringLiteral("r.kind = ?");
    }
    // Values are read in any letter case, as the keys are: "is:Kept" filters like "is:kept".
    const QString value = typed.toLower();
    if (key == u"is" && (value == u"kept" || value == u"vault")) return QStringLiteral("r.promoted = 1");
    if (key == u"has" && (value == u"file" || value == u"image" || value == u"blob"))
        return QStringLiteral("r.blob_key IS NOT NULL");
    return std::nullopt;
}

// A quoted stretch right after a hyphen that starts a token: -"two words" excludes the phrase.
bool isExcludedStretch(const QString& text, qsizetype quoteAt) {
    return quoteAt >= 1 && text[quoteAt - 1] == u'-' && (quoteAt == 1 || text[quoteAt - 2].isSpace());
}

// The quoted phrases of the lower-cased text, cleaned; `excluded` picks those after a hyphen or the others.
QStringList quotedPhrases(const QString& text, bool excluded) {
    const QString lower = text.toLower();
    QStringList phrases;
    for (auto it = quotedStretch().globalMatch(lower); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (isExcludedStretch(lower, match.capturedStart()) != excluded) continue;
        const QString phrase = splitOnWhiteSpace(blanked(match.captured(1), false)).join(u' ');
        if (!phrase.isEmpty()) phrases << phrase;
    }
    return phrases;
}

} // namespace

QString storedKindFor(const QString& typed) {
    const QString value = typed.toLower();
    if (value == u"text" || value == u"string") return QStringLiteral("string");
    if (value == u"image" || value == u"photo" || value == u"img") return QStringLiteral("photo");
    if (value == u"file" || value == u"files") return QStringLiteral("file");
    return value;
}

ParsedQuery parseQuery(const QString& text) {
    ParsedQuery parsed;
    QString rest = text.trimmed();

    for (auto it = tagToken().globalMatch(rest); it.hasNext();)
        parsed.tags << it.next().captured(1).toLower();
    rest.replace(tagToken(), QStringLiteral(" "));

    QString kept;
    qsizetype last = 0;
    for (auto it = filterToken().globalMatch(rest); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto condition = filterCondition(match.captured(2).toLower(), match.captured(3), parsed.kindValues);
        if (!condition) continue;
        parsed.kindConditions << *condition;
        kept += QStringView(rest).mid(last, match.capturedStart() - last);
        kept += match.captured(1) + u' ';
        last = match.capturedEnd();
    }
    kept += QStringView(rest).mid(last);
    parsed.residual = kept.trimmed();
    return parsed;
}

QStringList splitOnWhiteSpace(QStringView text) {
    QStringList pieces;
    qsizetype start = -1;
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

bool allStopWords(const QStringList& words) {
    return std::all_of(words.begin(), words.end(), [](const QString& word) { return isStopWord(word); });
}

QStringList queryPhrases(const QString& text) { return quotedPhrases(text, false); }

QStringList queryTerms(const QString& text) {
    QStringList words;
    for (const QString& piece : splitOnWhiteSpace(blanked(text.toLower(), true))) {
        if (!piece.startsWith(u'-')) words << piece;
    }
    QStringList content;
    for (const QString& word : std::as_const(words)) {
        if (!isStopWord(word)) content << word;
    }
    return content.isEmpty() ? words : content;
}

QString withoutPhrases(const QString& text) {
    QString rest = text;
    return rest.replace(quotedStretch(), QStringLiteral(" "));
}

QStringList negTerms(const QString& text) {
    QStringList excluded = quotedPhrases(text, true);
    for (const QString& piece : splitOnWhiteSpace(blanked(withoutPhrases(text.toLower()), true))) {
        if (piece.size() >= 2 && piece.startsWith(u'-') && !piece.startsWith(QStringLiteral("--")))
            excluded << piece.mid(1);
    }
    return excluded;
}

QStringList memoryTerms(const QString& text) {
    static const QRegularExpression filters(QStringLiteral("\\b(kind|is|has|tag):\\S+"), kPatternOptions);
    QString rest = text;
    rest.replace(filters, QStringLiteral(" "));
    QStringList terms;
    for (const QString& word : queryTerms(rest)) {
        if (word.size() < 2) continue;
        terms << word;
        if (terms.size() == 6) break;
    }
    return terms;
}

} // namespace tesra::search
