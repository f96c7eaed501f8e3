#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tesra::crypto {

// EFF's short word list 2.0: 1,296 lower-case words in published order (index N is dice index N).
// Built once on first use; safe to read from any thread afterwards.
[[nodiscard]] const QStringList& effShortWordList();
[[nodiscard]] const QSet<QString>& effShortWordSet();
// The built-in list exactly as published: one word per line, each ended by a line feed. It ships as a
// resource made from data/eff_short_wordlist_2_0.txt.
[[nodiscard]] const QByteArray& effShortWordListText();

} // namespace tesra::crypto
