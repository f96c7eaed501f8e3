#pragma once

#include "data/repo/output/clipboard_scrub.h"
#include "models/tesra.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tesra::platform {
class ClipboardBridge;
}

namespace tesra::prefs {
struct Preferences;
}

namespace tesra::repo {

class ToolkitClipboard;

// What writing to the pasteboard needs from the rest of the repository.
struct PasteboardOutputDeps {
    // Fetches the item's blob when it is not on this device; its answer is not needed.
    std::function<QCoro::Task<bool>(models::Tesra)> ensureBlob;
    // The item's blob file on this device (the plain file, else its older ".png" copy); none when missing.
    std::function<std::optional<QString>(const models::Tesra&)> blobFile;
    // Capture memory: what we are about to write, so the pasteboard change it causes is a repeat that
    // stores nothing. `richHash` is richMemoryHash of the rich body written with the text.
    std::function<void(const QString& text, std::optional<quint32> richHash)> rememberText;
    std::function<void(const QByteArray& bytes, const QString& uid)> rememberBlob;
    // Personal ranking: called for every item put on the pasteboard, before it is written.
    std::function<void(const models::Tesra&)> recordPick;
    // Where copies of files put on the pasteboard go: private to this user (see privateOutgoingFolder).
    QString outgoingFolder;
};

// Puts items and texts on the pasteboard in their richest form. Text, rich text and photos carry the
// sensitive marker for every item, so clipboard history tools do not keep copies of what the user pastes
// from here; file writes carry none. A secret is cleared again 30 s later (see ClipboardScrub) when the
// clear-secret preference is on.
class PasteboardOutput {
public:
    PasteboardOutput(platform::ClipboardBridge& clipboard, ToolkitClipboard& toolkit, TimerSource& timers,
                     const prefs::Preferences& prefs, PasteboardOutputDeps deps);

    QCoro::Task<void> putOnClipboard(models::Tesra item);
    // `sensitive`: the text came from a secret item and may be scrubbed.
    QCoro::Task<void> putTextOnClipboard(QString text, bool sensitive = false);

    [[nodiscard]] const ClipboardScrub& scrub() const { return m_scrub; }
    // The clear-secret preference was turned off: a pending scrub must not fire any more.
    void cancelScrub() { m_scrub.cancel(); }
    // At quit: a secret still waiting to be scrubbed is cleared now.
    void runPendingScrub() { m_scrub.runPendingNow(); }

    // "tesra-" and the user id in the system's temporary folder: one folder per user, checked before use.
    [[nodiscard]] static QString privateOutgoingFolder();

private:
    QCoro::Task<void> writeItem(models::Tesra item);
    QCoro::Task<bool> writePhoto(models::Tesra item);
    QCoro::Task<bool> writeFile(models::Tesra item);
    QCoro::Task<void> writeText(models::Tesra item);
    QCoro::Task<void> writePlainSensitive(QString text);

    platform::ClipboardBridge& m_clipboard;
    ToolkitClipboard& m_toolkit;
    const prefs::Preferences& m_prefs;
    PasteboardOutputDeps m_deps;
    ClipboardScrub m_scrub;
    Lifetime m_lifetime;
};

} // namespace tesra::repo
