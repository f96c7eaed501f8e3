#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Checksum validators and text predicates shared by the tag detectors and the in-prose index terms. All are
// pure functions of their argument.
namespace tesra::tagging {

// Which of eight punctuation characters (and any ASCII digit) a text holds, from one pass over its UTF-16
// code units: lets the in-prose terms skip whole pattern families.
struct Charset {
    bool digit = false;
    bool at = false;
    bool dot = false;
    bool comma = false;
    bool colon = false;
    bool dash = false;
    bool slash = false;
    bool backslash = false;

    [[nodiscard]] static Charset of(QStringView text);
    friend bool operator==(const Charset&, const Charset&) = default;
};

// Exactly 16 ASCII digits (other characters ignored) that pass the Luhn check.
[[nodiscard]] bool luhnOk(QStringView text);
// Nine ASCII digits that pass the ABA routing-number check.
[[nodiscard]] bool abaOk(QStringView nineDigits);
// A well-formed IBAN (spaces ignored) whose ISO 7064 MOD 97-10 check digits are right.
[[nodiscard]] bool ibanOk(QStringView text);
// The check digit (ninth character) of a 17-character vehicle identification number.
[[nodiscard]] bool vinOk(QStringView text);
// A domain name with an optional path, unless it is better read as a word or file name ("notes.app").
[[nodiscard]] bool isBareDomainValue(QStringView text);
// A JSON object or array.
[[nodiscard]] bool looksJson(QStringView text);
// Lines with the same number of tabs, or (from three lines, and not code) of commas.
[[nodiscard]] bool looksTabular(QStringView text);
// The same, for a caller that already knows whether the code-hint pattern matches the text.
[[nodiscard]] bool looksTabular(QStringView text, bool codeHintMatches);
// Invisible format characters removed, up to two layers of matching quotes, backticks, angle brackets or
// parentheses stripped, one trailing full stop or comma dropped.
[[nodiscard]] QString unwrap(QStringView text);
// The lower-case host of a web address (no scheme, user information, port or path), or none.
[[nodiscard]] std::optional<QString> hostFromUrl(QStringView text);
// Some run of digits (single commas, spaces or hyphens allowed between digits) holds at least six digits.
[[nodiscard]] bool hasNumber(QStringView text);
[[nodiscard]] int digitCount(QStringView text);

} // namespace tesra::tagging
