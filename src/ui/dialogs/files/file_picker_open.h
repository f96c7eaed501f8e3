#pragma once

namespace tesra::ui::dialogs {

// True exactly while a dialog's file panel is showing. The window's hide-on-blur rule reads it, so the window
// stays when the panel takes the focus. One flag for the whole process; UI thread only.
[[nodiscard]] bool filePickerOpen();

// Raises the flag for its lifetime; whatever way a pick ends (chosen, cancelled, failed, its dialog gone), the
// flag comes down with it.
class FilePickerOpenScope {
public:
    FilePickerOpenScope();
    ~FilePickerOpenScope();
    FilePickerOpenScope(const FilePickerOpenScope&) = delete;
    FilePickerOpenScope& operator=(const FilePickerOpenScope&) = delete;
};

} // namespace tesra::ui::dialogs
