#pragma once

#include <QtGlobal>

namespace tesra::platform {

// The operating system this build runs on. The few rules that differ between the desktops (where the data
// folder lives, which opener reveals a folder, whether an install offer makes sense) read this one constant
// instead of testing the OS themselves, and take it as an argument where tests need the other answer.
enum class HostOs { MacOs, Linux };

#if defined(Q_OS_MACOS)
inline constexpr HostOs kHostOs = HostOs::MacOs;
#else
inline constexpr HostOs kHostOs = HostOs::Linux;
#endif

} // namespace tesra::platform
