#pragma once

#include "platform/channel/host_channels.h"

namespace tesra::platform {

// Synthesised key chords and the Accessibility grant, through the host's "tesra/input" channel. Never
// throws; the four requests swallow every failure, and the chord-safe paste says whether the host sent it.
class InputInjector {
public:
    static constexpr auto kChannel = "tesra/input";
    explicit InputInjector(HostChannels& host) : m_host(host) {}

    // With `prompt`, the host also shows the system's request for the grant when it is missing.
    [[nodiscard]] QCoro::Task<bool> inputInjectionAvailable(bool prompt = false);
    QCoro::Task<void> sendPaste();
    // True once the host sent the chord: a paste that failed must not be counted as done.
    QCoro::Task<bool> sendPasteChordSafe();
    QCoro::Task<void> sendCopyChordSafe();
    QCoro::Task<void> openInputPermissionSettings();

private:
    QCoro::Task<void> request(QString method);
    HostChannels& m_host;
};

} // namespace tesra::platform
