#pragma once

#include "platform/host_os.h"
#include "platform/process/process_runner.h"

#include <QString>

namespace tesra::platform {

// The desktop's opener for files and folders: "open" on macOS, "xdg-open" on Linux (both found on PATH).
[[nodiscard]] QString fileManagerOpener(HostOs os = kHostOs);

// Shows `path` in the file manager. Waits only until the opener has started; returns whether it did. The path
// is passed absolute, so a folder name that starts with "-" can never be read as an option of the opener.
bool revealInFileManager(ProcessRunner& runner, const QString& path, HostOs os = kHostOs);

} // namespace tesra::platform
