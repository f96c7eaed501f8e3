#pragma once

#include "models/ai_record.h"
#include "models/kind.h"
#include "models/tesra.h"

#include <QSet>

namespace tesra::models {

// What an AI record changes in an item: its automatic tags, title and text.
struct AiMerge {
    std::optional<QString> content;
    QStringList tags;
    std::optional<QString> title;

    friend bool operator==(const AiMerge&, const AiMerge&) = default;
};

// `suppressedTags` are the lower-cased tags the user removed; the record never brings them back.
[[nodiscard]] AiMerge mergeAiRecord(const Tesra& item, const AiRecord& record, const QSet<QString>& suppressedTags);

// Text items keep their own text; a photo takes the extracted text; other items take it only when they
// have no text of their own.
[[nodiscard]] std::optional<QString> contentAfterExtract(const std::optional<QString>& content, Kind kind,
                                                         const std::optional<QString>& extracted);
// A real title wins over the AI's; only photos and texts take the AI title.
[[nodiscard]] std::optional<QString> titleAfterLabel(const std::optional<QString>& aiTitle,
                                                     const std::optional<QString>& content,
                                                     const std::optional<QString>& title,
                                                     const std::optional<QString>& filename, Kind kind);
// Whether a photo's title is one we made up (none, "Shared image", the file name, or the first line of
// its extracted text) rather than one the user or the AI gave.
[[nodiscard]] bool isPlaceholderTitle(const std::optional<QString>& content, const std::optional<QString>& filename,
                                      Kind kind, const std::optional<QString>& title);
// The first line with at least two letters, cut to about 60 characters at a word end.
[[nodiscard]] std::optional<QString> titleFromExtractedText(const std::optional<QString>& text);

} // namespace tesra::models
