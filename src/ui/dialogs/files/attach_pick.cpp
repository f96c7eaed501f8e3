/*
 * Runs one pick from panel to read files as a single coroutine, folding cancellation and
 * exceptions into the returned AttachPick.
 */
#include "ui/dialogs/files/attach_pick.h"

#include "ui/dialogs/files/file_picker.h"
#include "ui/dialogs/files/file_picker_open.h"

#include <QPointer>
#include <QWidget>

namespace tesra::ui::dialogs {

QCoro::Task<AttachPick> pickAttachments(FilePicker& picker, QWidget* dialog, qint64 alreadyBytes, qint64 limit) {
    // The dialog can be destroyed while the coroutine waits, so it is tested again afterwards.
    QPointer<QWidget> owner(dialog);
    AttachPick pick;
    try {
        std::optional<QStringList> paths;
        {
            // Ends with the brace, before files are read, so slow reading never counts as an open
            // panel.
            const FilePickerOpenScope showing;
            paths = co_await picker.pickFiles(dialog);
        }
        // The panel took the focus; the window gets it back whatever the answer.
        if (owner) {
            owner->window()->activateWindow();
            owner->window()->raise();
        }
        if (!paths) {
            pick.cancelled = true;
            co_return pick;
        }
        pick.intake = co_await takeInFiles(*paths, alreadyBytes, limit);
    } catch (const std::exception& e) {
        pick.failure = QString::fromUtf8(e.what());
    }
    co_return pick;
}

} // namespace tesra::ui::dialogs
