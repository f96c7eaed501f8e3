#include "app/capture/clipboard_capture.h"

#include "crypto/background.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/local_desk_repo.h"
#include "platform/apps/app_keys.h"
#include "platform/apps/foreground_app.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/clipboard/pasteboard.h"
#include "platform/clipboard/rich_formats.h"
#include "platform/log/error_guard.h"
#include "util/text/utf8_bytes.h"

#include <QCoroFuture>
#include <QFile>
#include <QPointer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace tesra::app {
namespace {

namespace flavour = platform::flavour;

QString str(const char* type) { return QString::fromLatin1(type); }

// The flavours that make a copy what it is, the first offered deciding.
QStringList mainFlavours() { return {str(flavour::kPng), str(flavour::kJpeg), str(flavour::kText)}; }

bool isBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

// The text of a plain-text flavour, whichever encoding it came in.
QString textOf(const platform::PasteboardFlavour& read) {
    return read.type == str(flavour::kLatin1Text) ? QString::fromLatin1(read.bytes)
                                                  : platform::plainTextFromBytes(read.bytes);
}

// Larger plain-text values are decoded off the event loop.
constexpr qsizetype kForegroundDecodeBytes = 1 << 20;

// A whole value, or none for one that did not come whole.
std::optional<platform::PasteboardFlavour> whole(std::optional<platform::PasteboardFlavour> read) {
    if (read && read->givenUp) return std::nullopt;
    return read;
}

// One copied path as the capture takes it: the file's bytes, or why it is captured as its path text.
struct FileRead {
    enum class Outcome { bytes, tooLarge, notAFile };
    Outcome outcome = Outcome::notAFile;
    QByteArray bytes;
};

// Runs on a worker thread. Only a regular file is read, and its size is known before any byte is: a FIFO or a
// device would block or never end. Opening without blocking and checking the opened file (not the name)
// keeps a file swapped for a FIFO in between from hanging the read.
FileRead readRegularFile(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
    if (qint64(info.st_size) > maxBytes) return {.outcome = FileRead::Outcome::tooLarge, .bytes = {}};
    // Reads up to one byte past the limit, so a file that grew since the size was taken is still caught.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) return {};
    if (bytes.size() > maxBytes) return {.outcome = FileRead::Outcome::tooLarge, .bytes = {}};
    return {.outcome = FileRead::Outcome::bytes, .bytes = std::move(bytes)};
}

// Built in an ordinary function: GCC 12 miscompiles lambdas that capture a coroutine's parameters.
QFuture<crypto::BackgroundOutcome<FileRead>> readInBackground(QString path, qint64 maxBytes) {
    return crypto::startInBackground([path = std::move(path), maxBytes] { return readRegularFile(path, maxBytes); });
}

} // namespace

ClipboardCapture::ClipboardCapture(repo::LocalDeskRepo& repo, platform::HostChannels& host,
                                   platform::Pasteboard& pasteboard, std::function<bool()> paused, QObject* parent)
    : QObject(parent), m_repo(repo), m_host(host), m_pasteboard(pasteboard), m_paused(std::move(paused)) {
    m_turnWait.setSingleShot(true);
    m_turnWait.setInterval(kContentLimit);
    connect(&m_turnWait, &QTimer::timeout, this, &ClipboardCapture::passOverEarlierReads);
}

void ClipboardCapture::start() {
    m_pasteboard.readOnEachChange(mainFlavours(), kContentLimit, platform::Patience::whileAnswering);
    pauseChanged();
    // Nothing larger is stored: an owner that keeps sending is not read much past it.
    const auto followLimit = [this] { m_pasteboard.setLongestValue(m_repo.prefs().maxItemBytes() + kPastLimitBytes); };
    followLimit();
    connect(&m_repo, &repo::TesraRepo::changed, this, followLimit);
    connect(&m_pasteboard, &platform::Pasteboard::changed, this,
            [this] { (void)platform::guarded(onClipboardChanged(), QStringLiteral("clipboard capture")); });
}

void ClipboardCapture::stop() {
    disconnect(&m_pasteboard, nullptr, this, nullptr);
    disconnect(&m_repo, nullptr, this, nullptr);
}

void ClipboardCapture::pauseChanged() { m_pasteboard.pauseReadsOnEachChange(m_paused && m_paused()); }

QCoro::Task<void> ClipboardCapture::onClipboardChanged() {
    QPointer<ClipboardCapture> alive(this);
    const quint64 change = m_changes++;
    std::optional<Taken> taken;
    try {
        taken = co_await take(change);
    } catch (...) {
        platform::reportUncaught(std::current_exception(), QStringLiteral("clipboard capture"));
    }
    if (!alive) co_return;
    if (m_passedOver.erase(change) > 0) {
        if (taken) m_late.push_back(std::move(*taken));
    } else {
        m_taken.emplace(change, std::move(taken));
    }
    co_await keepReady();
}

