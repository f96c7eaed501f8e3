#pragma once

#include "platform/host_os.h"
#include "ui/coach/coach_marks.h"

#include <QList>

namespace tesra::ui {

// The key no control carries: steps that point at it show their callout centred, without a spotlight.
inline constexpr auto kSummonKey = "summon";

// The guided tour of the picker, in order: 11 steps, the paste stack's only while it is on, dictation's only
// while the voice worker is installed. Keyboard chords are written in the platform's names.
[[nodiscard]] QList<CoachStep> coachSteps(bool pasteStackOn, bool voicePresent, platform::HostOs os);

} // namespace tesra::ui
