/*
 * Works out what an item's text, tags and title become once an AI record is applied, leaving the
 * item itself unchanged. mergeAiRecord feeds the item's current values to the two helpers and
 * returns their results with the extended tag list. The title choice relies on isPlaceholderTitle,
 * which derives a title from the photo's text again and compares it with the present one.
 */
#include "models/ai_merge.h"

#include "models/white_space.h"

namespace tesra::models {

namespace {

constexpr qsizetype kTitleChars = 60;
constexpr qsizetype kMinWordCut = 30;

// Counts letters by code point, so a letter outside the BMP counts once.
bool hasTwoLetters(QStringView line) {
    int letters = 0;
    for (const char32_t codePoint : line.toUcs4())
        if (QChar::isLetter(codePoint) && ++letters == 2) return true;
    return false;
}

} // namespace

AiMerge mergeAiRecord(const Tesra& item, const AiRecord& record, const QSet<QString>& suppressedTags) {
    QSet<QString> present;
    // Tags are compared in lower case, so an item tag "Cat" blocks a record tag "cat". The item's
    // own tags keep their spelling and order, and new ones follow them.
    for (const QString& tag : item.tags)
        present.insert(tag.toLower());
    QStringList tags = item.tags;
    for (const QString& tag : record.tags) {
        const QString lower = tag.toLower();
        if (!present.contains(lower) && !suppressedTags.contains(lower)) tags.append(tag);
    }
    // The title is judged against the item's old text, not the merged one, so a title derived from
    // that old text is still recognised as a placeholder.
    return AiMerge{
        .content = contentAfterExtract(item.content, item.kind, record.aiText),
        .tags = tags,
        .title = titleAfterLabel(record.title, item.content, item.title, item.filename, item.kind),
    };
}

std::optional<QString> contentAfterExtract(const std::optional<QString>& content, Kind kind,
                                           const std::optional<QString>& extracted) {
    if (kind == Kind::string) return content;
    const QString trimmed = extracted ? trimWhite(*extracted) : QString();
    if (kind == Kind::photo && !trimmed.isEmpty()) return trimmed;
    // With nothing extracted, the old value goes back as it was, so absent and blank text stay
    // distinct.
    if (!content || isBlank(*content)) return !trimmed.isEmpty() ? std::optional(trimmed) : content;
    return content;
}

std::optional<QString> titleAfterLabel(const std::optional<QString>& aiTitle, const std::optional<QString>& content,
                                       const std::optional<QString>& title, const std::optional<QString>& filename,
                                       Kind kind) {
    if (title && !isBlank(*title) && !isPlaceholderTitle(content, filename, kind, title)) return title;
    if (kind != Kind::photo && kind != Kind::string) return title;
    const QString trimmed = aiTitle ? trimWhite(*aiTitle) : QString();
    // A blank AI title leaves even a placeholder in place.
    return !trimmed.isEmpty() ? std::optional(trimmed) : title;
}

bool isPlaceholderTitle(const std::optional<QString>& content, const std::optional<QString>& filename, Kind kind,
                        const std::optional<QString>& title) {
    if (kind != Kind::photo) return false;
    const QString trimmed = title ? trimWhite(*title) : QString();
    if (trimmed.isEmpty() || trimmed == u"Shared image") return true;
    if (filename) {
        const QString name = trimWhite(*filename);
        if (!name.isEmpty() && trimmed == name) return true;
    }
    return trimmed == titleFromExtractedText(content);
}

std::optional<QString> titleFromExtractedText(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    for (QStringView rawLine : QStringView(*text).split(u'\n')) {
        const QString line = collapseWhite(rawLine);
        if (line.isEmpty() || !hasTwoLetters(line)) continue;
        if (line.size() <= kTitleChars) return line;
        QString cut = line.left(kTitleChars);
        // In a 70-character line, a last space at index 52 leaves 52 characters; one at index 30
        // or lower is ignored and the cut stays at 60, so a long word can't shrink the title to a
        // stub.
        const qsizetype lastSpace = cut.lastIndexOf(u' ');
        if (lastSpace > kMinWordCut) cut.truncate(lastSpace);
        return trimWhiteEnd(cut) + QChar(0x2026);
    }
    return std::nullopt;
}

} // namespace tesra::models
