#pragma once

#include "platform/host_os.h"
#include "ui/settings/voice_pane_model.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;

namespace tesra::widgets {
class GhostButton;
class SettingsToggleRow;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui {
class ActionButton;
namespace dialogs {
class GrowingTextEdit;
}
} // namespace tesra::ui

namespace tesra::ui::settings {

class LevelBar;

// The Voice section of the settings window: dictation's state and status sentence, switching it on and off,
// the shortcut, punctuation and microphone, a test dictation with its result, an unsaved result to retry or
// discard, and the preferred spellings and correction rules. Built once and set in place on every change of
// dictation, so typed words survive.
class VoicePane final : public QWidget {
    Q_OBJECT
public:
    struct Args {
        std::unique_ptr<VoicePaneModel> model;
        // Puts a text on the clipboard as plain text.
        std::function<void(const QString& text)> copyText;
        platform::HostOs os = platform::kHostOs;
    };

    explicit VoicePane(Args args, QWidget* parent = nullptr);
    ~VoicePane() override;

    // Sets every control from the model's state.
    void refresh();
    // Checks both word fields and saves them; the sentence under the save button tells how it went. The
    // fields keep what was typed either way.
    QCoro::Task<void> saveWords();

    // The sentence under the save button.
    [[nodiscard]] QString status() const;
    // The microphone volume bar's fraction.
    [[nodiscard]] double volume() const;
    // How the pane words the recording limit: "1 minute", "10 minutes", "90 seconds".
    [[nodiscard]] static QString limitText(int seconds);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildStatus();
    QWidget* buildNotes(const QString& key);
    QWidget* buildDeviceRow();
    QWidget* buildTest();
    QWidget* buildResult(QWidget* parent);
    QWidget* buildPendingButtons(QWidget* parent);
    void run(QCoro::Task<void> task, const char* what);
    void chooseDevice(int index);
    void setStatus(const QString& text);

    Args m_args;
    VoicePaneModel& m_model;
    VoicePaneState m_state;
    bool m_showRaw = false;
    bool m_saving = false;
    QList<VoiceDevice> m_listedDevices;

    widgets::SettingsToggleRow* m_enable = nullptr;
    widgets::TextLabel* m_message = nullptr;
    LevelBar* m_download = nullptr;
    QWidget* m_setupButtons = nullptr;
    widgets::GhostButton* m_micSettings = nullptr;
    widgets::SettingsToggleRow* m_shortcuts = nullptr;
    widgets::TextLabel* m_limitNote = nullptr;
    widgets::SettingsToggleRow* m_punctuation = nullptr;
    QWidget* m_deviceRow = nullptr;
    QComboBox* m_devices = nullptr;
    widgets::GhostButton* m_test = nullptr;
    widgets::GhostButton* m_stop = nullptr;
    widgets::GhostButton* m_cancel = nullptr;
    LevelBar* m_volume = nullptr;
    QWidget* m_result = nullptr;
    dialogs::GrowingTextEdit* m_text = nullptr;
    widgets::GhostButton* m_rawToggle = nullptr;
    dialogs::GrowingTextEdit* m_raw = nullptr;
    QWidget* m_pendingButtons = nullptr;
    dialogs::GrowingTextEdit* m_spellings = nullptr;
    dialogs::GrowingTextEdit* m_rules = nullptr;
    ActionButton* m_save = nullptr;
    widgets::TextLabel* m_status = nullptr;
};

} // namespace tesra::ui::settings
