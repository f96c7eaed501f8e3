#pragma once

#include "models/enum_names.h"

namespace tesra::models {

// What a search covers: every item, or only the items kept in the Vault.
enum class Scope { all, vault };

inline constexpr EnumNames<Scope, 2> kScopeNames{u"Scope", {u"all", u"vault"}};

[[nodiscard]] inline QString debugText(Scope scope) { return kScopeNames.debugTextOf(scope); }

} // namespace tesra::models
