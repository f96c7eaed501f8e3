#pragma once

#include "models/enum_names.h"

namespace tesra::models {

// The order of search results.
enum class SortMode { relevance, newest, oldest };

inline constexpr EnumNames<SortMode, 3> kSortModeNames{u"SortMode", {u"relevance", u"newest", u"oldest"}};

[[nodiscard]] inline QString debugText(SortMode mode) { return kSortModeNames.debugTextOf(mode); }

} // namespace tesra::models
