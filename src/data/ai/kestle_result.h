#pragma once

#include "util/json/json_value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::ai {

// The numbers of a vector the sidecar sent, or none when one of them is not finite or too large for the
// single precision vectors are kept in: one infinity or NaN would poison every similarity computed with it.
// Throws json::TypeError for a value that is not a list of numbers.
[[nodiscard]] std::optional<QList<double>> finiteVector(const json::Value& value);

// What the sidecar says about one item. Built only from its answer, so every field is what it sent or the
// field's default.
struct KestleResult {
    QStringList tags;      // "tesra_tags"
    QStringList labelTags; // "label_tags"
    std::optional<QString> extractedText;
    std::optional<QString> caption;
    QString preview;
    std::optional<QList<double>> vector;        // embeddings.text.vector
    std::optional<QList<QList<double>>> chunks; // embeddings.text.chunks
    std::optional<QString> model;               // embeddings.text.model

    // None when a known key holds a value of the wrong type: half an answer is no answer.
    [[nodiscard]] static std::optional<KestleResult> fromJson(const json::Value& answer);

    friend bool operator==(const KestleResult&, const KestleResult&) = default;
};

// The sidecar's binding of emitted tags to the tag vocabulary.
struct TagBoundResult {
    QHash<QString, QString> mapping;     // emitted tag -> vocabulary tag
    QHash<QString, QList<double>> added; // tags the sidecar added to the vocabulary, with their vectors

    [[nodiscard]] static std::optional<TagBoundResult> fromJson(const json::Value& answer);

    friend bool operator==(const TagBoundResult&, const TagBoundResult&) = default;
};

} // namespace tesra::ai
