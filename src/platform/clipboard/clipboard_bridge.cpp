/*
 * Sends each clipboard request to the host through tryInvoke and reduces the answer to a plain
 * value. Yes-or-no requests share boolCall, while the others check the answer's type themselves
 * and fall back to 0, an empty list or none. Writes pack their data into a map that the host reads
 * by key.
 */
#include "platform/clipboard/clipboard_bridge.h"

#include "models/html_skin.h"
#include "platform/channel/channel_call.h"

#include <QBuffer>
#include <QImage>

namespace tesra::platform {

namespace {
const QString kClipboard = QString::fromLatin1(ClipboardBridge::kChannel);
}

// False stands for a host that said no, a failed call and an answer that is not a bool; callers
// cannot tell these apart.
QCoro::Task<bool> ClipboardBridge::boolCall(QString method, QVariant arguments) {
    const auto answer = co_await tryInvoke(m_host, kClipboard, std::move(method), std::move(arguments));
    co_return answerBool(answer).value_or(false);
}

QCoro::Task<qint64> ClipboardBridge::clipboardSequence() {
    const auto answer = co_await tryInvoke(m_host, kClipboard, QStringLiteral("changeCount"));
    co_return answerInt(answer).value_or(0);
}

QCoro::Task<bool> ClipboardBridge::clipboardShouldBeIgnored() { return boolCall(QStringLiteral("shouldBeIgnored")); }

QCoro::Task<QStringList> ClipboardBridge::clipboardFilePaths() {
    const auto answer = co_await tryInvoke(m_host, kClipboard, QStringLiteral("filePaths"));
    QStringList paths;
    if (isNullAnswer(answer) || answer->typeId() != QMetaType::QVariantList) co_return paths;
    for (const QVariant& entry : answer->toList()) {
        // Entries that are not text are skipped, and the others keep the host's order.
        if (auto text = answerText(entry)) paths.append(*text);
    }
    co_return paths;
}

QCoro::Task<std::optional<QByteArray>> ClipboardBridge::clipboardImageAsPng() {
    const auto answer = co_await tryInvoke(m_host, kClipboard, QStringLiteral("rawImage"));
    if (isNullAnswer(answer) || answer->typeId() != QMetaType::QByteArray) co_return std::nullopt;
    // No format is named, so Qt detects it from the bytes and the host may send any image format
    // Qt can read.
    const QImage image = QImage::fromData(answer->toByteArray());
    if (image.isNull()) co_return std::nullopt;
    QByteArray png;
    // The buffer writes straight into png, which therefore has to be declared before it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) co_return std::nullopt;
    co_return png;
}

QCoro::Task<bool> ClipboardBridge::clearClipboard() { return boolCall(QStringLiteral("clear")); }

QCoro::Task<bool> ClipboardBridge::writeSensitiveTextToClipboard(QString text) {
    // The map is passed by value into boolCall's coroutine, so it stays alive after this function
    // returns its task.
    return boolCall(QStringLiteral("writeSensitiveText"), QVariantMap{{QStringLiteral("text"), text}});
}

QCoro::Task<bool> ClipboardBridge::writeRichToClipboard(QString text, models::RichBody rich) {
    // QVariantMap sorts its keys; the host reads them by name, so only presence matters here.
    QVariantMap arguments{{QStringLiteral("text"), text}};
    // Absent and empty HTML are both left out, and RTF is treated alike below. Text "a" with no
    // HTML and empty RTF sends only "text" and "sensitive".
    if (rich.html() && !rich.html()->isEmpty())
        arguments.insert(QStringLiteral("html"), models::stripHtmlSkin(*rich.html()));
    if (rich.rtf() && !rich.rtf()->isEmpty()) arguments.insert(QStringLiteral("rtf"), *rich.rtf());
    arguments.insert(QStringLiteral("sensitive"), true);
    return boolCall(QStringLiteral("writeRich"), arguments);
}

QCoro::Task<bool> ClipboardBridge::writeFileToClipboard(QString path) {
    return boolCall(QStringLiteral("writeFile"), QVariantMap{{QStringLiteral("path"), path}});
}

QCoro::Task<bool> ClipboardBridge::markClipboardSensitive() { return boolCall(QStringLiteral("markSensitive")); }

QCoro::Task<bool> ClipboardBridge::clipboardTaken(std::chrono::milliseconds limit) {
    using namespace std::chrono_literals;
    // The host answers by the limit; the call's own bound only catches a host that never answers.
    // Built before the await (GCC 12 miscompiles initialiser lists held across a suspension).
    QVariantMap arguments;
    // The cast fixes the variant's type as qint64, one of the number types the channel carries,
    // whatever type count() returns.
    arguments.insert(QStringLiteral("ms"), qint64(limit.count()));
    // With a limit of 500 ms the host is told 500 and the call itself is given up after 2500 ms,
    // so the host's own answer normally comes first.
    const auto answer = co_await tryInvoke(m_host, kClipboard, QStringLiteral("waitTaken"), arguments, limit + 2s);
    co_return answerBool(answer).value_or(false);
}

} // namespace tesra::platform
