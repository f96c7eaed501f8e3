#pragma once

namespace tesra::theme {

// The gaps the screens put between their parts, so a layout names the role of a gap instead of a number.
// Rows of buttons and the lines of a small block sit kGap apart; a label sits kGapTight above what it names;
// stacked controls of a form or flow sit kGapWide apart.
inline constexpr int kGapTight = 6;
inline constexpr int kGap = 8;
inline constexpr int kGapWide = 12;

} // namespace tesra::theme
