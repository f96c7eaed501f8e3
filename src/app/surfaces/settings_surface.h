#pragma once

#include "app/neighbours/shell_screens.h"

class QWidget;

namespace tesra::app {

// The settings window as the shell shows it: the panel centred in the window, wired to the platform's pickers,
// clipboard, browser, file manager and host, with its dialogs and pages over the shell's navigator.
[[nodiscard]] QWidget* makeSettingsSurface(SettingsArgs args);

} // namespace tesra::app
