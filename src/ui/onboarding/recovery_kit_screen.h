#pragma once

#include "widgets/learn_more.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tesra {
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::widgets {
class DrillShell;
class GhostButton;
} // namespace tesra::widgets

namespace tesra::ui {

class ActionButton;
class MessageLine;

// The saved recovery kit: "tesra-recovery-kit.txt", the warning line, an empty line and the kit text.
struct RecoveryKitFile {
    static constexpr auto kFileName = "tesra-recovery-kit.txt";
    static constexpr auto kWarning =
        "This code IS your vault key. Anyone with it can read your vault. Store it offline.";
    [[nodiscard]] static QByteArray content(const QString& kit);
};

// The user's Downloads folder, or an empty text when the system names none.
[[nodiscard]] QString downloadsFolder();

// Writes the kit file into `folder`, replacing a file or link of that name, readable by the owner alone: the
// file holds the master key in the clear. True once written; throws std::runtime_error when there is no folder
// or the write fails.
[[nodiscard]] QCoro::Task<bool> downloadRecoveryKit(QString kit, QString folder);

// Shows the recovery kit, copies it and saves it. Opened right after a new vault key was made it insists on a
// saved file before "Continue"; opened from the security screen it only shows the kit.
class RecoveryKitScreen final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString kit;
        bool mustDownload = false;
        std::function<QCoro::Task<bool>(QString kit)> download;
        std::function<void(const QString& text)> copyText; // puts plain text on the clipboard
        TimerSource* timers = nullptr;
        widgets::HelpLinks help;
        std::function<void()> onClose; // the opener takes the screen off
    };

    static constexpr auto kCopiedFor = std::chrono::milliseconds(1600);

    explicit RecoveryKitScreen(Options options, QWidget* parent = nullptr);
    ~RecoveryKitScreen() override;

    void close();
    [[nodiscard]] bool canContinue() const { return !m_options.mustDownload || m_saved; }

private:
    QCoro::Task<void> download();
    void copy();
    void refresh();

    Options m_options;
    bool m_open = true;
    bool m_saved = false;
    bool m_copied = false;
    std::unique_ptr<TimerHandle> m_copyTimer;
    widgets::GhostButton* m_copyButton;
    MessageLine* m_message;
    QWidget* m_hint;
    ActionButton* m_continue;
};

} // namespace tesra::ui
