#pragma once

#include "data/repo/item_output.h"
#include "data/repo/output/paste_stack.h"
#include "data/repo/output/pasteboard_output.h"
#include "data/repo/output/pick_memory.h"
#include "data/repo/output/reminder_sweep.h"
#include "data/repo/output/toolkit_clipboard.h"
#include "platform/clipboard/clipboard_bridge.h"

#include <memory>

namespace tesra::repo {

// Where the user was when they picked an item: personal ranking learns it with the pick.
struct PickScene {
    QString queryText;
    std::optional<QString> app;
};

// What the output parts need of the repository; all of it must outlive them.
struct OutputContext {
    std::function<store::TesraDb*()> store;
    const prefs::Preferences& prefs;
    platform::HostChannels& host;
    // Unset: the application's own clipboard through Qt.
    ToolkitClipboard* toolkit = nullptr;
    Clock& clock;
    TimerSource& timers;
    // What a pasteboard write goes through (see PasteboardOutputDeps): the blob upkeep and capture memory.
    std::function<QCoro::Task<bool>(models::Tesra)> ensureBlob;
    std::function<std::optional<QString>(const models::Tesra&)> blobFile;
    std::function<void(const QString& text, std::optional<quint32> richHash)> rememberText;
    std::function<void(const QByteArray& bytes, const QString& uid)> rememberBlob;
    // Asked at every pick.
    std::function<PickScene()> pickScene;
    // Every change of the paste stack.
    std::function<void()> stackChanged;
    // The app shell's hook for due reminders. Held by reference and read at every sweep: the shell installs it
    // after the repository is built.
    const ReminderSweep::DueHook& remindersDue;
    // Unset: PasteboardOutput::privateOutgoingFolder().
    std::optional<QString> outgoingFolder;
};

// Everything that leaves the repository towards the user: the pasteboard writes (over the host's clipboard and
// the toolkit's own), the picks personal ranking learns from them, the paste stack and the reminder sweep. It
// answers the screens' ItemOutput for the desktop repository.
class OutputParts final : public ItemOutput {
public:
    explicit OutputParts(OutputContext context);
    ~OutputParts() override;
    OutputParts(const OutputParts&) = delete;
    OutputParts& operator=(const OutputParts&) = delete;

    [[nodiscard]] PasteboardOutput& pasteboard() { return m_pasteboard; }
    [[nodiscard]] PasteStack& stack() { return m_stack; }
    [[nodiscard]] const PasteStack& stack() const { return m_stack; }
    [[nodiscard]] ReminderSweep& reminders() { return m_reminders; }
    [[nodiscard]] const ReminderSweep& reminders() const { return m_reminders; }

    // ItemOutput.
    QCoro::Task<void> putOnClipboard(models::Tesra item) override;
    QCoro::Task<void> putTextOnClipboard(QString text, bool sensitive = false) override;
    [[nodiscard]] QList<models::Tesra> pasteStack() const override;
    void pushStackAll(const QList<models::Tesra>& items) override;
    void removeFromStack(const QString& uid) override;
    void clearStack() override;
    void reverseStack() override;
    std::optional<qint64> addReminder(const QString& uid, qint64 remindAtMs) override;
    void clearReminder(qint64 id) override;
    [[nodiscard]] QList<models::Reminder> remindersFor(const QString& uid) const override;

private:
    std::function<PickScene()> m_pickScene;
    // Before the writer that holds them.
    std::unique_ptr<ToolkitClipboard> m_ownToolkit;
    platform::ClipboardBridge m_clipboard;
    PickMemory m_picks;
    PasteboardOutput m_pasteboard;
    PasteStack m_stack;
    ReminderSweep m_reminders;
};

} // namespace tesra::repo
