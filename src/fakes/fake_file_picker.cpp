/*
 * Plays one file pick as a coroutine; `failure` and `answer` are read after any hold ends, so a
 * test can still set them while the pick is open.
 */
#include "fakes/fake_file_picker.h"

#include <QCoroSignal>

namespace tesra::ui::dialogs {

QCoro::Task<std::optional<QStringList>> FakeFilePicker::pickFiles(QWidget*) {
    ++picks;
    m_showing = true;
    if (hold) co_await qCoro(this, &FakeFilePicker::released);
    m_showing = false;
    if (failure) throw FilePickerError(failure->toStdString());
    co_return answer;
}

} // namespace tesra::ui::dialogs
