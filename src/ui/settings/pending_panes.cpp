/*
 * Defines the sync pane's factory, which returns null for any context.
 */
#include "ui/settings/settings_panes.h"

namespace tesra::ui::settings {

QWidget* makeSyncPane(const PaneContext&) { return nullptr; }

} // namespace tesra::ui::settings