QCoro::Task<void> ClipboardCapture::keepReady() {
    QPointer<ClipboardCapture> alive(this);
    // Whichever run finds the next copy to store stores every one read by then, in order.
    if (m_keeping) co_return;
    m_keeping = true;
    for (;;) {
        std::optional<Taken> copy;
        const bool late = !m_late.empty();
        if (late) {
            copy = std::move(m_late.front());
            m_late.pop_front();
        } else if (auto next = m_taken.find(m_kept); next != m_taken.end()) {
            copy = std::move(next->second);
            m_taken.erase(next);
            ++m_kept;
            if (!copy) continue;
        } else {
            break;
        }
        try {
            co_await keep(std::move(*copy), late);
        } catch (...) {
            platform::reportUncaught(std::current_exception(), QStringLiteral("clipboard capture"));
        }
        if (!alive) co_return;
    }
    m_keeping = false;
    waitForEarlierReads();
}

void ClipboardCapture::waitForEarlierReads() {
    const bool heldBack = !m_taken.empty() && m_taken.begin()->first != m_kept;
    if (!heldBack) {
        m_turnWait.stop();
    } else if (!m_turnWait.isActive() || m_waitedFor != m_kept) {
        m_waitedFor = m_kept;
        m_turnWait.start();
    }
}

void ClipboardCapture::passOverEarlierReads() {
    if (m_taken.empty()) return;
    // An owner may keep sending up to the size limit: the copies made after it are stored meanwhile, and it is stored
    // (or told) once read.
    for (quint64 change = m_kept; change < m_taken.begin()->first; ++change)
        m_passedOver.insert(change);
    m_kept = m_taken.begin()->first;
    (void)platform::guarded(keepReady(), QStringLiteral("clipboard capture"));
}

QCoro::Task<ClipboardCapture::Taken> ClipboardCapture::take(quint64 change) {
    Taken taken;
    taken.change = change;
    taken.skipped = true;
    if (m_paused && m_paused()) co_return taken;
    QPointer<ClipboardCapture> alive(this);
    platform::ForegroundApp apps(m_host);
    platform::ClipboardBridge bridge(m_host);
    // The owner may hold its copy only briefly: the marker, the file list and the main flavour are asked for at
    // once, and what the marker or the blocklist rule out is dropped unread by anything else.
    const QStringList main = mainFlavours();
    auto ignoring = bridge.clipboardShouldBeIgnored();
    auto listing = bridge.clipboardFilePaths();
    auto reading = m_pasteboard.readFirst(main, kContentLimit, platform::Patience::whileAnswering);
    const std::optional<QString> key = co_await apps.foregroundAppKey();
    const bool ignored = co_await ignoring;
    QStringList paths = co_await listing;
    std::optional<platform::PasteboardFlavour> first = co_await reading;
    if (!alive || ignored) co_return taken;
    if (key && m_repo.prefs().captureBlocklist.contains(*key)) co_return taken;
    taken.sourceApp = platform::foregroundAppTagFrom(key);
    // A read can come back with the successor's copy before this thread is told of the successor.
    taken.overtaken = first && first->replaced;
    taken.skipped = false;
    taken.paths = std::move(paths);
    if (!taken.paths.isEmpty()) co_return taken;
    taken.first = std::move(first);
    if (taken.first && (taken.first->givenUp || taken.first->type != str(flavour::kText))) co_return taken;
    const prefs::Preferences& prefs = m_repo.prefs();
    if (taken.first) {
        if (!prefs.captureTextOn) co_return taken;
        if (taken.first->bytes.size() > kForegroundDecodeBytes) {
            // Decoding a copy of many megabytes takes the event loop's time for seconds on a busy machine.
            auto decoding = crypto::startInBackground(
                [read = platform::PasteboardFlavour{.type = taken.first->type,
                                                    .bytes = std::exchange(taken.first->bytes, {})}] {
                    return textOf(read);
                });
            taken.text = co_await crypto::awaitBackground(std::move(decoding));
            if (!alive) co_return taken;
        } else {
            taken.text = textOf(*taken.first);
            taken.first->bytes.clear();
        }
        taken.rich = co_await readRichFlavors(*taken.text);
        if (!alive) co_return taken;
        taken.context = co_await readCopyContext(*taken.text);
        co_return taken;
    }
    if (m_repo.prefs().captureImagesOn) {
        taken.rawImage = co_await bridge.clipboardImageAsPng();
        if (!alive || taken.rawImage) co_return taken;
    }
    if (m_repo.prefs().captureTextOn) taken.plainText = co_await toolkitText();
    co_return taken;
}

