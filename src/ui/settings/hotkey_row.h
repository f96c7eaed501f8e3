#pragma once

#include "platform/host_os.h"
#include "platform/hotkeys/hotkey_binding.h"
#include "widgets/learn_more.h"
#include "widgets/settings_row.h"

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tesra::widgets {
class GhostButton;
class TextLabel;
class LearnMore;
} // namespace tesra::widgets

namespace tesra::ui::settings {

// One global shortcut: its label, the chord as key chips and "Change", which records a new chord. While
// recording, a pill takes the keyboard focus and consumes every key-down (Escape too, so the settings stay
// open): a chord with a modifier goes to the change handler, a key without one shows the modifier sentence,
// Escape or a click on the pill cancels. Every way out of recording registers the global hotkeys again
// (through the change's setter or `reregister`), also when the row goes away while it records.
class HotkeyRow final : public widgets::SettingsRow {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString description;
        std::function<void(const platform::HotkeyBinding&)> onChanged;
        std::function<void()> unregisterAll; // the hotkey facility, when recording starts
        std::function<void()> reregister;    // the repository's onHotkeysChanged, after a cancel
        widgets::HelpLinks help;
        platform::HostOs os = platform::kHostOs;
    };

    HotkeyRow(Options options, QWidget* parent = nullptr);
    ~HotkeyRow() override;

    // The current chord and whether the last registration refused it; `heldBy` names the row of Tesra's own
    // that holds the same chord, when that is why it was refused.
    void setBinding(const platform::HotkeyBinding& binding, bool failed,
                    const std::optional<QString>& heldBy = std::nullopt);

    void startRecording();
    void cancelRecording();
    [[nodiscard]] bool recording() const { return m_recording; }
    [[nodiscard]] std::optional<QString> error() const { return m_error; }
    [[nodiscard]] QStringList chips() const;
    [[nodiscard]] QString lineText() const;
    [[nodiscard]] QWidget* pill() const { return m_pill; }
    [[nodiscard]] widgets::GhostButton* changeButton() const { return m_change; }

    // "Use at least one modifier (Ctrl / Option / Shift / Cmd)." in the platform's modifier names.
    [[nodiscard]] static QString modifierSentence(platform::HostOs os);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();
    void onKey(const QKeyEvent& event);

    Options m_options;
    platform::HotkeyBinding m_binding;
    bool m_failed = false;
    std::optional<QString> m_heldBy;
    bool m_recording = false;
    std::optional<QString> m_error;
    widgets::TextLabel* m_line;
    widgets::LearnMore* m_failedHelp;
    QWidget* m_chipBox;
    QHBoxLayout* m_chipRow;
    widgets::GhostButton* m_change;
    QWidget* m_pill;
};

} // namespace tesra::ui::settings
