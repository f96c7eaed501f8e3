#pragma once

#include <QString>

namespace tesra::crypto {

inline constexpr int kSuggestedWordCount = 6;

// Six words drawn uniformly (repeats allowed) from the EFF short list with the secure random source,
// joined by single spaces: about 62 bits, rated "strong".
[[nodiscard]] QString suggestPassphrase();

} // namespace tesra::crypto
