/*
 * Builds the display names of the voice keys from the shared modifier captions, except for
 * "Control" on macOS, which is spelled out here.
 */
#include "platform/voice/voice_key_names.h"

#include "platform/hotkeys/shortcut_label.h"

namespace tesra::platform {

QString pushToTalkKeyName(HostOs os) { return QStringLiteral("Right ") + modifierCaption(HotkeyModifier::alt, os); }

QString voiceNoteKeyName(HostOs os) {
    return os == HostOs::MacOs ? QStringLiteral("Control") : modifierCaption(HotkeyModifier::control, os);
}

} // namespace tesra::platform
