#pragma once

#include <QString>

namespace tesra::store {

// The LIKE pattern that finds a whole tag in the lower-cased JSON text of a tag list: the tag is written as
// JSON writes it (so a tag holding '"' or '\' matches its escaped form), lower-cased with the same Unicode
// lower() the connection registers, and '\', '%' and '_' are escaped, so it never matches part of a longer
// tag. Bind it twice into kTagTest.
[[nodiscard]] QString tagLike(QStringView tag);

// An item carries the tag when either list holds it.
inline constexpr const char* kTagTest = "(lower(tags) LIKE ? ESCAPE '\\' OR lower(user_tags) LIKE ? ESCAPE '\\')";

} // namespace tesra::store
