#include "ui/dialogs/shared/tag_vocabulary.h"

#include "data/repo/item_editing.h"

#include <algorithm>

namespace tesra::ui::dialogs {

QStringList userTagVocabulary(const repo::ItemEditing& items) {
    QStringList tags = items.tagFrequencies(false).user.keys();
    // QString's operator< compares UTF-16 code units, which is the character-code order the suggestions promise.
    std::sort(tags.begin(), tags.end());
    return tags;
}

QStringList tagSuggestions(const QStringList& vocabulary, const QStringList& chosen, int max) {
    QStringList out;
    for (const QString& tag : vocabulary) {
        if (out.size() >= max) break;
        if (!chosen.contains(tag)) out.append(tag);
    }
    return out;
}

bool appendTag(QStringList& tags, const QString& tag) {
    if (tag.isEmpty() || tags.contains(tag)) return false;
    tags.append(tag);
    return true;
}

} // namespace tesra::ui::dialogs
