#include "models/html_skin.h"

#include "models/white_space.h"
#include "util/regex/ecma_regex.h"

#include <QStringList>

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

QString stripStyleSheet(const RegexMatch& element) {
    static const EcmaRegex kBlock(uR"(\{([^{}]*)\})");
    const QString css = element.captured(1);
    const QString rewritten = kBlock.replaceAll(
        css, [](const RegexMatch& block) { return u'{' + keptDeclarations(block.captured(1)) + u'}'; });
    // Replace the CSS where it was captured, so a look-alike text inside the opening tag stays untouched.
    QString out = element.text();
    out.replace(element.groupStarts.at(1) - element.start, css.size(), rewritten);
    return out;
}

QString scrubTag(const QString& tag) {
    // Whitespace before the name is required, so "data-style" and other names ending in "style" are kept.
    static const EcmaRegex kStyleAttribute(uR"((\s+)style\s*=\s*(["'])([\s\S]*?)\2)", EcmaRegex::Flag::IgnoreCase);
    static const EcmaRegex kPresentational(
        uR"(\s(?:bgcolor|background|color|text|link|vlink|alink)\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))",
        EcmaRegex::Flag::IgnoreCase);
    const QString styled = kStyleAttribute.replaceAll(tag, [](const RegexMatch& attribute) {
        const QString kept = keptDeclarations(attribute.captured(3));
        if (kept.isEmpty()) return QString();
        const QString quote = attribute.captured(2);
        return attribute.captured(1) + QStringLiteral("style=") + quote + kept + quote;
    });
    return kPresentational.replaceAll(styled, QString());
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

QString stripHtmlSkin(const QString& html) {
    static const EcmaRegex kStyleElement(uR"(<style\b[^>]*>([\s\S]*?)</style\s*>)", EcmaRegex::Flag::IgnoreCase);
    static const EcmaRegex kOpeningTag(uR"(<[a-zA-Z][^>]*>)");
    const QString sheetsDone = kStyleElement.replaceAll(html, stripStyleSheet);
    return kOpeningTag.replaceAll(sheetsDone, [](const RegexMatch& tag) { return scrubTag(tag.text()); });
}

} // namespace tesra::models
