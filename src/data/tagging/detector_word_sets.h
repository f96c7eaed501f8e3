#pragma once

#include <QStringView>

// The fixed word lists the tag detectors consult. Membership is exact and case-sensitive.
namespace tesra::tagging {

// The named colours of CSS Color Module Level 4 without the seven "grey" spellings (141 lower-case names).
[[nodiscard]] bool isCssColorName(QStringView word);
// Colour names that are everyday words too ("orange", "tan", ...): not a colour when they are the whole text.
[[nodiscard]] bool isAmbiguousColorWord(QStringView word);
// Upper-case words such as TODO or DEBUG that are not environment variable names.
[[nodiscard]] bool isEnvNameExclusion(QStringView word);
// Letter prefixes of standards, products, units and identifiers (ISO-8601, UTF-8) that are not issue keys.
[[nodiscard]] bool isTicketPrefixExclusion(QStringView prefix);
// Tags whose presence means a run of digits is already explained, so "number" is not added.
[[nodiscard]] bool isNumberGuardTag(QStringView tag);

} // namespace tesra::tagging
