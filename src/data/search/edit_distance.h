#pragma once

#include <QStringView>

#include <optional>

namespace tesra::search {

// The most edits boundedEditDistance looks for.
inline constexpr int kMostEdits = 3;

// The fewest edits that turn `typed` into `word`, or into a beginning of `word` at least as long as `typed`, when
// that is at most `bound` (at most kMostEdits); none otherwise. An edit is one character changed, left out or
// added, or two neighbours swapped (Damerau's distance in its optimal-string-alignment form: no character is
// edited twice). Characters are compared as they are: callers fold case and accents first.
//
// Only alignments within `bound` of the diagonal are computed, and the computation stops at the first typed
// character after which every alignment needs more than `bound` edits, so a word far from `typed` costs a few
// cells, not the product of the two lengths.
[[nodiscard]] std::optional<int> boundedEditDistance(QStringView typed, QStringView word, int bound);

} // namespace tesra::search
