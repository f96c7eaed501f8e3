#pragma once

#include "widgets/toast_msg.h"

#include <QWidget>

namespace tesra::widgets {

// One notice of the toast stack: a rounded card in the severity's colours with icon, text and an optional action
// pill. `onAction` is what the pill runs (the stack dismisses the message before the caller's action).
class ToastCard final : public QWidget {
    Q_OBJECT
public:
    ToastCard(ToastHandle msg, std::function<void()> onAction, QWidget* parent = nullptr);

    [[nodiscard]] const ToastHandle& message() const { return m_msg; }

private:
    ToastHandle m_msg;
};

} // namespace tesra::widgets
