#include "ui/dialogs/files/qt_file_picker.h"

#include "ui/dialogs/files/file_chooser.h"

#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace tesra::ui::dialogs {

QCoro::Task<std::optional<QStringList>> QtFilePicker::pickFiles(QWidget* parent) {
    QPointer<QFileDialog> panel = new QFileDialog;
    // The panel deletes itself once answered; if its parent goes first, it goes with it.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    openAbove(*panel, parent);
    const int result = co_await dialogEnded(panel.data());
    if (!panel) throw FilePickerError("the file picker was closed with its window");
    const QStringList chosen = panel->selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) co_return std::nullopt;
    co_return chosen;
}

} // namespace tesra::ui::dialogs
