#pragma once

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace tesra::widgets {
class GhostButton;
class SettingsToggle;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui {
class VaultPassphraseField;
}

namespace tesra::ui::settings {

class AccentLink;
class InlinePanel;
struct SettingsServices;
struct SettingsSources;

// "Back up automatically": the switch, the set-up panel (folder, passphrase twice), the folder and "Back up
// now", the last-backup line, the resume panel while backups are paused, and changing the passphrase.
class BackupRow final : public QWidget {
    Q_OBJECT
public:
    BackupRow(const SettingsSources& sources, const SettingsServices& services, QWidget* parent = nullptr);

    void refresh();
    void toggle();
    void openSetup();
    void confirmSetup();
    void backUpNow();
    void resume();

    [[nodiscard]] bool setupOpen() const { return m_setupOpen; }
    [[nodiscard]] QString setupError() const { return m_setupError; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] std::optional<QString> setupFolder() const { return m_setupFolder; }
    [[nodiscard]] VaultPassphraseField* passphrase() const { return m_passphrase; }
    [[nodiscard]] QLineEdit* repeat() const { return m_repeat; }
    // "Last backed up March 3rd, 2026 · 1200 items, 35 files", "Last backed up: never" or the problem.
    [[nodiscard]] QString lastBackupLine() const;

private:
    // The parts of the row: what shows while backups are on (with the panel that resumes them) and the set-up.
    QWidget* details(QWidget* row);
    QWidget* resumePanel();
    QWidget* setupPanel(QWidget* row);

    QCoro::Task<void> openSetupTask();
    QCoro::Task<void> setupTask(QString folder, QString passphrase);
    QCoro::Task<void> backUpNowTask();
    QCoro::Task<void> resumeTask(QString passphrase);
    QCoro::Task<void> pickFolder(bool forSetup);

    const SettingsSources& m_sources;
    const SettingsServices& m_services;
    bool m_setupOpen = false;
    bool m_setupRunning = false;
    std::optional<QString> m_setupFolder;
    QString m_setupError;
    bool m_backingUp = false;
    QString m_message;
    bool m_resumeChecking = false;

    widgets::SettingsToggle* m_switch;
    QWidget* m_details;
    widgets::TextLabel* m_folder;
    widgets::GhostButton* m_now;
    widgets::TextLabel* m_last;
    InlinePanel* m_resumePanel;
    QLineEdit* m_resumeField;
    widgets::GhostButton* m_resumeButton;
    widgets::TextLabel* m_messageText;
    InlinePanel* m_setupPanel;
    widgets::TextLabel* m_setupTo;
    VaultPassphraseField* m_passphrase;
    QLineEdit* m_repeat;
    widgets::TextLabel* m_setupErrorText;
    widgets::GhostButton* m_setupCancel;
    widgets::GhostButton* m_setupMain;
    widgets::TextLabel* m_passphraseLabel;
};

} // namespace tesra::ui::settings
