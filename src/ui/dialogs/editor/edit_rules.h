#pragma once

#include "models/tesra.h"

#include <QSet>
#include <QStringList>

#include <optional>

namespace tesra::ui::dialogs {

// Content longer than this (UTF-16 units) is never put into an edit field: it is shown read-only and passed to
// save unchanged.
inline constexpr qsizetype kMaxEditableContent = 65'536;

// The editor's rules that depend only on the item and the edits, apart from the widgets.
namespace edit_rules {

// The title field's first text: the title, else nothing for a secret (its preview is its text), else the preview.
[[nodiscard]] QString initialTitle(const models::Tesra& item);

// The content can be edited: a text item, not secret, whose content is not empty.
[[nodiscard]] bool bodyEditable(const models::Tesra& item);

// Attachments can be edited: the repository allows it and the item is text.
[[nodiscard]] bool attachmentsEditable(bool repoAllows, const models::Tesra& item);

// Save would leave an item with editable attachments with neither text nor attachments. `text` is the content
// field's text when the content is editable, else the stored content.
[[nodiscard]] bool wouldBeEmpty(bool attachmentsEditable, const QString& text, int existingAttachments, int removed,
                                int added);

// The text read out of a photo or file that is more than its name: the full text trimmed, unless it is empty or
// only repeats the file name or the title.
[[nodiscard]] std::optional<QString> extractedText(const std::optional<QString>& fullText, const models::Tesra& item);

// The automatic tags after a store refresh, when the editor's list is untouched: the stored ones, with
// "secret" kept when the editor had it (a refresh never unmasks an item being edited).
[[nodiscard]] QStringList refreshedMachineTags(const QStringList& old, const QStringList& fresh);

// Whether a newer stored item changes anything the editor shows from the store.
[[nodiscard]] bool storeChanged(const models::Tesra& old, const models::Tesra& fresh);

} // namespace edit_rules

} // namespace tesra::ui::dialogs
