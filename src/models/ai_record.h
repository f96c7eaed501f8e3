#pragma once

#include "util/json/json_value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::models {

// Byte budgets of an AI record's sealed payload.
inline constexpr qint64 kAiTextBudget = 24'576;
inline constexpr qint64 kAiPayloadLimit = 33'792;

// The result of analysing one item, kept per item and exchanged between devices.
struct AiRecord {
    QString uid;
    qint64 aiAt = 0; // epoch seconds
    int aiLevel = 0;
    std::optional<QString> aiBy;
    std::optional<QString> title;
    QStringList tags;
    std::optional<QString> aiText;
    std::optional<QString> attText;

    // Reads a received record from its envelope ("uid", "ai_at", "level", "device") and its opened payload
    // ("title", "tags", "text", "att"). Throws json::TypeError on a wrong type; non-text tags are dropped.
    [[nodiscard]] static AiRecord fromWire(const json::Object& envelope, const json::Object& payload);
    // The object that is sealed and sent: both texts share one byte budget, and the attachment text, then
    // the extracted text, are dropped when the JSON would exceed kAiPayloadLimit.
    [[nodiscard]] json::Object toPayload() const;

    // The attachment text of an item can be published later than its analysis.
    [[nodiscard]] AiRecord copyWith(std::optional<QString> newAttText) const;
    [[nodiscard]] bool isEmpty() const;

    friend bool operator==(const AiRecord&, const AiRecord&) = default;
};

// The text trimmed and cut to at most `budget` UTF-8 bytes (plus the 3 bytes of a closing "…"), never
// splitting a surrogate pair; none for an absent or blank text, or a budget below 64 bytes.
[[nodiscard]] std::optional<QString> aiTextForWire(const std::optional<QString>& text, qint64 budget = kAiTextBudget);

} // namespace tesra::models
