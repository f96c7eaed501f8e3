#pragma once

#include <QString>

#include <array>

namespace tesra::models {

// The forms the row menu can copy or paste an item's text in.
enum class TextTransform { plainText, singleLine, titleCase, lowerCase, upperCase };

inline constexpr std::array kTextTransforms{TextTransform::plainText, TextTransform::singleLine,
                                            TextTransform::titleCase, TextTransform::lowerCase,
                                            TextTransform::upperCase};

// The menu label: "Plain text", "Single line", "Title Case", "lowercase", "UPPERCASE".
[[nodiscard]] QString transformLabel(TextTransform transform);
[[nodiscard]] QString applyTransform(TextTransform transform, const QString& text);

[[nodiscard]] QString plainText(const QString& text);
// Every run of white space, line breaks included, becomes one space; the ends are trimmed.
[[nodiscard]] QString singleLine(const QString& text);
// Upper-cases the first letter after white space and lower-cases the other letters; digits and
// punctuation neither start nor end a word ("don't" stays one word, "3d" becomes "3D").
[[nodiscard]] QString titleCase(const QString& text);
// Full Unicode case mappings, so one character may become two ("ß" → "SS").
[[nodiscard]] QString lowerCase(const QString& text);
[[nodiscard]] QString upperCase(const QString& text);

} // namespace tesra::models
