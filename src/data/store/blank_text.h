#pragma once

namespace tesra::store {

// The white space SQL trims when it asks whether a text is blank: SQLite's trim() alone removes only
// spaces, so a text of line breaks or tabs would count as content. Use as trim(x, kBlankChars).
inline constexpr const char* kBlankChars =
    "char(9, 10, 11, 12, 13, 32, 133, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, "
    "8202, 8232, 8233, 8239, 8287, 12288)";

} // namespace tesra::store
