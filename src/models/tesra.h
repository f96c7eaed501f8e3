#pragma once

#include "models/attachment.h"
#include "models/kind.h"
#include "models/rich_body.h"
#include "models/source.h"
#include "util/json/json_value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::models {

// The fields copyWith may replace. Given values replace their field; absent ones keep it, so a text field
// cannot be cleared this way. The clear flags win over a given blob key or rich body.
struct TesraChanges {
    std::optional<QList<Attachment>> attachments;
    std::optional<QString> blobKey;
    std::optional<qint64> byteSize;
    bool clearBlobKey = false;
    bool clearRich = false;
    std::optional<QString> content;
    std::optional<QString> note;
    std::optional<QString> preview;
    std::optional<bool> promoted;
    std::optional<QStringList> tags;
    std::optional<QString> title;
    std::optional<qint64> updatedAt;
    std::optional<QStringList> userTags;
};

// The most characters of an item's text that a result list holds: a long copy's whole text is read from the
// store only where it is used (pasted, edited, shared, dragged), so a list that shows large copies costs what a
// list of short ones does, and no copy after them pays for reading them again.
inline constexpr qsizetype kListedTextChars = 4'096;

// One captured item: a copied text, image or file, a note, a snippet or a dictation. Immutable: every
// change is a new copy made with copyWith. Field order is the order of the item JSON's keys.
struct Tesra {
    QString uid;
    qint64 createdAt = 0; // epoch seconds
    qint64 updatedAt = 0; // epoch seconds
    Kind kind = Kind::string;
    Source source = Source::clipboard;
    bool promoted = false; // kept in the Vault, never aged out
    qint64 byteSize = 0;   // UTF-8 bytes charged against the item size limit
    std::optional<QString> device;
    std::optional<QString> mime;
    std::optional<QString> filename;
    std::optional<QString> blobKey;
    QStringList tags; // automatic: detectors, AI labels, source application, "secret"
    QStringList userTags;
    std::optional<QString> title;
    std::optional<QString> note;
    std::optional<QString> content;
    std::optional<QString> preview;
    QList<Attachment> attachments;
    std::optional<RichBody> rich;
    std::optional<json::Object> voice;
    // The keys of its synced payload that this version does not read (a newer version wrote them), as they came.
    // Kept with the item and sent back with it, so an edit made here does not erase what a newer version added.
    // Not part of the item JSON of backups and exports. Empty for nearly every item.
    json::Object unknownPayload;

    [[nodiscard]] Tesra copyWith(const TesraChanges& changes) const;

    // The item JSON of backups, exports and sync payloads: unset optional keys are left out, empty texts
    // and the tag lists are always written.
    [[nodiscard]] json::Object toJson() const;
    // Throws json::TypeError for a missing or non-text "uid", a missing or non-numeric "created_at", or a
    // wrong type under any other key; json::ParseError when "attachments" is text that is not JSON.
    // Backups and database rows read a missing source as clipboard; the sync reader passes api.
    [[nodiscard]] static Tesra fromJson(const json::Object& object, Source missingSource = Source::clipboard);

    [[nodiscard]] bool isSecret() const;
    // Whether `content` may be only the beginning of the item's text, as a result list holds it (see
    // kListedTextChars); the stored item has the whole.
    [[nodiscard]] bool contentMayBeCut() const { return content && content->size() >= kListedTextChars; }
    [[nodiscard]] bool hasAttachments() const { return !attachments.isEmpty(); }
    [[nodiscard]] bool hasFile() const;
    [[nodiscard]] bool isVoiceNote() const;
    [[nodiscard]] QString displayTitle() const;
    // The name to show for the item anywhere outside a secret's masked line (mini rows, chips, confirmations):
    // a secret is named only by its trimmed title, else "Secret", never by its text; others by displayTitle.
    [[nodiscard]] QString safeTitle() const;
    // User tags, then the voice tag, then automatic tags with application tags last; each once, ignoring
    // case, the first spelling met winning. "secret" is never shown.
    [[nodiscard]] QStringList allTags() const;
    [[nodiscard]] std::optional<QString> firstUrl() const;
    [[nodiscard]] bool hasLink() const { return firstUrl().has_value(); }
    [[nodiscard]] bool isUserTag(const QString& tag) const;
    // The rich body only while it still belongs to the current content, and never for a secret.
    [[nodiscard]] std::optional<RichBody> richIfCurrent() const;

    friend bool operator==(const Tesra&, const Tesra&) = default;
};

inline constexpr QStringView kSecretTag = u"secret";

// Whether an automatic tag names the application or medium an item came from; these are shown last.
[[nodiscard]] bool isAppTag(const QString& tag);

// Voice metadata from JSON text or an object; anything else, or text that is not JSON, gives none.
[[nodiscard]] std::optional<json::Object> voiceFrom(const json::Value& value);

// The bytes a text item is charged: its UTF-8 text, plus its rich body and voice metadata when given.
[[nodiscard]] qint64 textByteSize(QStringView text, const std::optional<RichBody>& rich = std::nullopt,
                                  const std::optional<json::Object>& voice = std::nullopt);

} // namespace tesra::models
