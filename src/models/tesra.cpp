/*
 * Converts items to and from JSON, applies partial changes and derives what is shown of an item:
 * titles, tags, link and rich text. Reading and writing walk the same field table, so a field
 * marked for item JSON there takes part in both directions. Secrecy is decided by one tag, and the
 * file, safe title, link and rich text getters ask isSecret before giving anything out.
 * displayTitle and allTags do not hold back a secret item's data, so a caller that may meet one
 * needs safeTitle for its title.
 */
#include "models/tesra.h"

#include "models/display_text.h"
#include "models/json_fields.h"
#include "models/tesra_fields.h"
#include "models/white_space.h"
#include "util/regex/ecma_regex.h"
#include "util/text/utf8_bytes.h"

#include <QSet>

namespace tesra::models {

namespace {

const QString kUid = QStringLiteral("uid");
const QString kCreatedAt = QStringLiteral("created_at");

// For fields that are not optional themselves: none leaves the old value, while an empty list or
// false is a given value and replaces it.
template <typename T>
void replaceIfGiven(T& field, const std::optional<T>& given) {
    if (given) field = *given;
}

} // namespace

Tesra Tesra::copyWith(const TesraChanges& changes) const {
    Tesra copy = *this;
    replaceIfGiven(copy.attachments, changes.attachments);
    if (changes.blobKey) copy.blobKey = changes.blobKey;
    // Runs after the assignment above, so clearing wins when a change both gives a key and clears
    // it.
    if (changes.clearBlobKey) copy.blobKey.reset();
    replaceIfGiven(copy.byteSize, changes.byteSize);
    if (changes.clearRich) copy.rich.reset();
    // None means unchanged, so an optional text can be replaced here, even by an empty one, but
    // not removed. The rich body may stay behind after a new content; richIfCurrent then finds
    // that its fingerprint no longer matches.
    if (changes.content) copy.content = changes.content;
    if (changes.note) copy.note = changes.note;
    if (changes.preview) copy.preview = changes.preview;
    replaceIfGiven(copy.promoted, changes.promoted);
    replaceIfGiven(copy.tags, changes.tags);
    if (changes.title) copy.title = changes.title;
    replaceIfGiven(copy.updatedAt, changes.updatedAt);
    replaceIfGiven(copy.userTags, changes.userTags);
    return copy;
}

json::Object Tesra::toJson() const {
    json::Object object;
    for (const TesraField& field : tesraFields())
        if (field.inItemJson) field.write(*this, object, field.name);
    return object;
}

Tesra Tesra::fromJson(const json::Object& object, Source missingSource) {
    // The uid and creation time are read ahead of the table because they have no default; without
    // either the whole item is refused with json::TypeError.
    QString uid = requiredText(object, kUid);
    if (uid.isEmpty()) throw json::TypeError("\"uid\" must not be empty");
    const qint64 createdAt = requiredNumber(object, kCreatedAt);
    // What a missing key reads as; every field present replaces its default.
    Tesra item{.uid = std::move(uid), .createdAt = createdAt, .updatedAt = createdAt, .source = missingSource};
    for (const TesraField& field : tesraFields())
        if (field.inItemJson) field.read(object, field.name, item);
    return item;
}

// Looks at the item's own tags only, with exact case; the user's tags do not make an item secret.
bool Tesra::isSecret() const { return tags.contains(kSecretTag); }

bool Tesra::hasFile() const { return (kind == Kind::photo || kind == Kind::file) && blobKey && !isSecret(); }

bool Tesra::isVoiceNote() const {
    return voice && voice->value(QStringLiteral("mode")) == json::Value(QStringLiteral("voice_note"));
}

QString Tesra::displayTitle() const {
    if (title) {
        const QString trimmed = trimWhite(*title);
        if (!trimmed.isEmpty()) return trimmed;
    }
    // The preview comes before the content, and a text that is empty after cleaning falls through
    // to the next source.
    for (const auto* text : {&preview, &content}) {
        if (!*text) continue;
        const QString cleaned = cleanDisplayText(**text);
        if (!cleaned.isEmpty()) return cleaned;
    }
    if (filename && !filename->isEmpty()) return *filename;
    return QStringLiteral("(untitled)");
}

QStringList Tesra::allTags() const {
    QStringList shown;
    QSet<QString> seen;
    // Compares in lower case but keeps the first spelling: user tag "Work" followed by tag "work"
    // shows "Work" once. The order of the loops below therefore decides both the place and the
    // spelling of a tag.
    const auto add = [&](const QString& tag) {
        if (!seen.contains(tag.toLower())) {
            seen.insert(tag.toLower());
            shown.append(tag);
        }
    };
    for (const QString& tag : userTags)
        add(tag);
    // Either sign of a voice origin is enough; an item with voice data from another source gets
    // the tag too.
    if (source == Source::voice || voice)
        add(isVoiceNote() ? QStringLiteral("voice-note") : QStringLiteral("dictation"));
    for (const QString& tag : tags)
        if (tag != kSecretTag && !isAppTag(tag)) add(tag);
    // App tags go last, so they need this second pass over the same list.
    for (const QString& tag : tags)
        if (isAppTag(tag)) add(tag);
    return shown;
}

QString Tesra::safeTitle() const {
    if (!isSecret()) return displayTitle();
    // A secret item shows only its explicit title; falling back to preview, content or filename as
    // displayTitle does would reveal what it holds.
    const QString trimmed = title ? trimWhite(*title) : QString();
    return trimmed.isEmpty() ? QStringLiteral("Secret") : trimmed;
}

std::optional<QString> Tesra::firstUrl() const {
    static const EcmaRegex kWebUrl(uR"(https?://[^\s<>"')\]}]+)", EcmaRegex::Flag::IgnoreCase);
    static const EcmaRegex kTrailingPunctuation(uR"([.,;:!?]+$)");
    static const EcmaRegex kBareDomain(uR"(^(?:www\.)?[a-z0-9-]+(?:\.[a-z0-9-]+)+(?:/\S*)?$)",
                                       EcmaRegex::Flag::IgnoreCase);
    if (isSecret()) return std::nullopt;
    // Picks the first text that is present, not the first that is filled: an empty content still
    // hides the preview and title.
    const QString text = content.value_or(preview.value_or(title.value_or(QString())));
    // The pattern takes in punctuation that ends a sentence, so the whole run at the end is cut: a
    // match ending in "page.," ends in "page".
    if (const auto match = kWebUrl.match(text)) return kTrailingPunctuation.replaceAll(match->text(), QString());
    // The bare pattern also fits a name such as "notes.txt", so it is tried only on items tagged
    // as a link, and must cover the whole trimmed text.
    if (tags.contains(u"url")) {
        const QString trimmed = trimWhite(text);
        if (kBareDomain.test(trimmed)) return QStringLiteral("https://") + trimmed;
    }
    return std::nullopt;
}

bool Tesra::isUserTag(const QString& tag) const {
    const QString lower = tag.toLower();
    for (const QString& userTag : userTags)
        if (userTag.toLower() == lower) return true;
    return false;
}

std::optional<RichBody> Tesra::richIfCurrent() const {
    if (isSecret() || !rich) return std::nullopt;
    // Gives none once the content was edited or is absent, so old formatting is not pasted with
    // new text.
    return rich->forPlain(content);
}

bool isAppTag(const QString& tag) {
    static const QSet<QString> kAppTags{
        QStringLiteral("photo"),      QStringLiteral("screenshot"),   QStringLiteral("dictation"),
        QStringLiteral("voice-note"), QStringLiteral("chrome"),       QStringLiteral("edge"),
        QStringLiteral("firefox"),    QStringLiteral("brave"),        QStringLiteral("opera"),
        QStringLiteral("vivaldi"),    QStringLiteral("arc"),          QStringLiteral("safari"),
        QStringLiteral("vscode"),     QStringLiteral("visualstudio"), QStringLiteral("intellij"),
        QStringLiteral("pycharm"),    QStringLiteral("webstorm"),     QStringLiteral("rider"),
        QStringLiteral("clion"),      QStringLiteral("goland"),       QStringLiteral("androidstudio"),
        QStringLiteral("terminal"),   QStringLiteral("slack"),        QStringLiteral("discord"),
        QStringLiteral("teams"),      QStringLiteral("telegram"),     QStringLiteral("whatsapp"),
        QStringLiteral("word"),       QStringLiteral("excel"),        QStringLiteral("powerpoint"),
        QStringLiteral("outlook"),    QStringLiteral("notion"),       QStringLiteral("obsidian"),
        QStringLiteral("acrobat"),    QStringLiteral("notepad"),
    };
    // Matches exact lower-case names, so "Slack" counts as an ordinary tag in allTags.
    return kAppTags.contains(tag);
}

std::optional<json::Object> voiceFrom(const json::Value& value) {
    // Voice data may come as an object or as JSON text holding one; anything else reads as none
    // instead of throwing.
    if (value.isString()) {
        const auto decoded = json::tryParse(value.toString());
        if (decoded && decoded->isObject()) return decoded->toObject();
        return std::nullopt;
    }
    if (value.isObject()) return value.toObject();
    return std::nullopt;
}

// Counts UTF-8 bytes, not characters: "é" alone gives 2. The rich body and voice data add the
// length of their JSON text, so a rich body's RTF counts in its longer Base64 form.
qint64 textByteSize(QStringView text, const std::optional<RichBody>& rich, const std::optional<json::Object>& voice) {
    qint64 size = text::utf8Length(text);
    if (rich) size += rich->encodedLength();
    if (voice) size += json::writeUtf8(*voice).size();
    return size;
}

} // namespace tesra::models
