#pragma once

#include "platform/channel/host_channels.h"

#include <QHash>

#include <functional>

namespace tesra::platform {

// The host side of the method channels: a host (the Linux X11 host, the test host) registers one handler
// per channel, and every call is routed to it on the UI event loop. A handler throws ChannelError to
// report a failure.
class ChannelRegistry final : public HostChannels {
public:
    using Handler = std::function<QCoro::Task<QVariant>(QString method, QVariant arguments)>;

    void setHandler(const QString& channel, Handler handler);
    void removeHandler(const QString& channel);
    [[nodiscard]] bool hasHandler(const QString& channel) const;

    QCoro::Task<QVariant> invoke(QString channel, QString method, QVariant arguments = {},
                                 std::optional<std::chrono::milliseconds> timeout = {}) override;

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace tesra::platform
