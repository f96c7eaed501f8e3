#pragma once

#include <QString>

#include <stdexcept>

namespace tesra::sync {

// No answer came: the connection failed, TLS did not verify, the deadline passed, the request was aborted,
// or it was never sent because its credentials may not travel to that address or the server asked for a pause
// that has not ended. The text names what happened, never a token.
class ApiTransportError : public std::runtime_error {
public:
    enum class Reason { network, timeout, aborted, refusedLocally, held };

    ApiTransportError(Reason reason, const QString& message)
        : std::runtime_error(message.toStdString()), m_reason(reason) {}

    [[nodiscard]] Reason reason() const { return m_reason; }
    [[nodiscard]] bool timedOut() const { return m_reason == Reason::timeout; }

private:
    Reason m_reason;
};

} // namespace tesra::sync
