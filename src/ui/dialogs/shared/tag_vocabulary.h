#pragma once

#include <QStringList>

namespace tesra::repo {
class ItemEditing;
}

namespace tesra::ui::dialogs {

// The user's tag vocabulary: every user tag of any item plus the custom tags no item carries yet, in the order
// of their character codes (digits before capitals before small letters).
[[nodiscard]] QStringList userTagVocabulary(const repo::ItemEditing& items);

// The first `max` vocabulary tags not chosen yet, in vocabulary order.
[[nodiscard]] QStringList tagSuggestions(const QStringList& vocabulary, const QStringList& chosen, int max);

// Adds `tag` at the end unless it is empty or already there; answers whether the list changed.
bool appendTag(QStringList& tags, const QString& tag);

} // namespace tesra::ui::dialogs
