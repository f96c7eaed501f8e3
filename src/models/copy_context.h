#pragma once

#include "util/json/json_value.h"

#include <QString>

#include <optional>

namespace tesra::models {

// Where a copied text came from: the window or field title, the page's address, and the words just before
// and just after the selection in its field.
struct CopyContext {
    static constexpr qsizetype kTitleLimit = 300;
    static constexpr qsizetype kUrlLimit = 600;
    static constexpr qsizetype kWordLimit = 60;
    static constexpr qsizetype kWordsCharLimit = 1'500;
    // Field texts longer than this are not searched for the selection.
    static constexpr qsizetype kFieldLimit = 2'000'000;
    // How much longer than the copied text the host's selection may be and still count as the same.
    static constexpr qsizetype kSelectionSlack = 20;

    std::optional<QString> title;
    std::optional<QString> url;
    QString before;
    QString after;

    [[nodiscard]] json::Object toJson() const;
    // Within the limits: the words nearest the selection are the ones kept on both sides.
    [[nodiscard]] CopyContext trimmed() const;
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] bool hasWords() const;
    // None keeps the current address.
    [[nodiscard]] CopyContext withUrl(std::optional<QString> newUrl) const;
    // Lengths only: the log must never hold what the user copied around.
    [[nodiscard]] QString toString() const;

    // The words around the one occurrence of `copied` in a field's text; none when it is blank, missing,
    // occurs more than once, or has no words around it.
    [[nodiscard]] static std::optional<CopyContext> splitAround(const QString& fieldText, const QString& copied);
    // Whether the host's selection is the copied text, ignoring white-space differences.
    [[nodiscard]] static bool sameSelection(const QString& selection, const QString& copied);

    friend bool operator==(const CopyContext&, const CopyContext&) = default;
};

} // namespace tesra::models
