/*
 * Turns AI records into the JSON payload exchanged between devices and back, holding the outgoing
 * texts to a byte budget. Both texts pass through aiTextForWire, the extracted text first, since
 * the attachment text gets just the bytes it leaves over. Received fields are checked for type as
 * they are read.
 */
#include "models/ai_record.h"

#include "models/json_fields.h"
#include "models/white_space.h"

#include <limits>

namespace tesra::models {

namespace {

qsizetype utf8Length(const std::optional<QString>& text) { return text ? text->toUtf8().size() : 0; }

int levelFrom(const json::Object& envelope) {
    const qint64 level = numberField(envelope, QStringLiteral("level")).value_or(0);
    // Checked while still 64 bits wide: narrowing first would turn 4,294,967,297 into 1 and let it
    // pass.
    if (level < std::numeric_limits<int>::min() || level > std::numeric_limits<int>::max())
        throw json::TypeError("\"level\" is out of range");
    return int(level);
}

} // namespace

AiRecord AiRecord::fromWire(const json::Object& envelope, const json::Object& payload) {
    return AiRecord{
        .uid = requiredText(envelope, QStringLiteral("uid")),
        .aiAt = requiredNumber(envelope, QStringLiteral("ai_at")),
        .aiLevel = levelFrom(envelope),
        .aiBy = textField(envelope, QStringLiteral("device")),
        .title = textField(payload, QStringLiteral("title")),
        .tags = textListField(payload, QStringLiteral("tags"), NonText::drop).value_or(QStringList()),
        .aiText = textField(payload, QStringLiteral("text")),
        .attText = textField(payload, QStringLiteral("att")),
    };
}

json::Object AiRecord::toPayload() const {
    const auto text = aiTextForWire(aiText);
    // If the extracted text takes 24,540 bytes, 36 remain, which is below the 64-byte floor of
    // aiTextForWire, so the attachment text is left out.
    const auto att = aiTextForWire(attText, kAiTextBudget - utf8Length(text));

    json::Object payload;
    if (title) payload.set(QStringLiteral("title"), *title);
    payload.set(QStringLiteral("tags"), tags);
    if (text) payload.set(QStringLiteral("text"), *text);
    // An attachment text of white space alone, or one with too little budget left, sends no "att"
    // key; the empty value is kept for an attText that is exactly empty.
    if (att)
        payload.set(QStringLiteral("att"), *att);
    else if (attText && attText->isEmpty())
        payload.set(QStringLiteral("att"), QString()); // analysed, and the attachments gave no text

    // Titles and tags are not budgeted, so the texts give way when they push the payload over the limit.
    for (const QString& key : {QStringLiteral("att"), QStringLiteral("text")})
        if (json::writeUtf8(payload).size() > kAiPayloadLimit) payload.remove(key);
    return payload;
}

AiRecord AiRecord::copyWith(std::optional<QString> newAttText) const {
    AiRecord copy = *this;
    copy.attText = std::move(newAttText);
    return copy;
}

// The uid, time, level and device don't count. A record whose attText is "" can be empty here
// although toPayload still sends "att" for it.
bool AiRecord::isEmpty() const {
    const auto blank = [](const std::optional<QString>& text) { return !text || isBlank(*text); };
    return blank(title) && tags.isEmpty() && blank(aiText) && blank(attText);
}

std::optional<QString> aiTextForWire(const std::optional<QString>& text, qint64 budget) {
    if (!text) return std::nullopt;
    const QString trimmed = trimWhite(*text);
    if (trimmed.isEmpty() || budget < 64) return std::nullopt;
    qint64 used = 0;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char16_t unit = trimmed[i].unicode();
        if (unit < 0x80)
            used += 1;
        else if (unit < 0x800)
            used += 2;
        else if (QChar::isHighSurrogate(unit))
            used += 4; // the whole pair is charged to its first half, so a pair is never split
        else if (!QChar::isLowSurrogate(unit))
            used += 3;
        // The unit at i overran the budget and is left out: with 70 ASCII letters and a budget of
        // 64, used reaches 65 at i = 64, and 64 letters stay. A low surrogate adds nothing, so the
        // overrun can't fall inside a pair.
        if (used > budget) return trimWhiteEnd(QStringView(trimmed).first(i)) + QChar(0x2026);
    }
    return trimmed;
}

} // namespace tesra::models
