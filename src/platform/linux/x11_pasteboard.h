#pragma once

#include "platform/clipboard/pasteboard.h"

namespace tesra::platform::linux_host {

class ClipboardHost;

// The pasteboard on X11: the CLIPBOARD selection, read through the host's bounded selection reader (never
// Qt's blocking clipboard read). Each capture flavour is asked for under the target names X clients use
// for it; a read answers with the capture's own flavour name.
class X11Pasteboard final : public Pasteboard {
    Q_OBJECT
public:
    explicit X11Pasteboard(ClipboardHost& clipboard, QObject* parent = nullptr);

    QCoro::Task<std::optional<PasteboardFlavour>> readFirst(QStringList types, std::chrono::milliseconds limit,
                                                            Patience patience) override;
    void readOnEachChange(QStringList types, std::chrono::milliseconds limit, Patience patience) override;
    void pauseReadsOnEachChange(bool paused) override;
    void setLongestValue(qint64 bytes) override;

private:
    ClipboardHost& m_clipboard;
};

// The X targets that carry a capture flavour, in the order they are preferred.
[[nodiscard]] QStringList x11TargetsFor(const QString& flavour);

} // namespace tesra::platform::linux_host
