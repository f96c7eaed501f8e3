#pragma once

#include "data/repo/capture/capture_failure.h"
#include "data/repo/capture/capture_memory.h"
#include "data/repo/capture/capture_request.h"
#include "data/repo/capture/large_text_writer.h"
#include "data/repo/item_parts.h"
#include "models/tesra.h"
#include "util/coro/lifetime.h"

#include <QCoroTask>

#include <functional>
#include <utility>

namespace tesra::platform {
class AppLog;
}

namespace tesra::repo {

// What the capture pipeline needs of the repository: the parts every item writer goes through, and what follows
// a capture, which the repository decides.
struct CaptureContext {
    ItemParts parts;
    // A new item was stored.
    std::function<void()> stored;
    // A known item was touched again; `stillStored` says whether its row is still there.
    std::function<void(bool stillStored)> refreshed;
    std::function<void(int maxItemMb)> tooLarge;
    // A file item was stored: its document text can be read.
    std::function<void(const QString& uid)> fileStored;
    // Keeps the item in the Vault (the annotate hotkey).
    std::function<QCoro::Task<void>(models::Tesra)> keep;
    // Where a copy that could not be stored is logged; none: the process's log.
    platform::AppLog* log = nullptr;
};

// The capture pipeline: copied text, images, files and dictations become stored, tagged items, and the same
// content is refreshed rather than stored twice. The paste-stack and annotate hotkeys find the item now on the
// pasteboard, or capture it.
class CapturePipeline {
public:
    // A text longer than this is tagged and written on the worker by captureTextInBackground: below it, tags,
    // index rows and the write together stay within a few milliseconds whatever the text.
    static constexpr qsizetype kForegroundTextChars = 4'096;

    // A copy could not be stored: the app shell's notice; the failure is logged either way.
    std::function<void(CaptureFailure)> onFailed;

    explicit CapturePipeline(CaptureContext context)
        : m_ctx(std::move(context)), m_writer([store = m_ctx.parts.store] { return store ? store() : nullptr; }) {}

    // Each answers true only when a new item was stored; a refresh of a known item answers false.
    bool captureText(const QString& text, const TextCapture& options = {});
    // captureText for the clipboard: a long text is tagged, indexed and written on a worker, so a copy never holds
    // the event loop, and the item lands (tagged) when the task ends. Refused, repeated and known texts are settled
    // at once, as by captureText. A text still being written when the pipeline ends is stored, and nothing follows.
    QCoro::Task<bool> captureTextInBackground(QString text, TextCapture options = {});
    bool captureImage(const QByteArray& bytes, const std::optional<QString>& sourceApp = std::nullopt);
    bool captureFile(const QString& path, const QByteArray& bytes);
    // Throws VoiceCaptureError or InvalidVoiceSession with the sentence to show.
    VoiceCaptureResult captureVoice(const json::Object& voice, bool voiceNote, const QString& sessionId,
                                    const QString& sourceApp, const QString& text);
    // The paste-stack hotkey: the item now on the pasteboard, found or captured; none when nothing was stored.
    std::optional<models::Tesra> captureForStack(const PasteboardContent& content);
    // The annotate hotkey: the item found or captured, kept in the Vault, with its kept flag.
    QCoro::Task<std::optional<std::pair<models::Tesra, bool>>> captureForAnnotate(PasteboardContent content);

    // A copy was made but could not be read whole (`why`): one error line in the log, and the shell's notice.
    void copyGivenUp(const QString& why) const;
    // A copy was replaced on the pasteboard before it could be read: one error line in the log.
    void copyMissed() const;

    // The pasteboard output records what it is about to write, so the pasteboard change it causes is a repeat
    // that stores nothing. `richHash` is richMemoryHash of the rich body written with the text.
    void rememberWrittenText(const QString& text, std::optional<quint32> richHash);
    void rememberWrittenBlob(const QByteArray& bytes, const QString& uid);
    [[nodiscard]] CaptureMemory& memory() { return m_memory; }

private:
    // A text that passed the checks every text capture makes, as an item complete but for its tags.
    struct NewText {
        models::Tesra item;
        std::optional<quint32> richHash;
    };
    // Settles repeats, refused sizes and, with `lookUpKnown`, known texts (refreshed), and answers what is left to
    // store.
    std::optional<NewText> newText(const QString& text, const TextCapture& options, bool lookUpKnown);
    void refreshKnown(const QString& uid, const QString& trimmed, const std::optional<models::RichBody>& rich,
                      const std::optional<models::CopyContext>& context);
    // What follows a new text item's write.
    void finishStored(const models::Tesra& item, std::optional<quint32> richHash,
                      const std::optional<models::CopyContext>& context);
    void tooLarge() const;
    void failed(const std::exception& error) const;
    void failed(const QString& why, CaptureFailure failure) const;
    void logNotStored(const QString& why) const;
    void keepContext(const QString& uid, const std::optional<models::CopyContext>& context);
    void refreshKnownText(const QString& uid, const std::optional<models::RichBody>& rich, bool keepCopyContext,
                          const std::optional<models::CopyContext>& context);
    [[nodiscard]] bool sameBlob(const std::optional<QString>& uid, const QByteArray& bytes) const;
    [[nodiscard]] std::optional<QString> confirmedRecentBlob(qint64 hash, const QByteArray& bytes);
    [[nodiscard]] bool isRepeatOfLastBlob(qint64 hash, const QByteArray& bytes) const;
    bool captureBlob(const QString& path, const QByteArray& bytes, const std::optional<QString>& sourceApp, bool image);
    std::optional<QString> resolveFileUid(const QString& path);
    std::optional<QString> resolveCapturedUid(const PasteboardContent& content);
    QCoro::Task<std::optional<models::Tesra>> keepAndReload(QString uid);

    CaptureContext m_ctx;
    CaptureMemory m_memory;
    // Declared before the lifetime, so that every watch is dead before the writer waits for its last text.
    LargeTextWriter m_writer;
    Lifetime m_lifetime;
};

} // namespace tesra::repo
