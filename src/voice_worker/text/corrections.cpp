#include "voice_worker/text/corrections.h"

#include "util/text/code_points.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tesra::voice {

namespace {

struct Rule {
    int index = 0;
    QString replacement;
    bool scoped = false;
    QRegularExpression pattern;
};

struct Match {
    qsizetype start = 0;
    qsizetype length = 0;
    const Rule* rule = nullptr;
};

QString trimmedText(const json::Object& rule, const QString& key) {
    const json::Value* value = rule.find(key);
    return value && value->isString() ? value->toString().trimmed() : QString();
}

// The heard phrase's words, each literal, with any run of white space between them, not touching a word
// character or an apostrophe on either side, in any letter case.
QRegularExpression phrasePattern(const QString& heard) {
    QStringList parts;
    for (const QString& word : heard.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        parts.append(QRegularExpression::escape(word));
    return QRegularExpression(
        QStringLiteral("(?<![\\w'\u2019])") + parts.join(QStringLiteral("\\s+")) + QStringLiteral("(?![\\w'\u2019])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression& wordRun() {
    // What the patterns' \w matches: letters, digits and the underscore.
    static const QRegularExpression kRun(QStringLiteral("[\\p{L}\\p{N}_]+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    return kRun;
}

// Every run of word characters of the text, case-folded. A phrase can only match where its first run of word
// characters stands whole in the text (the phrase's own neighbours, or the pattern's edges, are not word
// characters), so a rule whose first run is missing here is never compiled: dictations are short next to a
// user's rule list.
QSet<QString> wordRuns(const QString& text) {
    QSet<QString> runs;
    for (auto it = wordRun().globalMatch(text); it.hasNext();)
        runs.insert(it.next().captured().toCaseFolded());
    return runs;
}

QList<Rule> wellFormed(const json::Array& rules, const QString& app, const QSet<QString>& textRuns) {
    const QString takeApp = app.trimmed().toCaseFolded();
    QList<Rule> out;
    const qsizetype count = std::min<qsizetype>(rules.size(), Corrections::kMaxRules);
    for (qsizetype i = 0; i < count; ++i) {
        if (!rules[i].isObject()) continue;
        const json::Object& rule = rules[i].toObject();
        const QString heard = trimmedText(rule, QStringLiteral("heard"));
        const QString replacement = trimmedText(rule, QStringLiteral("replacement"));
        const QString scope = trimmedText(rule, QStringLiteral("app")).toCaseFolded();
        const json::Value* enabled = rule.find(QStringLiteral("enabled"));
        if (enabled && enabled->isBool() && !enabled->toBool()) continue;
        if (heard.isEmpty() || replacement.isEmpty()) continue;
        if (!scope.isEmpty() && scope != takeApp) continue;
        if (tesra::text::codePoints(heard) > Corrections::kMaxPhrase ||
            tesra::text::codePoints(replacement) > Corrections::kMaxPhrase)
            continue;
        const QRegularExpressionMatch first = wordRun().match(heard);
        if (first.hasMatch() && !textRuns.contains(first.captured().toCaseFolded())) continue;
        out.append(Rule{int(i), replacement, !scope.isEmpty(), phrasePattern(heard)});
    }
    return out;
}

} // namespace

AppliedRules Corrections::apply(const QString& text, const json::Array& rules, const QString& app) {
    const QList<Rule> active = wellFormed(rules, app, wordRuns(text));
    QList<Match> matches;
    for (const Rule& rule : active)
        for (auto it = rule.pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            matches.append(Match{m.capturedStart(), m.capturedLength(), &rule});
        }
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.length != b.length) return a.length > b.length;
        if (a.rule->scoped != b.rule->scoped) return a.rule->scoped;
        return a.rule->index < b.rule->index;
    });

    AppliedRules out;
    qsizetype end = 0;
    for (const Match& match : matches) {
        if (match.start < end) continue;
        out.text.append(QStringView(text).mid(end, match.start - end));
        out.text.append(match.rule->replacement);
        out.indices.append(match.rule->index);
        out.replacements.append(match.rule->replacement);
        end = match.start + match.length;
    }
    out.text.append(QStringView(text).mid(end));
    return out;
}

} // namespace tesra::voice
