#pragma once

#include "data/repo/capture/capture_request.h"
#include "models/copy_context.h"
#include "platform/clipboard/pasteboard.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace tesra::platform {
class HostChannels;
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
// X11 offers the live clipboard, not a snapshot of it: a copy can only be read while its owner still holds it.
// So the flavours that decide a copy are read the moment it is made (Pasteboard::readOnEachChange), whatever the
// event loop is doing; the rest as soon as the change is reported, beside the reads of the changes before it (a slow
// owner holds up no other copy's read), and what was read is stored in the order of the changes: a slow read stores
// no older copy after a newer one, unless it holds the newer ones back longer than an owner may stay silent (an owner
// that keeps sending). A copy whose owner was replaced before it could be read is logged. While capture is paused
// nothing is asked of a new copy's owner.
class ClipboardCapture final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFiles = 10;
    static constexpr std::chrono::milliseconds kRichLimit{400};
    static constexpr std::chrono::milliseconds kSourceUrlLimit{300};
    // The main flavour (an image, the text) and the hotkeys' image files: how long the owner may stay silent, before
    // its first answer and between the parts of a large value. A copy that keeps coming is read to its end or to the
    // size limit however long that takes; a hung owner is given up after this long.
    static constexpr std::chrono::milliseconds kContentLimit{3000};
    // How far past the size limit a value is still read. The store measures a text without its trailing white space:
    // a text at the limit followed by blank lines is stored, so such a read is taken whole and the store decides. Past
    // this, nothing the store takes could come of it.
    static constexpr qint64 kPastLimitBytes = 64 * 1024;

    ClipboardCapture(repo::LocalDeskRepo& repo, platform::HostChannels& host, platform::Pasteboard& pasteboard,
                     std::function<bool()> paused, QObject* parent = nullptr);

    // Starts listening to the pasteboard's changes; `stop` ends it (a run under way finishes).
    void start();
    void stop();
    // The answer of `paused` changed: while it is true, a new copy's owner is asked nothing.
    void pauseChanged();

    // One pasteboard change: reads the copy now, and stores it once the copies reported before it are stored.
    QCoro::Task<void> onClipboardChanged();

    [[nodiscard]] QCoro::Task<RichFlavors> readRichFlavors(QString text);
    [[nodiscard]] QCoro::Task<std::optional<models::CopyContext>> readCopyContext(QString text);
    // The whole pasteboard as one record, for the hotkeys that capture on the user's request (no capture
    // preference applies); the empty record on any failure. `sourceApp` is left for the caller.
    [[nodiscard]] QCoro::Task<repo::PasteboardContent> readClipboardContent();
    // The pasteboard's plain text through the bounded reader, Latin-1 text included; none without text.
    [[nodiscard]] QCoro::Task<std::optional<QString>> toolkitText();

private:
    // What one change put on the pasteboard, read while its owner held it.
    struct Taken {
        quint64 change = 0;
        // Paused, ignored by the host or copied in a blocklisted application: nothing is kept.
        bool skipped = false;
        std::optional<QString> sourceApp;
        QStringList paths;
        // The image or text flavour; a text's bytes are dropped once decoded into `text`.
        std::optional<platform::PasteboardFlavour> first;
        std::optional<QString> text;
        RichFlavors rich;
        std::optional<models::CopyContext> context;
        // Without a known flavour: the image re-encoded as PNG, or else the toolkit's text.
        std::optional<QByteArray> rawImage;
        std::optional<QString> plainText;
        // The reader found the owner replaced: it may be the newer owner's (so may any read kept after a newer change
        // was reported).
        bool overtaken = false;
    };

    QCoro::Task<Taken> take(quint64 change);
    // Stores what was read, in the order of the changes, and the copies whose turn was passed over once they are read.
    QCoro::Task<void> keepReady();
    // A copy read is held back by an earlier one still being read: it waits at most kContentLimit.
    void waitForEarlierReads();
    void passOverEarlierReads();
    // `late`: stored after copies made after it.
    QCoro::Task<void> keep(Taken taken, bool late);
    QCoro::Task<void> captureFiles(QStringList paths);
    // Logs a copy that was replaced before it could be read, once an earlier overtaken copy turns out to have read
    // what `taken` holds; answers true when that was the copy kept just before, which stored it already.
    bool noteMissed(const Taken& taken);

    repo::LocalDeskRepo& m_repo;
    platform::HostChannels& m_host;
    platform::Pasteboard& m_pasteboard;
    std::function<bool()> m_paused;
    // Changes reported, and changes whose copies were stored (or skipped), counted alike: the next to store is
    // the one numbered m_kept.
    quint64 m_changes = 0;
    quint64 m_kept = 0;
    std::map<quint64, std::optional<Taken>> m_taken;
    bool m_keeping = false;
    // Runs while the copy numbered m_waitedFor is still read and a later one is read already.
    QTimer m_turnWait;
    quint64 m_waitedFor = 0;
    // Changes whose turn went by while they were read, and those of them read since.
    std::set<quint64> m_passedOver;
    std::deque<Taken> m_late;
    // The copies kept while overtaken, each with the last change whose copy it may have read instead of its own: the
    // first one not reported when it was kept. Reads do not all come back in the order of the changes.
    struct Overtaken {
        Taken read;
        quint64 lastChange = 0;
    };
    std::deque<Overtaken> m_overtaken;
    // The change noteMissed saw last.
    std::optional<quint64> m_lastNoted;
};

} // namespace tesra::app