QCoro::Task<void> ClipboardCapture::keep(Taken taken, bool late) {
    if (taken.skipped) co_return;
    if (late) {
        // Read in its successor's place, and the successor is stored already.
        if (taken.first && taken.first->replaced) {
            m_repo.capture().copyMissed();
            co_return;
        }
    } else if (noteMissed(taken)) {
        // The copy before read this one in its owner's place: it is kept (or told) once, as that one.
        co_return;
    }
    if (!taken.paths.isEmpty()) {
        // Copied files are never captured as text while file capture is off.
        if (m_repo.prefs().captureFilesOn) co_await captureFiles(taken.paths.mid(0, kMaxFiles));
        co_return;
    }
    const prefs::Preferences& prefs = m_repo.prefs();
    if (taken.first && taken.first->tooLarge) {
        // As a file over the limit: the notice, and nothing stored.
        const bool text = taken.first->type == str(flavour::kText);
        if ((text ? prefs.captureTextOn : prefs.captureImagesOn) && m_repo.onTooLarge)
            m_repo.onTooLarge(prefs.maxItemMb);
        co_return;
    }
    if (taken.first && taken.first->givenUp) {
        m_repo.capture().copyGivenUp(QStringLiteral("the application that offered it stopped sending it"));
        co_return;
    }
    if (taken.first && taken.first->type != str(flavour::kText)) {
        // An image flavour decides the copy: its text flavour is not considered, even with images off.
        if (prefs.captureImagesOn) m_repo.capture().captureImage(taken.first->bytes, taken.sourceApp);
        co_return;
    }
    if (taken.first) {
        if (!prefs.captureTextOn || !taken.text) co_return;
        // A long text is tagged and written on a worker: the next copy waits for it, the event loop does not.
        const repo::TextCapture options{
            .context = taken.context, .html = taken.rich.html, .rtf = taken.rich.rtf, .sourceApp = taken.sourceApp};
        // Held once: the pipeline's copy is the only one while the text is written.
        const QString text = std::move(*taken.text);
        taken.text.reset();
        co_await m_repo.capture().captureTextInBackground(text, options);
        co_return;
    }
    if (taken.rawImage) {
        m_repo.capture().captureImage(*taken.rawImage, taken.sourceApp);
        co_return;
    }
    if (taken.plainText) {
        const repo::TextCapture options{.sourceApp = taken.sourceApp};
        co_await m_repo.capture().captureTextInBackground(*taken.plainText, options);
    }
}

bool ClipboardCapture::noteMissed(const Taken& taken) {
    const std::optional<quint64> previous = std::exchange(m_lastNoted, taken.change);
    // A read comes back with a copy made before it ended, reported by the time the read is kept or right after.
    std::erase_if(m_overtaken, [&](const Overtaken& overtaken) { return overtaken.lastChange < taken.change; });
    const auto bytesOf = [](const std::optional<platform::PasteboardFlavour>& flavour) {
        return flavour ? std::optional<QByteArray>(flavour->bytes) : std::nullopt;
    };
    // A value that did not come whole (given up, too large) tells nothing of whose it was.
    const bool readWhole = !(taken.first && taken.first->givenUp);
    const auto same = [&](const Overtaken& overtaken) {
        const Taken& before = overtaken.read;
        return readWhole && before.paths == taken.paths && bytesOf(before.first) == bytesOf(taken.first) &&
               before.text == taken.text && before.rawImage == taken.rawImage && before.plainText == taken.plainText;
    };
    bool keptBefore = false;
    // Its read may have come back quicker than that of a copy between them, which then read its own.
    if (const auto read = std::find_if(m_overtaken.begin(), m_overtaken.end(), same); read != m_overtaken.end()) {
        m_repo.capture().copyMissed();
        keptBefore = read->read.change == previous;
        m_overtaken.erase(read);
    }
    // An owner that answers with whatever it holds (xclip does) gives no sign that a read found a newer copy, and that
    // copy's change, heard on another thread, is often told only after the read came back: whether a newer change
    // came is asked when the copy is kept, not when it was read.
    if (taken.overtaken || m_changes > taken.change + 1) {
        // Only the parts that tell copies apart are kept.
        Taken kept;
        kept.change = taken.change;
        kept.paths = taken.paths;
        kept.first = taken.first;
        kept.text = taken.text;
        kept.rawImage = taken.rawImage;
        kept.plainText = taken.plainText;
        m_overtaken.push_back(Overtaken{.read = std::move(kept), .lastChange = m_changes});
    }
    return keptBefore;
}

