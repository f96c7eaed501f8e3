#pragma once

#include <QWidget>

namespace tesra::widgets {
class GhostButton;
}

namespace tesra::ui::gallery {

// A drawing of the one-time recovery key card for the gallery. Only the tick row works: each tap flips it,
// and "Continue" is enabled while it is ticked (and still does nothing).
class RecoveryKitView final : public QWidget {
    Q_OBJECT
public:
    explicit RecoveryKitView(QString recoveryKey, QWidget* parent = nullptr);

    [[nodiscard]] bool saved() const { return m_saved; }
    void toggleSaved();
    [[nodiscard]] QWidget* tickRow() const { return m_tickRow; }
    [[nodiscard]] widgets::GhostButton* continueButton() const { return m_continue; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_saved = false;
    QWidget* m_tickRow = nullptr;
    widgets::GhostButton* m_continue = nullptr;
};

} // namespace tesra::ui::gallery
