/*
 * Pure functions of their arguments: they keep no state and change nothing, so the editor may ask
 * them in any order.
 */
#include "ui/dialogs/editor/edit_rules.h"

#include "models/white_space.h"

namespace tesra::ui::dialogs::edit_rules {

using models::Kind;
using models::kSecretTag;
using models::Tesra;

QString initialTitle(const Tesra& item) {
    // A title that is set but empty is returned as it is; only an absent one falls through to the
    // preview.
    if (item.title) return *item.title;
    if (item.isSecret()) return {};
    return item.preview.value_or(QString());
}

bool bodyEditable(const Tesra& item) {
    return item.kind == Kind::string && !item.isSecret() && item.content && !item.content->isEmpty();
}

bool attachmentsEditable(bool repoAllows, const Tesra& item) { return repoAllows && item.kind == Kind::string; }

bool wouldBeEmpty(bool attachmentsEditable, const QString& text, int existingAttachments, int removed, int added) {
    // With blank text, two stored attachments, two removed and none added give 0 and refuse the
    // save; adding one file gives 1 and lets it through.
    return attachmentsEditable && models::isBlank(text) && existingAttachments - removed + added < 1;
}

std::optional<QString> extractedText(const std::optional<QString>& fullText, const Tesra& item) {
    if (!fullText) return std::nullopt;
    const QString trimmed = models::trimWhite(*fullText);
    if (trimmed.isEmpty()) return std::nullopt;
    if (item.filename && trimmed == *item.filename) return std::nullopt;
    if (item.title && trimmed == models::trimWhite(*item.title)) return std::nullopt;
    return trimmed;
}

QStringList refreshedMachineTags(const QStringList& old, const QStringList& fresh) {
    QStringList tags = fresh;
    // A stored list that lacks the tag gets it back at the end; one that has it gains no
    // duplicate.
    if (old.contains(kSecretTag) && !tags.contains(kSecretTag)) tags.append(kSecretTag.toString());
    return tags;
}

bool storeChanged(const Tesra& old, const Tesra& fresh) {
    return old.updatedAt != fresh.updatedAt || old.content != fresh.content || old.title != fresh.title ||
           old.tags.size() != fresh.tags.size();
}

} // namespace tesra::ui::dialogs::edit_rules
