/*
 * Combines a stored item with the answer of one analysis and returns the result without writing
 * anything. Tags from labels, the answer and the detectors are filtered and merged without regard
 * to case, then appended to the item's own; content, preview and title start from the stored
 * values and give way only to something usable. The caller can ask changes() whether the item
 * differs at all.
 */
#include "data/repo/enrich/analysis_merge.h"

#include "data/tagging/heuristic_tags.h"
#include "models/ai_merge.h"
#include "models/files/file_type.h"
#include "models/white_space.h"

#include <QSet>

namespace tesra::repo {

namespace {

using models::Kind;

const QStringList kFormatTags{QStringLiteral("code"), QStringLiteral("json"), QStringLiteral("markdown")};
const QStringList kFileTags{QStringLiteral("file"), QStringLiteral("archive"), QStringLiteral("binary")};

bool among(const QStringList& list, const QString& tag) { return list.contains(tag, Qt::CaseInsensitive); }

// The sets hold lower-case forms, so lookups must lower their key as well.
QSet<QString> lowered(const QStringList& tags) {
    QSet<QString> out;
    for (const QString& tag : tags)
        out.insert(tag.toLower());
    return out;
}

// A file's kind already says it is a file; the sidecar's generic words for one only repeat it.
bool passesFileRule(const models::Tesra& item, const QString& tag) {
    return item.kind != Kind::file || !among(kFileTags, tag);
}

// Letter case does not matter: "JSON" is refused for a photo and passes for a text item, where the
// format is worth knowing.
bool passesTagRule(const models::Tesra& item, const QString& tag, bool maskSecrets) {
    if (!maskSecrets && tag.compare(models::kSecretTag, Qt::CaseInsensitive) == 0) return false;
    if (item.kind != Kind::string && among(kFormatTags, tag)) return false;
    return passesFileRule(item, tag);
}

std::optional<QString> nonEmpty(const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); }

} // namespace

// Comparing counts is enough for tags, because the merge only appends to the item's list. The
// caption, the AI tags and the extracted text belong to the AI record and are not looked at.
bool AnalysisMerge::changes(const models::Tesra& item) const {
    return tags.size() > item.tags.size() || content != item.content || preview != item.preview || title != item.title;
}

QStringList extractedTextTags(QStringView text, bool maskSecrets) {
    QStringList tags;
    for (const QString& tag : tagging::detectTags(text)) {
        if (kFormatTags.contains(tag) || (!maskSecrets && tag == models::kSecretTag)) continue;
        tags << tag;
    }
    return tags;
}

QString embedDocFor(const models::Tesra& item) {
    if (item.kind != Kind::string) return models::trimWhite(item.content.value_or(QString()));
    QStringList parts;
    // The order is fixed: title "Trip", a blank note and content "Rome" give "Trip" and "Rome"
    // with one line break between them.
    for (const auto* field : {&item.title, &item.note, &item.content}) {
        if (*field && !models::isBlank(**field)) parts << **field;
    }
    return parts.join(u'\n');
}

AnalysisMerge mergeAnalysis(const models::Tesra& item, const ai::KestleResult& answer, const QStringList& labelTags,
                            const QStringList& suppressed, bool maskSecrets) {
    AnalysisMerge merge;
    // For a text item the extracted text is ignored, so it can neither replace what the user wrote
    // nor add detector tags.
    const QString extracted =
        item.kind == Kind::string ? QString() : models::trimWhite(answer.extractedText.value_or(QString()));
    merge.extractedText = nonEmpty(extracted);
    const QStringList chips = item.kind == Kind::file ? files::fileTypeChips(item.filename) : QStringList();
    const QStringList detected = extracted.isEmpty() ? QStringList() : extractedTextTags(extracted, maskSecrets);

    // The first spelling of a tag stays; later ones that differ only in case are dropped.
    QSet<QString> seen;
    const auto addAiTag = [&](const QString& tag) {
        if (!seen.contains(tag.toLower())) {
            seen.insert(tag.toLower());
            merge.aiTags << tag;
        }
    };
    // Label tags go first and skip the tag rules. Their spelling wins: "Cat" from a label makes a
    // later "cat" disappear.
    for (const QString& tag : labelTags)
        addAiTag(tag);
    for (const QString& tag : answer.tags) {
        if (passesTagRule(item, tag, maskSecrets)) addAiTag(tag);
    }
    // Format tags and an unwanted "secret" were already left out by extractedTextTags, so only the
    // file rule remains.
    for (const QString& tag : detected) {
        if (passesFileRule(item, tag)) addAiTag(tag);
    }

    // The tags the item has keep their place; chips and AI tags join behind them unless already there or
    // removed by the user.
    const QSet<QString> removed = lowered(suppressed);
    QSet<QString> present = lowered(item.tags);
    merge.tags = item.tags;
    // With Work on the item, cat suppressed and Cat, work and tree as AI tags, the result is Work,
    // tree. The suppressed Cat still stays in aiTags.
    const auto addTag = [&](const QString& tag) {
        const QString key = tag.toLower();
        if (present.contains(key) || removed.contains(key)) return;
        present.insert(key);
        merge.tags << tag;
    };
    for (const QString& chip : chips)
        addTag(chip);
    for (const QString& tag : merge.aiTags)
        addTag(tag);

    // Starting from the stored values means an empty answer shows up as no change.
    merge.content = item.content;
    merge.preview = item.preview;
    if (item.kind != Kind::string && !extracted.isEmpty()) merge.content = extracted;
    if (item.kind == Kind::photo) {
        if (const QString preview = models::trimWhite(answer.preview); !preview.isEmpty()) merge.preview = preview;
    }

    merge.caption = nonEmpty(models::trimWhite(answer.caption.value_or(QString())));
    // A photo without a caption may still get one from the text read in it; other kinds stay
    // without.
    if (!merge.caption && item.kind == Kind::photo) merge.caption = models::titleFromExtractedText(merge.extractedText);
    // Gets the content as stored before this merge, not the extracted text that may just have
    // replaced it.
    merge.title = models::titleAfterLabel(merge.caption, item.content, item.title, item.filename, item.kind);
    return merge;
}

} // namespace tesra::repo
