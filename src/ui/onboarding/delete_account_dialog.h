#pragma once

#include "widgets/modal_frame.h"

class QLineEdit;

namespace tesra::ui {

// True when the account e-mail, trimmed and lower-cased, is not empty and equals the typed text treated alike.
[[nodiscard]] bool emailConfirmMatches(const QString& typed, const QString& email);

// The confirmation before the account is deleted: "Delete account" is enabled, in the danger colour, only while
// the typed text names the account e-mail. Both answers go to the caller.
class DeleteAccountDialog final : public widgets::ModalFrame {
    Q_OBJECT
public:
    DeleteAccountDialog(QString email, std::function<void()> onDelete, std::function<void()> onCancel,
                        QWidget* parent = nullptr);

    static constexpr int kWidth = 400;

private:
    void refresh();

    QString m_email;
    std::function<void()> m_onDelete;
    QLineEdit* m_input;
    widgets::GhostButton* m_delete;
};

} // namespace tesra::ui
