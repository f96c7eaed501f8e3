#pragma once

#include "widgets/modal_frame.h"

namespace tesra::widgets {

// The question before a deletion. It never closes itself: both answers go to the caller, which empties the
// dialog slot. Escape belongs to the window; Tab reaches the two buttons, Enter or Space presses one.
class ConfirmDialog : public ModalFrame {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString body;
        QString confirmLabel;
        QString cancelLabel = QStringLiteral("Cancel");
        bool danger = true;
        std::function<void()> onConfirm;
        std::function<void()> onCancel;
    };

    explicit ConfirmDialog(Options options, QWidget* parent = nullptr);

    static constexpr int kWidth = 380;
};

} // namespace tesra::widgets
