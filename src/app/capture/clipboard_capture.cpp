#include "app/capture/clipboard_capture.h"

#include "crypto/background.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/local_desk_repo.h"
#include "platform/apps/app_keys.h"
#include "platform/apps/foreground_app.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/clipboard/pasteboard.h"
#include "platform/log/error_guard.h"

#include <QCoroFuture>
#include <QFile>
#include <QPointer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesra::app {
namespace {

namespace flavour = platform::flavour;

QString str(const char* type) { return QString::fromLatin1(type); }

bool isBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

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
    : QObject(parent), m_repo(repo), m_host(host), m_pasteboard(pasteboard), m_paused(std::move(paused)) {}

void ClipboardCapture::start() {
    connect(&m_pasteboard, &platform::Pasteboard::changed, this,
            [this] { (void)platform::guarded(onClipboardChanged(), QStringLiteral("clipboard capture")); });
}

void ClipboardCapture::stop() { disconnect(&m_pasteboard, nullptr, this, nullptr); }

QCoro::Task<void> ClipboardCapture::onClipboardChanged() {
    if (m_running) {
        m_again = true;
        co_return;
    }
    QPointer<ClipboardCapture> alive(this);
    m_running = true;
    do {
        m_again = false;
        try {
            co_await captureOnce();
        } catch (...) {
            platform::reportUncaught(std::current_exception(), QStringLiteral("clipboard capture"));
        }
        if (!alive) co_return;
    } while (m_again);
    m_running = false;
}

QCoro::Task<void> ClipboardCapture::captureOnce() {
    if (m_paused && m_paused()) co_return;
    QPointer<ClipboardCapture> alive(this);
    platform::ForegroundApp apps(m_host);
    platform::ClipboardBridge bridge(m_host);
    const std::optional<QString> key = co_await apps.foregroundAppKey();
    if (!alive || co_await bridge.clipboardShouldBeIgnored() || !alive) co_return;
    if (key && m_repo.prefs().captureBlocklist.contains(*key)) co_return;
    const std::optional<QString> tag = platform::foregroundAppTagFrom(key);

    const QStringList paths = co_await bridge.clipboardFilePaths();
    if (!alive) co_return;
    if (!paths.isEmpty()) {
        // Copied files are never captured as text while file capture is off.
        if (m_repo.prefs().captureFilesOn) co_await captureFiles(paths.mid(0, kMaxFiles));
        co_return;
    }

    const QStringList main{str(flavour::kPng), str(flavour::kJpeg), str(flavour::kText)};
    const auto first = co_await m_pasteboard.readFirst(main, kContentLimit);
    if (!alive) co_return;
    const prefs::Preferences& prefs = m_repo.prefs();
    if (first && first->type != str(flavour::kText)) {
        // An image flavour decides the copy: its text flavour is not considered, even with images off.
        if (prefs.captureImagesOn) m_repo.capture().captureImage(first->bytes, tag);
        co_return;
    }
    if (first) {
        if (!prefs.captureTextOn) co_return;
        const QString text = QString::fromUtf8(first->bytes);
        const RichFlavors rich = co_await readRichFlavors(text);
        if (!alive) co_return;
        const auto context = co_await readCopyContext(text);
        if (!alive) co_return;
        // A long text is tagged and written on a worker: the next copy waits for it, the event loop does not.
        const repo::TextCapture options{.context = context, .html = rich.html, .rtf = rich.rtf, .sourceApp = tag};
        co_await m_repo.capture().captureTextInBackground(text, options);
        co_return;
    }
    if (m_repo.prefs().captureImagesOn) {
        const auto png = co_await bridge.clipboardImageAsPng();
        if (!alive) co_return;
        if (png) {
            m_repo.capture().captureImage(*png, tag);
            co_return;
        }
    }
    if (m_repo.prefs().captureTextOn) {
        const auto text = co_await toolkitText();
        const repo::TextCapture options{.sourceApp = tag};
        if (alive && text) co_await m_repo.capture().captureTextInBackground(*text, options);
    }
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
    if (!prefs.captureRichTextOn || text.trimmed().isEmpty() || text.toUtf8().size() > prefs.maxItemBytes()) {
        co_return RichFlavors{};
    }
    QPointer<ClipboardCapture> alive(this);
    RichFlavors rich;
    const QStringList html{str(flavour::kHtml)};
    if (const auto read = co_await m_pasteboard.readFirst(html, kRichLimit)) rich.html = QString::fromUtf8(read->bytes);
    if (!alive) co_return rich;
    const QStringList rtf{str(flavour::kRtf)};
    if (const auto read = co_await m_pasteboard.readFirst(rtf, kRichLimit)) rich.rtf = read->bytes;
    co_return rich;
}

QCoro::Task<std::optional<models::CopyContext>> ClipboardCapture::readCopyContext(QString text) {
    if (!m_repo.prefs().aiContext || text.trimmed().isEmpty()) co_return std::nullopt;
    const QStringList source{str(flavour::kSourceUrl)};
    const auto url = co_await m_pasteboard.readFirst(source, kSourceUrlLimit);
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
    const auto read = co_await m_pasteboard.readFirst(types, kContentLimit);
    if (!read) co_return std::nullopt;
    co_return read->type == str(flavour::kLatin1Text) ? QString::fromLatin1(read->bytes)
                                                      : QString::fromUtf8(read->bytes);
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
            const auto image = co_await m_pasteboard.readFirst(types, kContentLimit);
            if (!alive) co_return repo::PasteboardContent{};
            if (image && !image->bytes.isEmpty()) {
                content.image = image->bytes;
                co_return content;
            }
        }
        const QStringList plain{str(flavour::kText)};
        if (const auto text = co_await m_pasteboard.readFirst(plain, kContentLimit); alive && text) {
            const QString value = QString::fromUtf8(text->bytes);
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
