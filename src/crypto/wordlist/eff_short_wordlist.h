#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace tesra::crypto {

// EFF's short word list 2.0: 1,296 lower-case words in published order (index N is dice index N).
// Built once on first use; safe to read from any thread afterwards.
[[nodiscard]] const QStringList& effShortWordList();
[[nodiscard]] const QSet<QString>& effShortWordSet();
// The compiled-in list exactly as published: one word per line, each ended by a line feed.
[[nodiscard]] const char* effShortWordListText();

} // namespace tesra::crypto
