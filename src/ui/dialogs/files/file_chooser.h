#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

namespace tesra::ui::dialogs {

// Opens `dialog` window-modal over the window `over` belongs to, and above it: the application's windows stay on
// top of other programs, and a chooser that is only transient for one of them is stacked under it by the window
// manager, out of sight while it takes every click. Without `over` the dialog opens on its own.
void openAbove(QFileDialog& dialog, QWidget* over);

// Waits for `dialog` to end and gives its result, or QDialog::Rejected when the dialog is deleted unanswered (it
// goes with the window it was opened over): the wait always ends.
[[nodiscard]] QCoro::Task<int> dialogEnded(QFileDialog* dialog);

// Where the choosers below open: the folder of the last answer one of them gave in this run while it still exists,
// else `fallback` (the backup folder) when it exists, else the home folder. Never the process's working folder,
// which for a program started by the desktop or a script is any folder at all.
[[nodiscard]] QString chooserStart(const std::optional<QString>& fallback);

// The toolkit's chooser of one folder (or of one file matching `nameFilter`), opened with openAbove() in
// chooserStart(`fallback`). None means the user cancelled or the window went while it was open. The chooser runs
// without a nested event loop.
[[nodiscard]] QCoro::Task<std::optional<QString>> chooseFolder(QWidget* over, std::optional<QString> fallback = {});
[[nodiscard]] QCoro::Task<std::optional<QString>> chooseFile(QWidget* over, QString nameFilter,
                                                             std::optional<QString> fallback = {});

} // namespace tesra::ui::dialogs
