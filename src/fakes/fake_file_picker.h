#pragma once

#include "ui/dialogs/files/file_picker.h"

#include <QObject>

namespace tesra::ui::dialogs {

// Test stand-in for the file panel: answers what the test put in `answer` (none: cancelled) or throws
// `failure`. With `hold` set, each pick stays open until `release()`, so a test can look at the dialog while
// the panel shows.
class FakeFilePicker final : public QObject, public FilePicker {
    Q_OBJECT
public:
    std::optional<QStringList> answer;
    std::optional<QString> failure;
    bool hold = false;
    int picks = 0;

    [[nodiscard]] QCoro::Task<std::optional<QStringList>> pickFiles(QWidget* parent) override;
    [[nodiscard]] bool isShowing() const { return m_showing; }
    // Answers the held pick.
    void release() { emit released(); }

signals:
    void released();

private:
    bool m_showing = false;
};

} // namespace tesra::ui::dialogs
