#pragma once

#include "platform/host_os.h"

#include <QString>

namespace tesra::platform {

// A text written for macOS as the platform's own: its chords in the platform's key names (platformChords), and
// the macOS places and keys it names (Finder, the menu bar, Right Option, System Settings' Accessibility list)
// as what a Linux desktop has instead. Every screen text that names such a thing goes through here, so a Linux
// user never reads a Mac word and the macOS build keeps its texts as written.
[[nodiscard]] QString platformText(const QString& macText, HostOs os);

} // namespace tesra::platform