QCoro::Task<void> ClipboardCapture::captureFiles(QStringList paths) {
    QPointer<ClipboardCapture> alive(this);
    for (const QString& path : paths) {
        const int maxMb = m_repo.prefs().maxItemMb;
        const qint64 maxBytes = m_repo.prefs().maxItemBytes();
        auto reading = readInBackground(path, maxBytes);
        const FileRead read = co_await crypto::awaitBackground(std::move(reading));
        if (!alive) co_return;
        switch (read.outcome) {
        case FileRead::Outcome::bytes:
            m_repo.capture().captureFile(path, read.bytes);
            break;
        case FileRead::Outcome::tooLarge:
            if (m_repo.onTooLarge) m_repo.onTooLarge(maxMb);
            m_repo.capture().captureText(path);
            break;
        case FileRead::Outcome::notAFile:
            m_repo.capture().captureText(path);
            break;
        }
    }
}

QCoro::Task<RichFlavors> ClipboardCapture::readRichFlavors(QString text) {
    const prefs::Preferences& prefs = m_repo.prefs();
    if (!prefs.captureRichTextOn || text.trimmed().isEmpty() || text::utf8Length(text) > prefs.maxItemBytes()) {
        co_return RichFlavors{};
    }
    QPointer<ClipboardCapture> alive(this);
    RichFlavors rich;
    const QStringList html{str(flavour::kHtml)};
    if (const auto read = whole(co_await m_pasteboard.readFirst(html, kRichLimit, platform::Patience::whole))) {
        rich.html = QString::fromUtf8(read->bytes);
    }
    if (!alive) co_return rich;
    const QStringList rtf{str(flavour::kRtf)};
    if (const auto read = whole(co_await m_pasteboard.readFirst(rtf, kRichLimit, platform::Patience::whole))) {
        rich.rtf = read->bytes;
    }
    co_return rich;
}

QCoro::Task<std::optional<models::CopyContext>> ClipboardCapture::readCopyContext(QString text) {
    if (!m_repo.prefs().aiContext || text.trimmed().isEmpty()) co_return std::nullopt;
    QPointer<ClipboardCapture> alive(this);
    const QStringList source{str(flavour::kSourceUrl)};
    const auto url = whole(co_await m_pasteboard.readFirst(source, kSourceUrlLimit, platform::Patience::whole));
    // Each copy is read beside the others: the capture may have been stopped and deleted meanwhile.
    if (!alive) co_return std::nullopt;
    platform::ForegroundApp apps(m_host);
    const auto fromHost = co_await apps.readCopyContext(text);
    models::CopyContext context = fromHost.value_or(models::CopyContext{});
    if (url) context.url = QString::fromUtf8(url->bytes);
    // The context is never written to the log: it holds the words the user copied around.
    if (isBlank(context.title) && isBlank(context.url) && context.before.trimmed().isEmpty() &&
        context.after.trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    co_return context;
}

QCoro::Task<std::optional<QString>> ClipboardCapture::toolkitText() {
    const QStringList types{str(flavour::kText), str(flavour::kLatin1Text)};
    const auto read = whole(co_await m_pasteboard.readFirst(types, kContentLimit, platform::Patience::whileAnswering));
    if (!read) co_return std::nullopt;
    co_return textOf(*read);
}

QCoro::Task<repo::PasteboardContent> ClipboardCapture::readClipboardContent() {
    try {
        QPointer<ClipboardCapture> alive(this);
        platform::ClipboardBridge bridge(m_host);
        repo::PasteboardContent content;
        content.paths = co_await bridge.clipboardFilePaths();
        if (!alive || !content.paths.isEmpty()) co_return content;
        for (const char* type : {flavour::kPng, flavour::kJpeg}) {
            const QStringList types{str(type)};
            const auto read = co_await m_pasteboard.readFirst(types, kContentLimit, platform::Patience::whileAnswering);
            if (!alive) co_return repo::PasteboardContent{};
            // Not read past the size limit: told as the capture of one that was would tell it.
            if (read && read->tooLarge && m_repo.onTooLarge) m_repo.onTooLarge(m_repo.prefs().maxItemMb);
            const auto image = whole(read);
            if (image && !image->bytes.isEmpty()) {
                content.image = image->bytes;
                co_return content;
            }
        }
        const QStringList plain{str(flavour::kText)};
        const auto text =
            whole(co_await m_pasteboard.readFirst(plain, kContentLimit, platform::Patience::whileAnswering));
        if (alive && text) {
            const QString value = textOf(*text);
            if (!value.trimmed().isEmpty()) {
                const RichFlavors rich = co_await readRichFlavors(value);
                content.text = value;
                content.html = rich.html;
                content.rtf = rich.rtf;
                co_return content;
            }
        }
        if (!alive) co_return repo::PasteboardContent{};
        content.image = co_await bridge.clipboardImageAsPng();
        if (content.image || !alive) co_return content;
        content.text = co_await toolkitText();
        co_return content;
    } catch (...) {
        co_return repo::PasteboardContent{};
    }
}

} // namespace tesra::app
