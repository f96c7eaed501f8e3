#include "data/repo/output/pasteboard_output.h"

#include "data/prefs/preferences.h"
#include "data/repo/capture/capture_memory.h"
#include "data/repo/output/toolkit_clipboard.h"
#include "data/repo/tesra_repo.h"
#include "models/files/png_data.h"
#include "models/html_skin.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "util/files/atomic_write.h"
#include "util/files/private_folder.h"
#include "util/files/safe_file_name.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <unistd.h>

namespace tesra::repo {

namespace {
Q_LOGGING_CATEGORY(lcOutput, "tesra.repo.output")

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// The rich body as the host receives it: the bridge strips the HTML's skin on the way. Capturing our own
// write sees this body, so it is the one the capture memory must hold, or the paste comes back as a fresh copy
// that touches the item and overwrites its stored HTML with the stripped one.
std::optional<models::RichBody> asWritten(const models::RichBody& rich) {
    const auto html = rich.html() ? std::optional(models::stripHtmlSkin(*rich.html())) : std::nullopt;
    return models::RichBody::create(rich.h(), html, rich.rtf());
}

// The copy handed to the pasteboard: the item's file name reduced to one safe path segment, so a name such as
// "../x" can never place it outside the private folder. An older copy of the same name is replaced whole.
std::optional<QString> writeOutgoingCopy(const QString& folder, const models::Tesra& item, const QByteArray& bytes) {
    // Under a shared temporary folder anyone could have created the folder first, to read or swap what we paste.
    if (folder.isEmpty() || !files::makePrivateFolder(folder)) return std::nullopt;
    const QString path = folder + u'/' + files::safeFileName(item.filename.value_or(QStringLiteral("file")));
    if (!files::writeFileAtomically(path, bytes)) return std::nullopt;
    return path;
}
} // namespace

PasteboardOutput::PasteboardOutput(platform::ClipboardBridge& clipboard, ToolkitClipboard& toolkit, TimerSource& timers,
                                   const prefs::Preferences& prefs, PasteboardOutputDeps deps)
    : m_clipboard(clipboard), m_toolkit(toolkit), m_prefs(prefs), m_deps(std::move(deps)),
      m_scrub(clipboard, toolkit, timers) {}

QString PasteboardOutput::privateOutgoingFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/tesra-") +
           QString::number(::getuid());
}

QCoro::Task<void> PasteboardOutput::putOnClipboard(models::Tesra item) {
    m_scrub.cancel();
    if (m_deps.recordPick) m_deps.recordPick(item);
    const Lifetime::Watch alive = m_lifetime.watch();
    co_await writeItem(item);
    co_await alive;
    if (item.isSecret() && m_prefs.clearSecretClip) co_await m_scrub.arm(textOfItem(item));
}

QCoro::Task<void> PasteboardOutput::putTextOnClipboard(QString text, bool sensitive) {
    m_scrub.cancel();
    if (m_deps.rememberText) m_deps.rememberText(text, std::nullopt);
    co_await writePlainSensitive(text);
    if (sensitive && m_prefs.clearSecretClip) co_await m_scrub.arm(text);
}

// Every await whose call copies an argument is a statement of its own, never an operand of `&&`, `||` or `?:`:
// gcc 12 loses track of such copies (the item was leaked at every paste, and an untaken branch freed twice).
QCoro::Task<void> PasteboardOutput::writeItem(models::Tesra item) {
    if (item.kind == models::Kind::photo) {
        const bool written = co_await writePhoto(item);
        if (written) co_return;
    }
    if (item.kind == models::Kind::file) {
        const bool written = co_await writeFile(item);
        if (written) co_return;
    }
    co_await writeText(item);
}

QCoro::Task<bool> PasteboardOutput::writePhoto(models::Tesra item) {
    if (m_deps.ensureBlob) co_await m_deps.ensureBlob(item);
    const auto path = m_deps.blobFile ? m_deps.blobFile(item) : std::nullopt;
    const auto bytes = path ? readAll(*path) : std::nullopt;
    const auto png = bytes ? files::asPng(*bytes) : std::nullopt;
    if (!png) co_return false;
    if (m_deps.rememberBlob) m_deps.rememberBlob(*bytes, item.uid);
    m_toolkit.setPng(*png);
    co_await m_clipboard.markClipboardSensitive();
    co_return true; // touches nothing of this object: it may be gone by now
}

QCoro::Task<bool> PasteboardOutput::writeFile(models::Tesra item) {
    if (m_deps.ensureBlob) co_await m_deps.ensureBlob(item);
    const auto path = m_deps.blobFile ? m_deps.blobFile(item) : std::nullopt;
    const auto bytes = path ? readAll(*path) : std::nullopt;
    if (!bytes) co_return false;
    const auto copy = writeOutgoingCopy(m_deps.outgoingFolder, item, *bytes);
    if (!copy) {
        qCWarning(lcOutput) << "file copy for the pasteboard failed; pasting its text instead";
        co_return false;
    }
    if (m_deps.rememberBlob) m_deps.rememberBlob(*bytes, item.uid);
    const Lifetime::Watch alive = m_lifetime.watch();
    const bool written = co_await m_clipboard.writeFileToClipboard(*copy);
    co_await alive;
    if (written) co_return true;
    // The host could not take a file: the path is the next best thing to paste.
    if (m_deps.rememberText) m_deps.rememberText(*copy, std::nullopt);
    co_await writePlainSensitive(*copy);
    co_return true;
}

QCoro::Task<void> PasteboardOutput::writeText(models::Tesra item) {
    const auto text = textOfItem(item);
    if (!text) co_return;
    const auto rich = m_prefs.pasteRichText ? item.richIfCurrent() : std::nullopt;
    if (m_deps.rememberText) m_deps.rememberText(*text, richMemoryHash(rich ? asWritten(*rich) : std::nullopt));
    const Lifetime::Watch alive = m_lifetime.watch();
    bool written = false;
    if (rich)
        written = co_await m_clipboard.writeRichToClipboard(*text, *rich);
    else
        written = co_await m_clipboard.writeSensitiveTextToClipboard(*text);
    co_await alive;
    if (written) co_return;
    // The fallback carries no rich flavour, so its capture must match a memory without one.
    if (rich && m_deps.rememberText) m_deps.rememberText(*text, std::nullopt);
    m_toolkit.setText(*text);
}

QCoro::Task<void> PasteboardOutput::writePlainSensitive(QString text) {
    const Lifetime::Watch alive = m_lifetime.watch();
    const bool written = co_await m_clipboard.writeSensitiveTextToClipboard(text);
    co_await alive;
    if (!written) m_toolkit.setText(text);
}

} // namespace tesra::repo
