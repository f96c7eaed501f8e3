#include "ui/dialogs/files/file_chooser.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <memory>

namespace tesra::ui::dialogs {
namespace {

// Carries a dialog's one ending to the waiting coroutine. It belongs to that coroutine, not to the dialog: an
// awaited signal is delivered queued, and a signal of a dialog being deleted would be dropped with it.
class Ending final : public QObject {
    Q_OBJECT
public:
    void end(int result) {
        if (m_ended) return;
        m_ended = true;
        emit ended(result);
    }
signals:
    void ended(int result);

private:
    bool m_ended = false;
};

// The folder of the last answer, shared by every chooser of the run: an export, an import and a restore usually
// look in the same place.
QString& lastFolder() {
    static QString folder;
    return folder;
}

QCoro::Task<std::optional<QString>> chooseOne(QPointer<QWidget> over, QFileDialog::FileMode mode, QString filter,
                                              std::optional<QString> fallback) {
    QPointer<QFileDialog> panel = new QFileDialog;
    panel->setDirectory(chooserStart(fallback));
    // The panel deletes itself once answered; if its window goes first, it goes with it.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(mode);
    if (mode == QFileDialog::Directory) panel->setOption(QFileDialog::ShowDirsOnly);
    if (!filter.isEmpty()) panel->setNameFilter(filter);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // The answer is kept as the panel gives it: the ending reaches this coroutine queued, and a panel answered from
    // the event loop (a click, Enter) has deleted itself by then, taking its selection with it.
    auto chosen = std::make_shared<std::optional<QString>>();
    QObject::connect(panel.data(), &QFileDialog::fileSelected, panel.data(),
                     [chosen](const QString& file) { *chosen = file; });
    openAbove(*panel, over);
    const int result = co_await dialogEnded(panel.data());
    if (result != QDialog::Accepted || !*chosen || (*chosen)->isEmpty()) co_return std::nullopt;
    const QFileInfo answer(**chosen);
    lastFolder() = answer.isDir() ? answer.absoluteFilePath() : answer.absolutePath();
    co_return *chosen;
}

} // namespace

QString chooserStart(const std::optional<QString>& fallback) {
    for (const QString& folder : {lastFolder(), fallback.value_or(QString())})
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    return QDir::homePath();
}

QCoro::Task<int> dialogEnded(QFileDialog* dialog) {
    auto ending = std::make_unique<Ending>();
    Ending* raw = ending.get();
    QObject::connect(dialog, &QDialog::finished, raw, &Ending::end);
    QObject::connect(dialog, &QObject::destroyed, raw, [raw] { raw->end(QDialog::Rejected); });
    const int result = co_await qCoro(raw, &Ending::ended);
    co_return result;
}

void openAbove(QFileDialog& dialog, QWidget* over) {
    // The toolkit's own panel: a panel of the desktop's would be stacked by rules of its own.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (QWidget* window = over ? over->window() : nullptr) {
        dialog.setParent(window, dialog.windowFlags());
        if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        dialog.setWindowModality(Qt::WindowModal);
    } else {
        dialog.setWindowModality(Qt::ApplicationModal);
    }
    dialog.open();
    dialog.raise();
    dialog.activateWindow();
}

QCoro::Task<std::optional<QString>> chooseFolder(QWidget* over, std::optional<QString> fallback) {
    return chooseOne(over, QFileDialog::Directory, {}, std::move(fallback));
}

QCoro::Task<std::optional<QString>> chooseFile(QWidget* over, QString nameFilter, std::optional<QString> fallback) {
    return chooseOne(over, QFileDialog::ExistingFile, std::move(nameFilter), std::move(fallback));
}

} // namespace tesra::ui::dialogs

#include "file_chooser.moc"
