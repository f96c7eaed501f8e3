#pragma once

#include "models/enum_names.h"

namespace tesra::models {

// What an item holds. Stored everywhere by its name.
enum class Kind { string, photo, file, other };

inline constexpr EnumNames<Kind, 4> kKindNames{u"Kind", {u"string", u"photo", u"file", u"other"}};

[[nodiscard]] inline QString kindName(Kind kind) { return kKindNames.nameOf(kind); }
// "string", "photo" and "file" read as themselves; any other text is `other`.
[[nodiscard]] inline Kind kindFromStr(QStringView name) { return kKindNames.valueOf(name).value_or(Kind::other); }
[[nodiscard]] inline QString debugText(Kind kind) { return kKindNames.debugTextOf(kind); }

} // namespace tesra::models
