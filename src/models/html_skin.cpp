#include "models/html_skin.h"

#include "models/white_space.h"
#include "util/regex/ecma_regex.h"

#include <QStringList>

#include <optional>
#include <utility>

namespace tesra::models {

namespace {

bool isSkinProperty(const QString& property) {
    static const QStringList kSkin{
        QStringLiteral("color"),
        QStringLiteral("background"),
        QStringLiteral("background-image"),
        QStringLiteral("font"),
        QStringLiteral("font-family"),
        QStringLiteral("font-size"),
        QStringLiteral("text-shadow"),
        QStringLiteral("box-shadow"),
        QStringLiteral("outline"),
        QStringLiteral("-webkit-text-stroke"),
        QStringLiteral("-webkit-text-stroke-width"),
    };
    return property.isEmpty() || property.endsWith(QLatin1String("-color")) || kSkin.contains(property);
}

bool isAsciiWordChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// `word` (lower-case ASCII) at `at`, ignoring ASCII case only, as the patterns of a web page do.
bool wordAt(QStringView text, qsizetype at, QLatin1StringView word) {
    if (at < 0 || text.size() - at < word.size()) return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = text[at + i].unicode();
        if ((c >= u'A' && c <= u'Z' ? c + 32 : c) != word[i].unicode()) return false;
    }
    return true;
}

qsizetype skipWhite(QStringView text, qsizetype at) {
    while (at < text.size() && isWhiteSpace(text[at]))
        ++at;
    return at;
}

// The elements are found by hand rather than by the patterns they are described with: a pattern search of
// "<style\b[^>]*>([\s\S]*?)</style\s*>", "<[a-zA-Z][^>]*>" or "(\s+)style\s*=..." rescans to the end of
// the text from every unclosed start, which stalls a paste of hostile or broken HTML. Each scan below gives
// the matches those patterns give, and stops where they could no longer match anything.

// [start, end) of "</style" + white space + ">" at or after `from`, or none.
std::optional<std::pair<qsizetype, qsizetype>> styleCloseFrom(QStringView html, qsizetype from) {
    for (qsizetype at = html.indexOf(u"</", from); at >= 0; at = html.indexOf(u"</", at + 1)) {
        if (!wordAt(html, at + 2, QLatin1StringView("style"))) continue;
        const qsizetype gt = skipWhite(html, at + 7);
        if (gt < html.size() && html[gt] == u'>') return std::pair{at, gt + 1};
    }
    return std::nullopt;
}

QString stripStyleSheets(const QString& html) {
    static const EcmaRegex kBlock(uR"(\{([^{}]*)\})");
    QString out;
    qsizetype copied = 0;
    for (qsizetype open = html.indexOf(u'<'); open >= 0; open = html.indexOf(u'<', open + 1)) {
        if (!wordAt(html, open + 1, QLatin1StringView("style"))) continue;
        if (open + 6 < html.size() && isAsciiWordChar(html[open + 6])) continue;
        // Without a ">" or a closing tag after this start, no later start has one either.
        const qsizetype tagEnd = html.indexOf(u'>', open + 6);
        if (tagEnd < 0) break;
        const auto close = styleCloseFrom(html, tagEnd + 1);
        if (!close) break;
        // Only the CSS is rewritten, in its place, so a look-alike text inside the opening tag stays untouched.
        const QStringView css = QStringView(html).sliced(tagEnd + 1, close->first - tagEnd - 1);
        out += QStringView(html).sliced(copied, tagEnd + 1 - copied);
        out += kBlock.replaceAll(
            css, [](const RegexMatch& block) { return u'{' + keptDeclarations(block.captured(1)) + u'}'; });
        copied = close->first;
        open = close->second - 1;
    }
    if (copied == 0) return html;
    out += QStringView(html).sliced(copied);
    return out;
}

// Style attributes: white space, "style", optional white space, "=", optional white space, a quote and the
// shortest text up to the same quote.
QString scrubStyleAttributes(QStringView tag) {
    QString out;
    qsizetype copied = 0;
    bool quoteMissing[2] = {false, false}; // no '"' / no '\'' after the last search for one
    for (qsizetype name = 0; name < tag.size(); ++name) {
        if (name <= copied || !isWhiteSpace(tag[name - 1]) || !wordAt(tag, name, QLatin1StringView("style"))) continue;
        qsizetype at = skipWhite(tag, name + 5);
        if (at >= tag.size() || tag[at] != u'=') continue;
        at = skipWhite(tag, at + 1);
        if (at >= tag.size() || (tag[at] != u'"' && tag[at] != u'\'')) continue;
        const QChar quote = tag[at];
        bool& missing = quoteMissing[quote == u'"' ? 0 : 1];
        const qsizetype close = missing ? -1 : tag.indexOf(quote, at + 1);
        if (close < 0) {
            missing = true;
            continue;
        }
        qsizetype spaceStart = name - 1;
        while (spaceStart > copied && isWhiteSpace(tag[spaceStart - 1]))
            --spaceStart;
        out += tag.sliced(copied, spaceStart - copied);
        const QString kept = keptDeclarations(tag.sliced(at + 1, close - at - 1));
        if (!kept.isEmpty()) {
            out += tag.sliced(spaceStart, name - spaceStart);
            out += QStringLiteral("style=") + quote + kept + quote;
        }
        copied = close + 1;
        name = close;
    }
    out += tag.sliced(copied);
    return out;
}

QString scrubTag(QStringView tag) {
    static const EcmaRegex kPresentational(
        uR"(\s(?:bgcolor|background|color|text|link|vlink|alink)\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))",
        EcmaRegex::Flag::IgnoreCase);
    return kPresentational.replaceAll(scrubStyleAttributes(tag), QString());
}

// Opening tags: "<", a letter, anything but ">", then ">".
QString scrubOpeningTags(const QString& html) {
    QString out;
    qsizetype copied = 0;
    for (qsizetype open = html.indexOf(u'<'); open >= 0 && open + 1 < html.size();
         open = html.indexOf(u'<', open + 1)) {
        if (!isAsciiLetter(html[open + 1])) continue;
        const qsizetype close = html.indexOf(u'>', open + 2);
        if (close < 0) break;
        out += QStringView(html).sliced(copied, open - copied);
        out += scrubTag(QStringView(html).sliced(open, close + 1 - open));
        copied = close + 1;
        open = close;
    }
    out += QStringView(html).sliced(copied);
    return out;
}

} // namespace

QString keptDeclarations(QStringView declarations) {
    QStringList kept;
    for (QStringView piece : declarations.split(u';')) {
        const qsizetype colon = piece.indexOf(u':');
        if (colon < 0) continue;
        if (isSkinProperty(trimWhite(piece.first(colon)).toLower())) continue;
        kept.append(trimWhite(piece));
    }
    return kept.join(QStringLiteral("; "));
}

QString stripHtmlSkin(const QString& html) { return scrubOpeningTags(stripStyleSheets(html)); }

} // namespace tesra::models
