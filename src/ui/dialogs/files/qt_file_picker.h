#pragma once

#include "ui/dialogs/files/file_picker.h"

namespace tesra::ui::dialogs {

// The toolkit's open-files panel, shown window-modal over the dialog's window. The panel runs without a nested
// event loop: the picking coroutine waits for its answer while the window goes on drawing.
class QtFilePicker final : public FilePicker {
public:
    [[nodiscard]] QCoro::Task<std::optional<QStringList>> pickFiles(QWidget* parent) override;
};

} // namespace tesra::ui::dialogs
