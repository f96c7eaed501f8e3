#pragma once

#include "ui/settings/settings_pane.h"

#include <optional>

class QLineEdit;

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::settings {

struct PaneContext;
struct SettingsInputs;

// Whether this computer is bound to an account and how its sync is doing: connect, sync now, switch account,
// disconnect, the items held from another account, the device name, and the devices, security and
// self-hosted QR screens.
class SyncPane final : public SettingsPane {
    Q_OBJECT
public:
    explicit SyncPane(const PaneContext& context, QWidget* parent = nullptr);

    void refresh() override;
    void syncNow();
    void openConnect();
    void confirmDisconnect();
    void confirmSwitchAccount();
    void confirmMergeUpload();
    void confirmMergeDelete();
    void showSelfHostQr();
    void saveDeviceName();

    [[nodiscard]] QLineEdit* deviceField() const { return m_device; }

    // "Last synced 1m ago · syncs automatically." and its other forms; times in epoch seconds.
    [[nodiscard]] static QString syncSentence(std::optional<qint64> lastSynced, qint64 now);
    // The server's host, with ":" and the port when the address names one other than its scheme's default.
    [[nodiscard]] static std::optional<QString> hostOf(const std::optional<QString>& syncUrl);
    // The held-items row's text for `count` items, with the offer open or dismissed.
    [[nodiscard]] static QString heldText(int count, bool offerOpen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The blocks of the pane, top to bottom.
    QWidget* statusRow();
    QWidget* heldRow();
    QWidget* deviceNameRow();
    // A row that opens a screen of its own with `button`.
    QWidget* screenRow(const QString& label, const QString& caption, const QString& button,
                       std::function<void()> action, const QString& name);

    QCoro::Task<void> syncTask();
    QCoro::Task<void> connectTask();
    QCoro::Task<void> uploadTask();
    QCoro::Task<void> deleteTask();
    QCoro::Task<void> disconnectTask();
    QCoro::Task<void> switchTask();

    const SettingsInputs& m_inputs;
    bool m_syncing = false;

    widgets::TextLabel* m_title;
    widgets::TextLabel* m_caption;
    widgets::GhostButton* m_syncNow;
    widgets::GhostButton* m_switch;
    widgets::GhostButton* m_disconnect;
    widgets::GhostButton* m_connect;
    QWidget* m_heldRow;
    widgets::TextLabel* m_heldTitle;
    widgets::TextLabel* m_heldText;
    widgets::GhostButton* m_uploadPrimary;
    widgets::GhostButton* m_uploadPlain;
    widgets::GhostButton* m_keepTucked;
    QLineEdit* m_device;
    QWidget* m_devicesRow;
    QWidget* m_qrRow;
    QWidget* m_securityRow;
};

} // namespace tesra::ui::settings
