#pragma once

#include "ui/dialogs/files/file_intake.h"

#include <QCoroTask>

#include <optional>

class QWidget;

namespace tesra::ui::dialogs {

class FilePicker;

// How one "Add files" ended: cancelled, failed (with the failure's text), or the files that fit and the count
// of those that did not.
struct AttachPick {
    bool cancelled = false;
    std::optional<QString> failure;
    FileIntake intake;
};

// Shows the file panel over `dialog`'s window with `filePickerOpen` raised while it shows, gives the window the
// focus back, then takes in the chosen files against `limit` with `alreadyBytes` attached. Never throws; a
// dialog closed meanwhile is fine (the caller checks before using the result).
[[nodiscard]] QCoro::Task<AttachPick> pickAttachments(FilePicker& picker, QWidget* dialog, qint64 alreadyBytes,
                                                      qint64 limit);

} // namespace tesra::ui::dialogs
