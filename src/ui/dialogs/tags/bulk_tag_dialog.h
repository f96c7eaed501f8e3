#pragma once

#include "widgets/modal_frame.h"

#include <functional>

class QLineEdit;

namespace tesra::ui::dialogs {

// Asks for one tag to add to every selected item. It only reads and normalises the tag: Enter or Apply hands a
// non-empty tag to `onApply`, which adds it; a blank one keeps the dialog open as it was.
class BulkTagDialog final : public widgets::ModalFrame {
    Q_OBJECT
public:
    BulkTagDialog(int count, std::function<void(const QString& tag)> onApply, std::function<void()> onClose,
                  QWidget* parent = nullptr);

    static constexpr int kWidth = 360;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void apply();

    std::function<void(const QString&)> m_onApply;
    QLineEdit* m_input;
    bool m_focusedOnce = false;
};

} // namespace tesra::ui::dialogs
