#pragma once

#include "models/enum_names.h"

namespace tesra::models {

// How an item arrived. Stored by its name.
enum class Source { clipboard, upload, hotkey, share, api, voice };

inline constexpr EnumNames<Source, 6> kSourceNames{u"Source",
                                                   {u"clipboard", u"upload", u"hotkey", u"share", u"api", u"voice"}};

[[nodiscard]] inline QString sourceName(Source source) { return kSourceNames.nameOf(source); }
// Names this build does not know (a newer peer's, or none at all) read as `api`: the item still arrived,
// we just cannot say how.
[[nodiscard]] inline Source sourceFromStr(QStringView name) { return kSourceNames.valueOf(name).value_or(Source::api); }
[[nodiscard]] inline QString debugText(Source source) { return kSourceNames.debugTextOf(source); }

} // namespace tesra::models
