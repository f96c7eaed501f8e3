#pragma once

#include "data/ai/kestle_result.h"
#include "models/tesra.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::repo {

// What one analysis changes in an item, computed from the item as it is stored now and the sidecar's answer.
struct AnalysisMerge {
    QStringList aiTags; // the tags of the item's AI record
    QStringList tags;   // the item's new automatic tags
    std::optional<QString> content;
    std::optional<QString> preview;
    std::optional<QString> caption; // the title of the AI record
    std::optional<QString> title;
    std::optional<QString> extractedText; // none for a text item or when the sidecar read nothing

    // The item gets more tags, or another content, preview or title.
    [[nodiscard]] bool changes(const models::Tesra& item) const;
};

// `labelTags` are the answer's label tags already bound to the tag vocabulary; `suppressed` the tags the user
// removed from the item (any case). The user's own tags, note and kept flag are never part of the merge.
[[nodiscard]] AnalysisMerge mergeAnalysis(const models::Tesra& item, const ai::KestleResult& answer,
                                          const QStringList& labelTags, const QStringList& suppressed,
                                          bool maskSecrets);

// The detectors' tags for text read out of an image or a document. "code", "json" and "markdown" describe how
// a text is written, which says nothing about a document or a photo; "secret" only while secrets are masked.
[[nodiscard]] QStringList extractedTextTags(QStringView text, bool maskSecrets);

// The text an item is analysed and embedded by: for a text item its title, note and content that are not
// blank, joined with "\n"; for any other item its trimmed content.
[[nodiscard]] QString embedDocFor(const models::Tesra& item);

} // namespace tesra::repo
