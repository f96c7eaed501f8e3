#pragma once

#include <QString>
#include <QStringView>

namespace tesra::models {

// A tag as the user typed it, in the one form every screen and the repository store: trimmed, lower-cased, every
// run of white space turned into one "-". Nothing else is removed, so "#" and "," stay. An empty answer means
// there is no tag to add.
[[nodiscard]] QString normalizeTag(QStringView typed);

} // namespace tesra::models
