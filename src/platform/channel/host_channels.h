#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tesra::platform {

// Why a host call failed: no handler for the channel or method ("unimplemented"), the host reported an
// error (its code), or no answer came in time ("timeout").
class ChannelError : public std::runtime_error {
public:
    ChannelError(QString code, const QString& message)
        : std::runtime_error(message.toStdString()), m_code(std::move(code)) {}
    [[nodiscard]] const QString& code() const { return m_code; }

private:
    QString m_code;
};

// The application's method channels to its native host ("tesra/clipboard", "tesra/input", ...). A call
// names the channel and the method and passes one argument value; the host answers one value (QVariant
// holding null, bool, int/qint64, double, QString, QByteArray, QVariantList or QVariantMap) or fails with a
// ChannelError. The platform facades wrap every call and never let a failure escape.
class HostChannels {
public:
    virtual ~HostChannels() = default;
    // Throws ChannelError on a missing handler, a host error, or when `timeout` passes without an answer.
    [[nodiscard]] virtual QCoro::Task<QVariant> invoke(QString channel, QString method, QVariant arguments = {},
                                                       std::optional<std::chrono::milliseconds> timeout = {}) = 0;

    // The other direction: the host calls the app on a channel (the voice channel's gesture events). The
    // app installs one handler per channel; a call on a channel without a handler is dropped, and the host
    // gets no answer either way.
    using AppHandler = std::function<void(const QString& method, const QVariant& arguments)>;
    void setAppHandler(const QString& channel, AppHandler handler) {
        m_appHandlers.insert(channel, std::move(handler));
    }
    void removeAppHandler(const QString& channel) { m_appHandlers.remove(channel); }
    void callApp(const QString& channel, const QString& method, const QVariant& arguments) const {
        // A copy, so a handler may remove itself while it runs.
        if (const AppHandler handler = m_appHandlers.value(channel)) handler(method, arguments);
    }

private:
    QHash<QString, AppHandler> m_appHandlers;
};

} // namespace tesra::platform
