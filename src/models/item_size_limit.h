#pragma once

#include <QtGlobal>

namespace tesra::models {

// The highest item size limit a user can set (100 MiB): no item of any installation has a blob larger, so a
// larger size declared by a file from outside is refused before anything is allocated or written for it.
inline constexpr qint64 kLargestItemBytes = 100LL * 1'048'576;

} // namespace tesra::models
