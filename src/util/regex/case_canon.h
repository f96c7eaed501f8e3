#pragma once

namespace tesra::regex {

// Case equivalence as a non-Unicode JavaScript RegExp with the "i" flag sees it: two code units are equal
// when their canonical forms are. The canonical form is the code unit's upper case, except where upper-casing
// gives several units (ß → SS) or takes a non-ASCII unit to ASCII (ſ → S); then the unit stands for itself.
// Works on the whole BMP, surrogate halves standing for themselves.
//
// The next code unit with the same canonical form, cycling back to `unit` itself; a unit without case
// variants returns itself.
[[nodiscard]] char16_t nextCaseVariant(char16_t unit);

} // namespace tesra::regex
