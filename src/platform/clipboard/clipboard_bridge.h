#pragma once

#include "models/rich_body.h"
#include "platform/channel/host_channels.h"

#include <QByteArray>
#include <QStringList>

#include <chrono>

#include <optional>

namespace tesra::platform {

// The application's calls on the host's "tesra/clipboard" channel: the change counter, the "do not
// capture" test, copied file paths, the raw image, clearing, and every write the application makes (always
// marked sensitive). Never throws: a failed or null answer gives the method's fixed default.
class ClipboardBridge {
public:
    static constexpr auto kChannel = "tesra/clipboard";

    explicit ClipboardBridge(HostChannels& host) : m_host(host) {}

    // 0 means the counter is not available.
    [[nodiscard]] QCoro::Task<qint64> clipboardSequence();
    [[nodiscard]] QCoro::Task<bool> clipboardShouldBeIgnored();
    [[nodiscard]] QCoro::Task<QStringList> clipboardFilePaths();
    // The host's image re-encoded as PNG; none when there is none or it cannot be decoded.
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> clipboardImageAsPng();
    [[nodiscard]] QCoro::Task<bool> clearClipboard();
    [[nodiscard]] QCoro::Task<bool> writeSensitiveTextToClipboard(QString text);
    [[nodiscard]] QCoro::Task<bool> writeRichToClipboard(QString text, models::RichBody rich);
    [[nodiscard]] QCoro::Task<bool> writeFileToClipboard(QString path);
    [[nodiscard]] QCoro::Task<bool> markClipboardSensitive();
    // Waits until another application has read what we put on the clipboard last, at most `limit`: true once it
    // was read, false when the limit passed, the clipboard is no longer ours, or the host cannot tell.
    [[nodiscard]] QCoro::Task<bool> clipboardTaken(std::chrono::milliseconds limit);

private:
    QCoro::Task<bool> boolCall(QString method, QVariant arguments = {});
    HostChannels& m_host;
};

} // namespace tesra::platform
