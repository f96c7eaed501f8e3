#pragma once

#include "platform/host_os.h"

#include <QString>

namespace tesra::platform {

// The push-to-talk key as texts name it, in the platform's modifier names: "Right Option" on macOS, "Right Alt"
// on Linux.
[[nodiscard]] QString pushToTalkKeyName(HostOs os);

// The key held for a voice note: "Control" on macOS, the key cap's "Ctrl" on Linux.
[[nodiscard]] QString voiceNoteKeyName(HostOs os);

} // namespace tesra::platform
