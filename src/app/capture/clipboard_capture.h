#pragma once

#include "data/repo/capture/capture_request.h"
#include "models/copy_context.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace tesra::platform {
class HostChannels;
class Pasteboard;
} // namespace tesra::platform
namespace tesra::repo {
class LocalDeskRepo;
}

namespace tesra::app {

// The HTML and RTF flavours that came with a copied text.
struct RichFlavors {
    std::optional<QString> html;
    std::optional<QByteArray> rtf;
};

// Turns each copy made in another application into one capture call on the repository: paused, ignored and
// blocklisted copies are skipped, then files, an image or a text with its rich flavours and copy context are
// read within their time limits, as the capture preferences allow.
//
// X11 offers the live clipboard, not a snapshot of it, so runs are serialised in the order of the changes:
// changes that come while a run reads collapse into one more run over the clipboard as it is then. A slow
// read can therefore never store an older copy after a newer one, nor mix two owners' flavours.
class ClipboardCapture final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFiles = 10;
    static constexpr std::chrono::milliseconds kRichLimit{400};
    static constexpr std::chrono::milliseconds kSourceUrlLimit{300};
    // The main flavour (an image, the text) and the hotkeys' image files: long enough for a large image from a
    // busy owner, short enough that a hung owner does not hold up the next copy for long.
    static constexpr std::chrono::milliseconds kContentLimit{3000};

    ClipboardCapture(repo::LocalDeskRepo& repo, platform::HostChannels& host, platform::Pasteboard& pasteboard,
                     std::function<bool()> paused, QObject* parent = nullptr);

    // Starts listening to the pasteboard's changes; `stop` ends it (a run under way finishes).
    void start();
    void stop();

    // One pasteboard change: runs the capture now, or once more after the run under way.
    QCoro::Task<void> onClipboardChanged();

    [[nodiscard]] QCoro::Task<RichFlavors> readRichFlavors(QString text);
    [[nodiscard]] QCoro::Task<std::optional<models::CopyContext>> readCopyContext(QString text);
    // The whole pasteboard as one record, for the hotkeys that capture on the user's request (no capture
    // preference applies); the empty record on any failure. `sourceApp` is left for the caller.
    [[nodiscard]] QCoro::Task<repo::PasteboardContent> readClipboardContent();
    // The pasteboard's plain text through the bounded reader, Latin-1 text included; none without text.
    [[nodiscard]] QCoro::Task<std::optional<QString>> toolkitText();

private:
    QCoro::Task<void> captureOnce();
    QCoro::Task<void> captureFiles(QStringList paths);

    repo::LocalDeskRepo& m_repo;
    platform::HostChannels& m_host;
    platform::Pasteboard& m_pasteboard;
    std::function<bool()> m_paused;
    bool m_running = false;
    bool m_again = false;
};

} // namespace tesra::app
