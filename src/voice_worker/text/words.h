#pragma once

#include <QString>
#include <QStringList>

namespace tesra::voice {

// The words of a text as the finishing steps compare them: every run of letters and digits, optionally
// continued by an apostrophe (' or U+2019) and more letters and digits ("don't" and "rock'n'roll" are one
// word each), normalised to NFKC, case-folded, with U+2019 turned into '. Two texts keep the same words when
// their lists are equal, whatever their spacing, punctuation and letter case.
[[nodiscard]] QStringList words(const QString& text);

} // namespace tesra::voice
