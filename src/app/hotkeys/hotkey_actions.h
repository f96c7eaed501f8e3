#pragma once

#include "models/tesra.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>

namespace tesra::platform {
class GlobalHotkeys;
class HostChannels;
} // namespace tesra::platform
namespace tesra::repo {
class LocalDeskRepo;
}

namespace tesra::app {

class ClipboardCapture;
class RealAppState;

// The system-wide hotkeys and what they do without the window: open the history or the mini picker, paste by
// position, run the paste stack, keep the last capture and annotate the selection. Paste, push and annotate
// are single-flight: a press while one runs is dropped, except a stack pop, which waits for the running paste to
// end and then pastes the next entry (two quick pops paste two entries, in order).
class HotkeyActions final : public QObject {
    Q_OBJECT
public:
    // The synthesised copy waits for the pasteboard to change at most this many times this long apart.
    static constexpr int kCopyPolls = 15;
    static constexpr std::chrono::milliseconds kCopyPollEvery{40};
    // A paste that follows another one waits at most this long after the other's chord for the application pasted
    // into to have read what that one put on the clipboard, before it puts its own there.
    static constexpr std::chrono::milliseconds kPasteReadLimit{1500};

    HotkeyActions(RealAppState& state, repo::LocalDeskRepo& repo, platform::HostChannels& host,
                  platform::GlobalHotkeys& registry, ClipboardCapture* capture, QObject* parent = nullptr);

    // Registers every hotkey again from the preferences and hands the ones that failed to the repository.
    void initHotkeys();
    void unregisterAll();

    // True when the item went onto the pasteboard and the paste chord was sent (not without the grant to inject
    // input); `emptyBody` is the notice's body when there is no item.
    QCoro::Task<bool> pasteTesra(std::optional<models::Tesra> item, QString emptyBody = kNoItemsYet());
    QCoro::Task<void> quickPaste(int position);
    QCoro::Task<void> popStackPaste();
    QCoro::Task<void> pushToStack();
    QCoro::Task<void> saveAndAnnotate();
    QCoro::Task<void> promote();

    [[nodiscard]] static QString kNoItemsYet() { return QStringLiteral("No items in Tesra yet."); }

private:
    struct CopyRead;
    QCoro::Task<CopyRead> synthesisedCopy();
    QCoro::Task<void> vaultFeedback();
    void notifySaved();
    void run(QCoro::Task<void> task, const QString& context);
    // Called as a paste ends: the oldest stack pop waiting for it runs next.
    void passPasteTurn();

    RealAppState& m_state;
    repo::LocalDeskRepo& m_repo;
    platform::HostChannels& m_host;
    platform::GlobalHotkeys& m_registry;
    ClipboardCapture* m_capture;
    bool m_pasteBusy = false;
    // Stack pops pressed while a paste ran, not yet run.
    int m_popsWaiting = 0;
    // Since the last paste chord was sent; invalid once what it pasted was read or the next paste went its way.
    QElapsedTimer m_sinceChord;
    bool m_pushBusy = false;
    bool m_annotateBusy = false;
    bool m_emptyStackNoticeShown = false;
};

} // namespace tesra::app
