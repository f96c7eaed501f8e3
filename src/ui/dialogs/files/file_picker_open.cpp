#include "ui/dialogs/files/file_picker_open.h"

namespace tesra::ui::dialogs {

namespace {
// A count rather than a flag: should two dialogs ever pick at once, the first to finish must not lower it for
// the other.
int g_openPickers = 0;
} // namespace

bool filePickerOpen() { return g_openPickers > 0; }

FilePickerOpenScope::FilePickerOpenScope() { ++g_openPickers; }

FilePickerOpenScope::~FilePickerOpenScope() { --g_openPickers; }

} // namespace tesra::ui::dialogs
