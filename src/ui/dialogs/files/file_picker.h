#pragma once

#include <QCoroTask>
#include <QStringList>

#include <optional>
#include <stdexcept>

class QWidget;

namespace tesra::ui::dialogs {

// A picker that could not be shown or answered; the text is shown after the dialog's own sentence.
class FilePickerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's panel for choosing files to attach. It answers the paths the user chose, in the order chosen,
// and leaves reading them to the caller, so files can be measured before anything is read. None means the user
// cancelled; a failure throws FilePickerError.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QStringList>> pickFiles(QWidget* parent) = 0;
};

} // namespace tesra::ui::dialogs
